// The material-nonlinear frame solve: element set, fixed assembly pattern, substepped
// Newton iterations with a line search, and the converged record.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/analysis/collection_steps.hpp"
#include "ksn/fiber/matnl.hpp"
#include "ksn/solver/csc_matrix.hpp"
#include "ksn/solver/sparse_ldlt.hpp"
#include "matnl_refusals.hpp"

namespace ksn::fiber {

namespace {

using E = MaterialNlError;
using Clock = std::chrono::steady_clock;
using States = std::vector<std::optional<FiberElementState>>;

std::unexpected<MaterialNlError> analysis_failure(analysis::AnalysisError e) {
  return std::unexpected(E{E::Analysis{std::move(e)}});
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// One bar of the frame: a fibre element or a fixed global stiffness.
struct Member {
  std::int64_t bar = 0;
  std::array<std::optional<std::size_t>, 12> full{};  // full-layout positions
  std::array<std::optional<std::size_t>, 12> eq{};    // equation numbers
  BasicToGlobal gt{};
  std::optional<FiberElement> fiber;
  Mat12x12 k_global{};
};

// The 12 global end displacements of a member from the full-layout vector.
std::array<double, 12> end_displacements(const Member& m, const std::vector<double>& u_full) {
  std::array<double, 12> u{};
  for (int a = 0; a < 12; ++a) u[a] = u_full[*m.full[a]];
  return u;
}

struct Frame {
  std::vector<Member> members;
  std::size_t n_free = 0;
  std::size_t n_full = 0;
  const MaterialNlOptions* options = nullptr;

  std::vector<double> scatter(const std::vector<double>& u_free, const assembly::DofMap& dofs) const {
    std::vector<double> u_full(n_full, 0.0);
    for (std::size_t i = 0; i < n_full; ++i) {
      if (dofs.eq[i]) u_full[i] = u_free[*dofs.eq[i]];
    }
    return u_full;
  }

  // Every fibre element's state at the displacements, warm-started from `committed`.
  std::expected<States, MaterialNlError> evaluate(const std::vector<double>& u_full, const States& committed) const {
    States states(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
      const Member& m = members[i];
      if (!m.fiber) continue;
      const std::array<double, 12> u = end_displacements(m, u_full);
      Vec6 v{};
      for (int r = 0; r < 6; ++r) {
        for (int a = 0; a < 12; ++a) v[r] += m.gt[r * 12 + a] * u[a];
      }
      const FiberElementState* warm = committed[i] ? &*committed[i] : nullptr;
      auto s = m.fiber->state_determination(v, warm, options->section, options->element);
      if (!s) return std::unexpected(E{E::FiberBar{m.bar, s.error()}});
      states[i] = std::move(*s);
    }
    return states;
  }

  // Internal end forces in the full layout.
  std::vector<double> internal_forces(const States& states, const std::vector<double>& u_full) const {
    std::vector<double> f(n_full, 0.0);
    for (std::size_t i = 0; i < members.size(); ++i) {
      const Member& m = members[i];
      std::array<double, 12> fe{};
      if (m.fiber) {
        for (int a = 0; a < 12; ++a) {
          for (int r = 0; r < 6; ++r) fe[a] += m.gt[r * 12 + a] * states[i]->q[r];
        }
      } else {
        const std::array<double, 12> u = end_displacements(m, u_full);
        for (int a = 0; a < 12; ++a) {
          for (int b = 0; b < 12; ++b) fe[a] += m.k_global[a * 12 + b] * u[b];
        }
      }
      for (int a = 0; a < 12; ++a) f[*m.full[a]] += fe[a];
    }
    return f;
  }
};

struct Residual {
  std::vector<double> r;
  double norm = 0.0;
  double tol = 0.0;
};

Residual residual_and_tolerance(const std::vector<double>& load, const std::vector<double>& internal,
                                const assembly::DofMap& dofs, const MaterialNlOptions& options) {
  Residual out;
  out.r.assign(load.size(), 0.0);
  double f_max = 0.0;
  double r_max = 0.0;
  for (std::size_t i = 0; i < dofs.eq.size(); ++i) {
    if (!dofs.eq[i]) continue;
    const std::size_t e = *dofs.eq[i];
    out.r[e] = load[e] - internal[i];
    if (!std::isnan(internal[i])) r_max = std::max(r_max, std::abs(internal[i]));
  }
  // A NaN residual stays NaN, so it is never taken for convergence.
  for (double x : out.r) {
    if (std::isnan(x)) {
      out.norm = x;
      break;
    }
    out.norm = std::max(out.norm, std::abs(x));
  }
  for (double x : load) {
    if (!std::isnan(x)) f_max = std::max(f_max, std::abs(x));
  }
  out.tol = std::max(options.tol_rel * std::max({f_max, r_max, std::numeric_limits<double>::min()}), options.tol_abs);
  return out;
}

// The tangent's fixed pattern. Each member keeps its free local DOFs in ascending order and,
// for every pair of them, the slot of that entry in the compressed matrix; a slot receives at
// most one contribution per member, so the members' contributions add in member order.
struct Pattern {
  solver::CscMatrix matrix;
  struct MemberSlots {
    std::array<int, 12> free{};
    int n_free = 0;
    std::array<std::size_t, 144> slot{};  // slot[a * 12 + b] for free a and b
  };
  std::vector<MemberSlots> members;
  // Per fibre member, the basic tangent last rotated and its global form: a member whose basic
  // tangent has not changed by a bit (an elastic one) keeps its global tangent.
  struct Rotated {
    std::optional<Mat6> basic;
    Mat12x12 global{};
  };
  std::vector<Rotated> rotated;
};

std::expected<Pattern, MaterialNlError> build_pattern(const Frame& frame) {
  Pattern p;
  p.members.resize(frame.members.size());
  p.rotated.resize(frame.members.size());
  std::vector<solver::Triplet> triplets;
  for (std::size_t i = 0; i < frame.members.size(); ++i) {
    const Member& m = frame.members[i];
    Pattern::MemberSlots& ms = p.members[i];
    for (int a = 0; a < 12; ++a) {
      if (m.eq[a]) ms.free[ms.n_free++] = a;
    }
    for (int ia = 0; ia < ms.n_free; ++ia) {
      for (int ib = 0; ib < ms.n_free; ++ib) triplets.push_back({*m.eq[ms.free[ia]], *m.eq[ms.free[ib]], 0.0});
    }
  }
  auto csc = solver::CscMatrix::from_triplets(frame.n_free, frame.n_free, triplets);
  if (!csc) {
    return analysis_failure(assembly::AssemblyError{assembly::AssemblyError::SparseBuild{csc.error().text}});
  }
  p.matrix = std::move(*csc);
  const auto cols = p.matrix.col_ptrs();
  const auto rows = p.matrix.row_indices();
  std::size_t t = 0;
  for (Pattern::MemberSlots& ms : p.members) {
    for (int ia = 0; ia < ms.n_free; ++ia) {
      for (int ib = 0; ib < ms.n_free; ++ib, ++t) {
        const auto first = rows.begin() + static_cast<std::ptrdiff_t>(cols[triplets[t].col]);
        const auto last = rows.begin() + static_cast<std::ptrdiff_t>(cols[triplets[t].col + 1]);
        ms.slot[ms.free[ia] * 12 + ms.free[ib]] =
            static_cast<std::size_t>(std::lower_bound(first, last, triplets[t].row) - rows.begin());
      }
    }
  }
  return p;
}

// Rewrites the pattern's values from the members' current tangents, symmetrised; each
// symmetrised value is formed once for its pair and written to both of its slots.
void assemble(Pattern& p, const Frame& frame, const States& states) {
  std::span<double> values = p.matrix.values_mut();
  std::fill(values.begin(), values.end(), 0.0);
  for (std::size_t i = 0; i < frame.members.size(); ++i) {
    const Pattern::MemberSlots& ms = p.members[i];
    const auto add = [&](const Mat12x12& km) {
      for (int ia = 0; ia < ms.n_free; ++ia) {
        const int a = ms.free[ia];
        for (int ib = ia; ib < ms.n_free; ++ib) {
          const int b = ms.free[ib];
          const double v = (km[a * 12 + b] + km[b * 12 + a]) / 2.0;
          values[ms.slot[a * 12 + b]] += v;
          if (b != a) values[ms.slot[b * 12 + a]] += v;
        }
      }
    };
    const Member& m = frame.members[i];
    if (m.fiber) {
      Pattern::Rotated& r = p.rotated[i];
      const Mat6& k = states[i]->k_basic;
      if (!r.basic || std::memcmp(r.basic->data(), k.data(), sizeof(Mat6)) != 0) {
        r.basic = k;
        r.global = basic_to_global_stiffness(k, m.gt);
      }
      add(r.global);
    } else {
      add(m.k_global);
    }
  }
}

}  // namespace

std::expected<MaterialNlResults, MaterialNlError> material_nl_solve(const model::Model& model,
                                                                    std::span<const FiberSpec> specs,
                                                                    const MaterialNlOptions& options) {
  MaterialNlProfile profile;
  return material_nl_solve(model, specs, options, profile);
}

std::expected<MaterialNlResults, MaterialNlError> material_nl_solve(const model::Model& model,
                                                                    std::span<const FiberSpec> specs,
                                                                    const MaterialNlOptions& options,
                                                                    MaterialNlProfile& profile) {
  if (auto refused = detail::refuse_outside_surface(model, specs, options)) return std::unexpected(*refused);

  // The linear layer.
  auto index = model.validate();
  if (!index) return analysis_failure(index.error());
  auto dofs = assembly::DofMap::build(model, *index);
  if (!dofs) return analysis_failure(dofs.error());
  const assembly::SupportFrames frames = assembly::support_frames(model, *index);
  auto elements = assembly::element_stiffnesses(model, *index, frames);
  if (!elements) return analysis_failure(elements.error());
  auto loads = assembly::assemble_load_vector(model.load_cases.front().loads, *index, *elements, *dofs, frames);
  if (!loads) return analysis_failure(loads.error());

  // The element set.
  Frame frame;
  frame.options = &options;
  frame.n_free = dofs->n_free;
  frame.n_full = dofs->eq.size();
  std::vector<bool> attached(model.nodes.size(), false);
  for (const assembly::BarElement& el : *elements) {
    Member m;
    m.bar = model.bars[el.bar].id;
    for (int c = 0; c < 6; ++c) {
      m.full[c] = 6 * el.node_or + c;
      m.full[c + 6] = 6 * el.node_ex + c;
    }
    m.eq = dofs->element_equations(el.node_or, el.node_ex);
    m.gt = basic_to_global(el.frame.rotation().data, el.frame.length);
    m.k_global = el.k_global.data;
    attached[el.node_or] = attached[el.node_ex] = true;
    const auto spec = std::find_if(specs.begin(), specs.end(), [&](const FiberSpec& s) { return s.bar == m.bar; });
    if (spec != specs.end()) {
      auto built = FiberElement::build(el.frame.length, el.g * el.ix,
                                       el.sy_mid ? std::optional<double>(el.g * *el.sy_mid) : std::nullopt,
                                       el.sz_mid ? std::optional<double>(el.g * *el.sz_mid) : std::nullopt, spec->rule,
                                       spec->fibers, spec->laws);
      if (!built) return std::unexpected(E{E::FiberBar{m.bar, built.error()}});
      m.fiber = std::move(*built);
    }
    frame.members.push_back(std::move(m));
  }
  auto pattern = build_pattern(frame);
  if (!pattern) return std::unexpected(pattern.error());
  for (std::size_t i = 0; i < frame.n_full; ++i) {
    if (dofs->eq[i] && !attached[i / 6]) return std::unexpected(E{E::FreeNode{model.nodes[i / 6].id, i % 6}});
  }

  std::vector<double> u(frame.n_free, 0.0);
  std::vector<double> u_full = frame.scatter(u, *dofs);
  States committed(frame.members.size());
  auto initial = frame.evaluate(u_full, committed);
  if (!initial) return std::unexpected(initial.error());
  States current = std::move(*initial);

  MaterialNlResults out;
  std::optional<solver::LdltSymbolic> symbolic;
  std::optional<solver::LdltFactor> factor;
  for (std::size_t k = 1; k <= options.substeps; ++k) {
    const double ratio = static_cast<double>(k) / static_cast<double>(options.substeps);
    std::vector<double> load(loads->free.size());
    for (std::size_t i = 0; i < load.size(); ++i) load[i] = ratio * loads->free[i];
    Residual res = residual_and_tolerance(load, frame.internal_forces(current, u_full), *dofs, options);
    out.residual_trace.push_back(res.norm);
    std::size_t it = 0;
    const auto not_converged = [&] {
      return std::unexpected(E{E::NotConverged{out.residual_trace, k, options.substeps, it, res.norm, res.tol}});
    };
    while (res.norm > res.tol) {
      if (it >= options.max_iterations) return not_converged();
      NewtonIterationTimes t;
      t.substep = k;
      auto t0 = Clock::now();
      assemble(*pattern, frame, current);
      t.assembly = seconds_since(t0);
      t0 = Clock::now();
      // The first tangent is the elastic one: singular, the model is a mechanism. A later one
      // singular is a mechanism the yielding has formed, which no Newton step leaves.
      if (!symbolic) {
        auto s = solver::LdltSymbolic::analyze(pattern->matrix);
        if (!s) return analysis_failure(s.error());
        symbolic = std::move(*s);
        auto f = solver::LdltFactor::factorize(*symbolic, pattern->matrix);
        if (!f) return analysis_failure(f.error());
        factor = std::move(*f);
      } else if (!factor->refactorize(*symbolic, pattern->matrix)) {
        return not_converged();
      }
      t.refactorisation = seconds_since(t0);
      ++it;
      ++out.iterations;

      // The step along `du`: while no fibre is on a softening branch of its law (cracked or
      // crushed concrete) the total potential energy is convex along the line, so its minimum
      // lies where its slope, -du·r(u + α·du), changes sign; past one, the same sign change is
      // sought, a stationary point rather than a proven minimum. The full step is taken while
      // the energy still falls at its end; otherwise the sign change is bracketed (regula falsi,
      // Illinois) until the slope is a tenth of its start. A fibre at the corner of its law
      // makes the residual's norm rise along a sound Newton step, so that norm would refuse it;
      // the energy does not.
      const auto search = [&](const std::vector<double>& du) {
        double g0 = 0.0;
        for (std::size_t i = 0; i < du.size(); ++i) g0 += du[i] * res.r[i];
        if (!(g0 > 0.0) || !std::isfinite(g0)) return false;
        double lo = 0.0, g_lo = g0, hi = 1.0, g_hi = 0.0;
        bool bracketed = false;
        int kept_side = 0;
        double alpha = 1.0;
        for (std::size_t trial = 0; trial < options.max_backtracks; ++trial) {
          std::vector<double> u_t(u.size());
          for (std::size_t i = 0; i < u.size(); ++i) u_t[i] = u[i] + alpha * du[i];
          // A step too short to move any displacement changes nothing, nor can any shorter one.
          if (u_t == u) return false;
          const std::vector<double> u_t_full = frame.scatter(u_t, *dofs);
          const auto t1 = Clock::now();
          ++t.trials;
          auto states = frame.evaluate(u_t_full, committed);
          t.state_determination += seconds_since(t1);
          if (!states) {
            // Unreachable element deformations: shorten the step.
            hi = alpha;
            bracketed = false;
            alpha = (lo + alpha) / 2.0;
            continue;
          }
          Residual r_t = residual_and_tolerance(load, frame.internal_forces(*states, u_t_full), *dofs, options);
          double g = 0.0;
          for (std::size_t i = 0; i < du.size(); ++i) g += du[i] * r_t.r[i];
          const bool done = r_t.norm <= r_t.tol || (std::isfinite(g) && (std::abs(g) <= 0.1 * g0 ||
                                                                          (alpha == 1.0 && g > 0.0)));
          if (done) {
            u = std::move(u_t);
            u_full = u_t_full;
            current = std::move(*states);
            committed = current;
            res = std::move(r_t);
            out.residual_trace.push_back(res.norm);
            return true;
          }
          if (g > 0.0) {
            lo = alpha;
            g_lo = g;
            if (kept_side == 1) g_hi /= 2.0;
            kept_side = 1;
          } else {
            hi = alpha;
            g_hi = std::isfinite(g) ? g : -g0;
            bracketed = std::isfinite(g);
            if (kept_side == -1) g_lo /= 2.0;
            kept_side = -1;
          }
          alpha = bracketed ? lo + (hi - lo) * g_lo / (g_lo - g_hi) : (lo + hi) / 2.0;
        }
        return false;
      };
      t0 = Clock::now();
      std::vector<double> du = res.r;
      factor->solve(du.data(), du.size(), 1);
      t.solve = seconds_since(t0);
      const bool accepted = search(du);
      profile.iterations.push_back(t);
      if (!accepted) return not_converged();
    }
  }

  // The converged record.
  profile.last_tangent = pattern->matrix;
  out.displacements = u_full;
  const std::vector<double> internal = frame.internal_forces(current, u_full);
  const std::size_t n = std::min(internal.size(), loads->full.size());
  out.reactions.resize(n);
  for (std::size_t i = 0; i < n; ++i) out.reactions[i] = internal[i] - loads->full[i];
  if (analysis::first_non_finite(out.displacements, out.reactions)) {
    return analysis_failure(solver::SolverError{solver::SolverError::NonFiniteSolution{"material-NL converged state"}});
  }
  for (std::size_t i = 0; i < frame.members.size(); ++i) {
    const Member& m = frame.members[i];
    if (!m.fiber) continue;
    out.bar_forces.emplace_back(m.bar, current[i]->q);
    std::vector<StationState> stations;
    for (std::size_t s = 0; s < m.fiber->stations().size(); ++s) {
      const SectionState& st = current[i]->sections[s];
      stations.push_back(StationState{m.fiber->stations()[s].xi, st.plane, st.resultants});
    }
    out.section_states.emplace_back(m.bar, std::move(stations));
  }
  out.node_ids = analysis::model_node_ids(model);
  return out;
}

}  // namespace ksn::fiber
