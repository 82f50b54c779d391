// The reglage cable path: cable statics re-run at every factor vector on a private working
// copy, and sensitivities from one factorisation of the coupled tangent at the measured state.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

#include "../cable_static/cable_frame.hpp"
#include "ksn/analysis/cable_tangent.hpp"
#include "ksn/analysis/recovery.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/elements/catenary.hpp"
#include "ksn/solver/sparse_ldlt.hpp"
#include "ksn/text/format.hpp"
#include "observables.hpp"

namespace ksn::analysis::reglage {
namespace {

using E = ReglageError;

// Wraps failures of validation, numbering, assembly and factorisation. A cable equilibrium that
// cannot be found or evaluated is reported as E::CableEquilibrium instead.
E analysis(AnalysisError e) { return E{E::Analysis{std::move(e)}}; }

/// What a solved column is the response to: the template case of unknown `templ`, or changes of
/// the unstrained lengths of cables, each a (cable position, length change) pair.
struct ColumnSource {
  // Position among the unknowns, which also indexes the template arrays of the path; empty for a
  // column driven by cable lengths.
  std::optional<std::size_t> templ;
  std::vector<std::pair<std::size_t, double>> lengths;
};

ColumnSource source_of(const ResolvedUnknown& u, std::size_t j) {
  // A cable's factor is a length added to its l0, so its column answers a unit length change. A
  // template's column answers its load case at factor 1.
  if (u.is_cable) return {std::nullopt, {{u.index, 1.0}}};
  return {j, {}};
}

/// The reaction derivative of one solved column: bar and cable node forces, less the direct
/// load of its source (global axes; reaction targets never sit on a rotated support here).
std::vector<double> reaction_column(const CablePath& path, std::span<const CableElementState> states,
                                    std::span<const double> du, const ColumnSource& source) {
  std::vector<double> r(du.size(), 0.0);
  for (const assembly::BarElement& el : path.elements) {
    const std::size_t a = 6 * el.node_or, b = 6 * el.node_ex;
    elements::Vec12 g;
    for (std::size_t k = 0; k < 6; ++k) {
      g[k] = du[a + k];
      g[6 + k] = du[b + k];
    }
    const BarEndForces f = bar_end_forces(el, g);
    for (std::size_t k = 0; k < 6; ++k) {
      r[a + k] += f.f_node[k];
      r[b + k] += f.f_node[6 + k];
    }
  }
  for (const CableElementState& s : states) {
    const elements::CableMatrix3 kc = elements::cable_node_stiffness(s.solution);
    const std::size_t a = 6 * s.anchor1, b = 6 * s.anchor2;
    for (std::size_t p = 0; p < 3; ++p) {
      double t = 0.0;
      // Only the anchors' relative translation strains the cable. The resulting force enters the
      // two ends with opposite signs, so a translation common to both anchors adds nothing.
      for (std::size_t q = 0; q < 3; ++q) t += kc[3 * p + q] * (du[a + q] - du[b + q]);
      r[a + p] += t;
      r[b + p] -= t;
    }
  }
  for (const auto& [cable, change] : source.lengths) {
    const CableElementState& s = states[cable];
    const elements::CableEndForces& ef = s.solution.end_forces;
    const elements::CatenaryClosure c = elements::catenary_closure(ef.h, ef.v1, ef.l0, ef.ea, ef.w);
    const double det = c.f11 * c.f22 - c.f12 * c.f12;
    // With the anchors held, the closure must still give the same chord after l0 changes. Solving
    // the symmetric 2x2 system [f11 f12; f12 f22] (dh, dv) = -change (dx_dl0, dz_dl0) by Cramer's
    // rule gives the change of the end forces.
    const double dh = -change * (c.f22 * c.dx_dl0 - c.f12 * c.dz_dl0) / det;
    const double dv = -change * (c.f11 * c.dz_dl0 - c.f12 * c.dx_dl0) / det;
    const model::Vec3& d = s.solution.axis_h;
    // A longer cable is also heavier. The vertical terms of the two anchors sum to exactly this
    // added weight: -dv + (dv + w) = w.
    const double w = change * path.tangent_copy.cables[cable].w;
    const std::size_t a = 6 * s.anchor1, b = 6 * s.anchor2;
    r[a] -= dh * d.x;
    r[a + 1] -= dh * d.y;
    r[a + 2] -= dv;
    r[b] += dh * d.x;
    r[b + 1] += dh * d.y;
    r[b + 2] += dv + w;
  }
  if (source.templ) {
    const std::vector<double>& applied = path.template_full[*source.templ];
    // Entries past the end of the shorter vector count as carrying no direct load.
    const std::size_t m = std::min(applied.size(), r.size());
    for (std::size_t i = 0; i < m; ++i) r[i] -= applied[i];
  }
  return r;
}

/// d H of the cable of state `s` for the solved column `du`, its own length changed by
/// `own_change` in the column's source.
double tension_derivative(const CableElementState& s, std::span<const double> du, double own_change) {
  const elements::CableEndForces& ef = s.solution.end_forces;
  const elements::CatenaryClosure c = elements::catenary_closure(ef.h, ef.v1, ef.l0, ef.ea, ef.w);
  const double det = c.f11 * c.f22 - c.f12 * c.f12;
  const std::size_t a = 6 * s.anchor1, b = 6 * s.anchor2;
  const model::Vec3& d = s.solution.axis_h;
  // Chord change seen from anchor 1, its horizontal part projected on the cable's own axis. Motion
  // across that axis leaves H unchanged to first order and drops out.
  const double dh = (du[b] - du[a]) * d.x + (du[b + 1] - du[a + 1]) * d.y;
  const double dv = du[b + 2] - du[a + 2];
  // First row of the inverse of the closure's 2x2 matrix, applied to the chord change.
  double value = (c.f22 * dh - c.f12 * dv) / det;
  // The change of H at a fixed chord.
  if (own_change != 0.0) value -= own_change * (c.f22 * c.dx_dl0 - c.f12 * c.dz_dl0) / det;
  return value;
}

// Sums the entries of one cable, and gives 0 for a cable the source does not name, which makes
// tension_derivative skip its fixed-chord term.
double own_change(const ColumnSource& source, std::size_t cable) {
  double change = 0.0;
  for (const auto& [c, d] : source.lengths) {
    if (c == cable) change += d;
  }
  return change;
}

/// Cables whose chord roundings are followed one column each; beyond, as many columns of
/// signed sums of them all.
constexpr std::size_t kRoundingColumns = 8;

/// The sign of cable k in the signed sum q: a fixed pseudo-random ±1 (bits of a multiplicative
/// hash), the same on every run.
double rounding_sign(std::size_t k, std::size_t q) {
  // The + 1 keeps cable 0 from hashing to zero, which would give it the sign -1 in every sum. The
  // unsigned product wraps around by definition, so the signs do not depend on the platform.
  const std::uint64_t h = (static_cast<std::uint64_t>(k) + 1) * 0x9E3779B97F4A7C15ULL;
  // Sum q reads bit 40 + q, so with kRoundingColumns = 8 the bits 40 to 47 are used.
  return (h >> (40 + q)) & 1U ? 1.0 : -1.0;
}

/// What rounding leaves of a cable's chord in an equilibrium: units in the last place of its
/// length or of the coordinates of its displaced anchors, whichever is larger, as many of them
/// as cable statics allows its residual's rounding once no step decreases it (64).
double chord_rounding(const CablePath& path, const CableElementState& s, std::span<const double> u_full) {
  const elements::CableEndForces& ef = s.solution.end_forces;
  // The coordinates count because a chord is a difference of positions: a short cable far from the
  // origin inherits the rounding of its large coordinates.
  double size = std::max(ef.l0, std::hypot(ef.dx, ef.dz));
  for (const std::size_t a : {s.anchor1, s.anchor2}) {
    const model::Vec3 p = displaced_node(path.positions, u_full, a);
    size = std::max({size, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
  }
  return cable_detail::kRoundingFloorMultiple * std::numeric_limits<double>::epsilon() * size;
}

}  // namespace

void apply_factors(model::Model& working, std::size_t base_load_count,
                   std::span<const std::vector<model::Load>> template_loads,
                   std::span<const ResolvedUnknown> unknowns, std::span<const double> factors) {
  if (working.load_cases.empty()) throw std::logic_error("reglage working case missing");
  std::vector<model::Load>& loads = working.load_cases[0].loads;
  // Drops the template loads that an earlier call appended, so that repeated calls do not pile up.
  // The min keeps resize from growing the list.
  loads.resize(std::min(loads.size(), base_load_count));
  for (std::size_t j = 0; j < unknowns.size(); ++j) {
    const ResolvedUnknown& u = unknowns[j];
    const double x = factors[j];
    if (u.is_cable) {
      // Set from base_l0 and not from the current length, so the result depends on this factor
      // alone: base 100 with x = 0.02 gives 100.02 however often it is applied.
      working.cables.at(u.index).l0 = u.base_l0 + x;
      continue;
    }
    for (const model::Load& l : template_loads[j]) {
      const auto* f = std::get_if<model::Nodal>(&l);
      if (!f) continue;
      loads.push_back(model::Nodal{f->node, x * f->fx, x * f->fy, x * f->fz, x * f->mx, x * f->my, x * f->mz});
    }
  }
}

std::expected<CablePath, ReglageError> build_cable_path(const model::Model& model, const ResolvedProblem& problem,
                                                        const ReglageOptions& options) {
  std::vector<bool> is_template(model.load_cases.size(), false);
  for (const ResolvedUnknown& u : problem.unknowns) {
    if (!u.is_cable) is_template.at(u.index) = true;
  }
  const model::LoadCase* base = nullptr;
  std::size_t base_count = 0;
  for (std::size_t c = 0; c < model.load_cases.size(); ++c) {
    if (is_template[c]) continue;
    ++base_count;
    base = &model.load_cases[c];
  }
  // Cable statics is nonlinear, so results of separate base cases cannot be superposed and at most
  // one is admitted. A model with three cases of which one is a template is refused with a count
  // of 2. No base case at all is accepted and stands for an empty load list.
  if (base_count >= 2) return std::unexpected(E{E::CablePathCases{base_count}});

  // The stages build on each other: the index feeds the numbering, and both feed the frame. The
  // numbering is moved into the frame and taken back from it below, so `dofs` must not be read
  // after that call.
  auto index = model.validate();
  if (!index) return std::unexpected(analysis(AnalysisError(std::move(index.error()))));
  auto dofs = assembly::DofMap::build(model, *index);
  if (!dofs) return std::unexpected(analysis(AnalysisError(std::move(dofs.error()))));
  auto frame = cable_detail::prepare_cable_frame(model, *index, std::move(*dofs), assembly::support_frames(model, *index));
  if (!frame) return std::unexpected(analysis(std::move(frame.error())));

  CablePath path;
  path.dofs = std::move(frame->dofs);
  path.frames = std::move(frame->frames);
  path.elements = std::move(frame->elements);
  path.k_frame = std::move(frame->k);
  path.positions = std::move(frame->positions);
  path.node_index = index->nodes;
  const std::size_t n_free = path.dofs.n_free;
  for (const ResolvedUnknown& u : problem.unknowns) {
    if (u.is_cable) {
      // Empty entries keep the three template arrays parallel to the unknowns, so that the same j
      // addresses all of them.
      path.template_loads.emplace_back();
      path.template_free.emplace_back();
      path.template_full.emplace_back();
      continue;
    }
    const model::LoadCase& lc = model.load_cases[u.index];
    auto loads = assembly::assemble_load_vector(lc.loads, *index, path.elements, path.dofs, path.frames);
    if (!loads) return std::unexpected(analysis(AnalysisError(std::move(loads.error()))));
    // sensitivities() copies this vector whole into a column of n_free entries, so its length must
    // be exactly that.
    loads->free.resize(n_free, 0.0);
    path.template_loads.push_back(lc.loads);
    path.template_free.push_back(std::move(loads->free));
    path.template_full.push_back(std::move(loads->full));
  }

  model::Model copy = model.deep_copy();
  // The working model keeps a single load case: apply_factors writes to case 0, and the solved
  // state is read back from case 0.
  copy.load_cases.clear();
  copy.load_cases.push_back(model::LoadCase{base ? base->id : 1, std::nullopt, base ? base->loads : std::vector<model::Load>{}});
  // Taken before any template load is appended; apply_factors cuts the list back to this length on
  // each call.
  path.base_load_count = copy.load_cases[0].loads.size();
  // sensitivities() sets its factors in tangent_copy, while measure() sets them in solve_copy.
  path.tangent_copy = copy;
  path.solve_copy = std::move(copy);
  path.unknowns = problem.unknowns;
  path.targets = problem.targets;
  path.cable_static = options.cable_static;
  // Lets sensitivities() skip the reaction column, a pass over all bars and cables per solved
  // column, when no target reads a reaction.
  path.any_reaction = std::any_of(problem.targets.begin(), problem.targets.end(),
                                  [](const ResolvedTarget& t) { return t.selector_kind == SelectorKind::Reaction; });
  return path;
}

std::expected<Measurement, ReglageError> CablePath::measure(std::span<const double> factors) {
  apply_factors(solve_copy, base_load_count, template_loads, unknowns, factors);
  auto solved = solve_cable_static(solve_copy, cable_static);
  if (!solved) return std::unexpected(E{E::CableEquilibrium{std::move(solved.error())}});
  if (solved->results.cases.empty()) throw std::logic_error("cable statics returned no state");
  const CaseResults& state = solved->results.cases[0];
  Measurement m;
  m.factors.assign(factors.begin(), factors.end());
  for (const ResolvedTarget& t : targets) m.observables.push_back(observable(t, state, solved->cables));
  m.sizes = target_sizes(targets, family_sizes(state.u_full, state.reactions, state.bar_forces, solved->cables));
  // One tension per cable of the model, in cable order, whether or not the cable is an unknown or
  // a target. The tension rows of sensitivities() follow the same order.
  for (const CableForceRow& c : solved->cables) m.tensions.push_back(c.h);
  // Moved last, because `state` refers into *solved and the lines above still read it.
  m.state = std::move(*solved);
  return m;
}

std::expected<SensitivityRows, ReglageError> CablePath::sensitivities(const Measurement& measurement) {
  if (!measurement.state || measurement.state->results.cases.empty()) {
    throw std::logic_error("cable-path measurement without a state");
  }
  // The measurement passed in need not be the latest one solved, so lengths and loads are set
  // again from its own factors. Otherwise the tangent would mix the state of one factor vector
  // with the cables of another.
  apply_factors(tangent_copy, base_load_count, template_loads, unknowns, measurement.factors);
  const std::vector<double>& u_full = measurement.state->results.cases[0].u_full;
  // The cables are evaluated at the measured displacements; no equilibrium iteration runs here.
  auto states = cable_states_at(tangent_copy.cables, node_index, positions, u_full, cable_static.element);
  if (!states) return std::unexpected(E{E::CableEquilibrium{std::move(states.error())}});
  const std::size_t n_free = dofs.n_free;
  const auto triplets = coupled_tangent_triplets(k_frame, *states, frames, dofs);
  auto kt = solver::CscMatrix::from_triplets(n_free, n_free, triplets);
  if (!kt) {
    return std::unexpected(
        analysis(AnalysisError(assembly::AssemblyError{assembly::AssemblyError::SparseBuild{kt.error().text}})));
  }
  auto factor = solver::LdltFactor::analyze_factorize(*kt);
  if (!factor) return std::unexpected(analysis(AnalysisError(std::move(factor.error()))));

  // One right-hand side per unknown, then the columns of the chords' rounding: a change of each
  // cable's length by it, one column per cable, or signed sums of them all when there are more.
  const std::size_t n = unknowns.size();
  const std::size_t cables = states->size();
  std::vector<ColumnSource> sources;
  // The unknowns take the first n columns in their own order. The tests of j against n below
  // separate them from the rounding columns and rely on this.
  for (std::size_t j = 0; j < n; ++j) sources.push_back(source_of(unknowns[j], j));
  // Five cables give five columns of their own; thirty cables give eight columns, each a signed
  // sum over all thirty.
  const bool one_each = cables <= kRoundingColumns;
  const std::size_t noise = one_each ? cables : kRoundingColumns;
  for (std::size_t q = 0; q < noise; ++q) {
    ColumnSource sum;
    for (std::size_t c = 0; c < cables; ++c) {
      if (one_each && c != q) continue;
      const double rounding = chord_rounding(*this, (*states)[c], u_full);
      sum.lengths.emplace_back(c, one_each ? rounding : rounding_sign(c, q) * rounding);
    }
    sources.push_back(std::move(sum));
  }
  const std::size_t columns = sources.size();
  // Stored column by column: column j starts at j * n_free, the layout the solver takes and the
  // loops below index.
  std::vector<double> block(n_free * columns, 0.0);
  std::vector<double> v(6 * dofs.n_nodes);
  for (std::size_t j = 0; j < columns; ++j) {
    double* b = block.data() + j * n_free;
    const ColumnSource& source = sources[j];
    if (source.templ) {
      // Template sources occur only among the first n columns, where source.templ equals j.
      std::copy(template_free[j].begin(), template_free[j].end(), b);
      continue;
    }
    for (const auto& [c, change] : source.lengths) {
      const CableElementState& s = (*states)[c];
      cable_l0_load(v, tangent_copy.cables[c].w, s.anchor1, s.anchor2, s.solution, frames);
      for (std::size_t i = 0; i < v.size(); ++i) {
        // Components without an equation number are held by supports and have no place in the free
        // system; reaction_column accounts for them from the end forces.
        if (v[i] != 0.0 && dofs.eq[i]) b[*dofs.eq[i]] += change * v[i];
      }
    }
  }
  // Solved in place: each right-hand side is overwritten by its displacement column, with one
  // factorisation serving them all.
  factor->solve(block.data(), n_free, columns);

  // One row per target, then one per cable for its tension. Only the n unknowns get a column; the
  // rounding columns end up in goal_rounding.
  SensitivityRows rows(targets.size() + cables, std::vector<double>(n, 0.0));
  std::vector<double> rounding_sq(targets.size(), 0.0);
  for (std::size_t j = 0; j < columns; ++j) {
    const ColumnSource& source = sources[j];
    const std::vector<double> du =
        expand_solution(dofs, frames, std::span<const double>(block.data() + j * n_free, n_free), {});
    std::vector<double> r;
    if (any_reaction) r = reaction_column(*this, *states, du, source);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const ResolvedTarget& t = targets[i];
      double value = 0.0;
      switch (t.selector_kind) {
        case SelectorKind::Displacement: value = du[t.index]; break;
        case SelectorKind::Reaction: value = r[t.index]; break;
        case SelectorKind::BarForce: {
          const assembly::BarElement& el = elements[t.index];
          elements::Vec12 g;
          for (std::size_t k = 0; k < 6; ++k) {
            g[k] = du[6 * el.node_or + k];
            g[6 + k] = du[6 * el.node_ex + k];
          }
          value = bar_end_forces(el, g).f_stiff[t.component];
          break;
        }
        case SelectorKind::CableTension:
          // The cable's own length change acts on H besides the motion of its anchors. For a cable
          // the source leaves unchanged, only the anchors' motion counts.
          value = tension_derivative((*states)[t.index], du, own_change(source, t.index));
          break;
      }
      if (j < n) {
        rows[i][j] = value;
      } else {
        rounding_sq[i] += value * value;
      }
    }
    if (j >= n) continue;
    for (std::size_t c = 0; c < cables; ++c) {
      rows[targets.size() + c][j] = tension_derivative((*states)[c], du, own_change(source, c));
    }
  }
  // Independent roundings add in quadrature; a signed sum's square estimates that sum.
  const double sums = one_each ? 1.0 : static_cast<double>(noise);
  // Left on the path as a second result beside the rows, and replaced at every call, so it belongs
  // to the measurement evaluated last.
  goal_rounding.assign(targets.size(), 0.0);
  for (std::size_t i = 0; i < targets.size(); ++i) goal_rounding[i] = std::sqrt(rounding_sq[i] / sums);
  return rows;
}

std::optional<ReglageError> hanging_unknown(const CablePath& path, const LoopInput& in, const ReglageResults& answer) {
  // Without a solved state there is nothing to judge, and the answer passes.
  if (!answer.state || answer.state->results.cases.empty()) return std::nullopt;
  const std::vector<double>& u = answer.state->results.cases[0].u_full;
  for (const ResolvedUnknown& unknown : path.unknowns) {
    if (!unknown.is_cable) continue;
    const model::CableElement& cable = path.solve_copy.cables[unknown.index];
    const CableForceRow& row = answer.state->cables[unknown.index];
    const auto end = cable_lower_end(cable, row, path.node_index, path.positions, u);
    // Both conditions are needed for a refusal: the cable hangs by its own weight and also holds
    // its lower node down. The first unknown cable that meets them ends the search.
    if (!end || !end->hangs() || !end->holds_down()) continue;
    using K = RowOrigin::Kind;
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < path.targets.size(); ++i) {
      const double mu = answer.target_multipliers[i];
      // An equality target always constrains the factors, so it is named whatever its multiplier.
      // A range target is named only with a nonzero multiplier, whose sign tells the bound:
      // positive for the upper, negative for the lower.
      if (!path.targets[i].is_range) {
        labels.push_back(constraint_label({K::TargetEquality, i}, in.targets, in.unknowns));
      } else if (mu != 0.0) {
        labels.push_back(constraint_label({mu > 0.0 ? K::TargetUpper : K::TargetLower, i}, in.targets, in.unknowns));
      }
    }
    // Added after the targets' labels, so the refusal lists the goals first and then the cable
    // that cannot meet them while taut.
    labels.push_back(text::format(
        "cable {} taut (at l0 = {:.3e} over a chord of {:.3e} it hangs by its own weight: at its lower end, node {}, "
        "it pulls {:.3e} along its chord, not above its weight's component {:.3e}, and holds the node down with "
        "{:.3e})",
        cable.id, row.l0, end->chord, end->node, end->pull, end->weight_along, end->vertical));
    return E{E::Infeasible{std::move(labels)}};
  }
  return std::nullopt;
}

}  // namespace ksn::analysis::reglage
