// The reglage cable path: cable statics re-run at every factor vector on a private working
// copy, and sensitivities from one factorisation of the coupled tangent at the measured state.
#include <algorithm>
#include <cmath>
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

E analysis(AnalysisError e) { return E{E::Analysis{std::move(e)}}; }

/// The reaction derivative of one solved column: bar and cable node forces, less the direct
/// load of the unknown (global axes; reaction targets never sit on a rotated support here).
std::vector<double> reaction_column(const CablePath& path, std::span<const CableElementState> states,
                                    std::span<const double> du, std::size_t j) {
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
      for (std::size_t q = 0; q < 3; ++q) t += kc[3 * p + q] * (du[a + q] - du[b + q]);
      r[a + p] += t;
      r[b + p] -= t;
    }
  }
  const ResolvedUnknown& u = path.unknowns[j];
  if (u.is_cable) {
    const CableElementState& s = states[u.index];
    const elements::CableEndForces& ef = s.solution.end_forces;
    const elements::CatenaryClosure c = elements::catenary_closure(ef.h, ef.v1, ef.l0, ef.ea, ef.w);
    const double det = c.f11 * c.f22 - c.f12 * c.f12;
    const double dh = -(c.f22 * c.dx_dl0 - c.f12 * c.dz_dl0) / det;
    const double dv = -(c.f11 * c.dz_dl0 - c.f12 * c.dx_dl0) / det;
    const model::Vec3& d = s.solution.axis_h;
    const double w = path.tangent_copy.cables[u.index].w;
    const std::size_t a = 6 * s.anchor1, b = 6 * s.anchor2;
    r[a] -= dh * d.x;
    r[a + 1] -= dh * d.y;
    r[a + 2] -= dv;
    r[b] += dh * d.x;
    r[b + 1] += dh * d.y;
    r[b + 2] += dv + w;
  } else {
    const std::vector<double>& applied = path.template_full[j];
    const std::size_t m = std::min(applied.size(), r.size());
    for (std::size_t i = 0; i < m; ++i) r[i] -= applied[i];
  }
  return r;
}

/// d H / d(unknown j) of the cable of state `s` for the solved column `du`.
double tension_derivative(const CableElementState& s, std::span<const double> du, bool own_length) {
  const elements::CableEndForces& ef = s.solution.end_forces;
  const elements::CatenaryClosure c = elements::catenary_closure(ef.h, ef.v1, ef.l0, ef.ea, ef.w);
  const double det = c.f11 * c.f22 - c.f12 * c.f12;
  const std::size_t a = 6 * s.anchor1, b = 6 * s.anchor2;
  const model::Vec3& d = s.solution.axis_h;
  const double dh = (du[b] - du[a]) * d.x + (du[b + 1] - du[a + 1]) * d.y;
  const double dv = du[b + 2] - du[a + 2];
  double value = (c.f22 * dh - c.f12 * dv) / det;
  // The change of H at a fixed chord.
  if (own_length) value -= (c.f22 * c.dx_dl0 - c.f12 * c.dz_dl0) / det;
  return value;
}

}  // namespace

void apply_factors(model::Model& working, std::size_t base_load_count,
                   std::span<const std::vector<model::Load>> template_loads,
                   std::span<const ResolvedUnknown> unknowns, std::span<const double> factors) {
  if (working.load_cases.empty()) throw std::logic_error("reglage working case missing");
  std::vector<model::Load>& loads = working.load_cases[0].loads;
  loads.resize(std::min(loads.size(), base_load_count));
  for (std::size_t j = 0; j < unknowns.size(); ++j) {
    const ResolvedUnknown& u = unknowns[j];
    const double x = factors[j];
    if (u.is_cable) {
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
  if (base_count >= 2) return std::unexpected(E{E::CablePathCases{base_count}});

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
      path.template_loads.emplace_back();
      path.template_free.emplace_back();
      path.template_full.emplace_back();
      continue;
    }
    const model::LoadCase& lc = model.load_cases[u.index];
    auto loads = assembly::assemble_load_vector(lc.loads, *index, path.elements, path.dofs, path.frames);
    if (!loads) return std::unexpected(analysis(AnalysisError(std::move(loads.error()))));
    loads->free.resize(n_free, 0.0);
    path.template_loads.push_back(lc.loads);
    path.template_free.push_back(std::move(loads->free));
    path.template_full.push_back(std::move(loads->full));
  }

  model::Model copy = model.deep_copy();
  copy.load_cases.clear();
  copy.load_cases.push_back(model::LoadCase{base ? base->id : 1, std::nullopt, base ? base->loads : std::vector<model::Load>{}});
  path.base_load_count = copy.load_cases[0].loads.size();
  path.tangent_copy = copy;
  path.solve_copy = std::move(copy);
  path.unknowns = problem.unknowns;
  path.targets = problem.targets;
  path.cable_static = options.cable_static;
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
  for (const CableForceRow& c : solved->cables) m.tensions.push_back(c.h);
  m.state = std::move(*solved);
  return m;
}

std::expected<SensitivityRows, ReglageError> CablePath::sensitivities(const Measurement& measurement) {
  if (!measurement.state || measurement.state->results.cases.empty()) {
    throw std::logic_error("cable-path measurement without a state");
  }
  apply_factors(tangent_copy, base_load_count, template_loads, unknowns, measurement.factors);
  const std::vector<double>& u_full = measurement.state->results.cases[0].u_full;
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

  // One right-hand side per unknown, solved together on the one factor.
  const std::size_t n = unknowns.size();
  std::vector<double> block(n_free * n, 0.0);
  std::vector<double> v(6 * dofs.n_nodes);
  for (std::size_t j = 0; j < n; ++j) {
    double* b = block.data() + j * n_free;
    if (!unknowns[j].is_cable) {
      std::copy(template_free[j].begin(), template_free[j].end(), b);
      continue;
    }
    const std::size_t c = unknowns[j].index;
    const CableElementState& s = (*states)[c];
    cable_l0_load(v, tangent_copy.cables[c].w, s.anchor1, s.anchor2, s.solution, frames);
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i] != 0.0 && dofs.eq[i]) b[*dofs.eq[i]] = v[i];
    }
  }
  factor->solve(block.data(), n_free, n);

  const std::size_t cables = states->size();
  SensitivityRows rows(targets.size() + cables, std::vector<double>(n, 0.0));
  for (std::size_t j = 0; j < n; ++j) {
    const std::vector<double> du =
        expand_solution(dofs, frames, std::span<const double>(block.data() + j * n_free, n_free), {});
    std::vector<double> r;
    if (any_reaction) r = reaction_column(*this, *states, du, j);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const ResolvedTarget& t = targets[i];
      switch (t.selector_kind) {
        case SelectorKind::Displacement: rows[i][j] = du[t.index]; break;
        case SelectorKind::Reaction: rows[i][j] = r[t.index]; break;
        case SelectorKind::BarForce: {
          const assembly::BarElement& el = elements[t.index];
          elements::Vec12 g;
          for (std::size_t k = 0; k < 6; ++k) {
            g[k] = du[6 * el.node_or + k];
            g[6 + k] = du[6 * el.node_ex + k];
          }
          rows[i][j] = bar_end_forces(el, g).f_stiff[t.component];
          break;
        }
        case SelectorKind::CableTension:
          rows[i][j] = tension_derivative((*states)[t.index], du, unknowns[j].is_cable && unknowns[j].index == t.index);
          break;
      }
    }
    for (std::size_t c = 0; c < cables; ++c) {
      rows[targets.size() + c][j] = tension_derivative((*states)[c], du, unknowns[j].is_cable && unknowns[j].index == c);
    }
  }
  return rows;
}

std::optional<ReglageError> hanging_unknown(const CablePath& path, const LoopInput& in, const ReglageResults& answer) {
  if (!answer.state || answer.state->results.cases.empty()) return std::nullopt;
  const std::vector<double>& u = answer.state->results.cases[0].u_full;
  for (const ResolvedUnknown& unknown : path.unknowns) {
    if (!unknown.is_cable) continue;
    const model::CableElement& cable = path.solve_copy.cables[unknown.index];
    const CableForceRow& row = answer.state->cables[unknown.index];
    const auto end = cable_lower_end(cable, row, path.node_index, path.positions, u);
    if (!end || !end->hangs() || !end->holds_down()) continue;
    using K = RowOrigin::Kind;
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < path.targets.size(); ++i) {
      const double mu = answer.target_multipliers[i];
      if (!path.targets[i].is_range) {
        labels.push_back(constraint_label({K::TargetEquality, i}, in.targets, in.unknowns));
      } else if (mu != 0.0) {
        labels.push_back(constraint_label({mu > 0.0 ? K::TargetUpper : K::TargetLower, i}, in.targets, in.unknowns));
      }
    }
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
