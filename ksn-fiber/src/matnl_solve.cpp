// The material-nonlinear frame solve: element set, fixed assembly pattern, substepped
// Newton iterations with a line search, and the converged record.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/analysis/collection_steps.hpp"
#include "ksn/fiber/matnl.hpp"
#include "ksn/fiber/strain_limits.hpp"
#include "ksn/solver/csc_matrix.hpp"
#include "ksn/solver/sparse_ldlt.hpp"
#include "ksn/util/interrupt.hpp"
#include "matnl_frame.hpp"
#include "matnl_refusals.hpp"

namespace ksn::fiber {

namespace {

using E = MaterialNlError;
using Clock = std::chrono::steady_clock;
using detail::Frame;
using detail::Member;
using detail::Residual;
using detail::States;
using detail::residual_and_tolerance;

std::unexpected<MaterialNlError> analysis_failure(analysis::AnalysisError e) {
  return std::unexpected(E{E::Analysis{std::move(e)}});
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A pivot at most this share of its diagonal entry is taken for a zero one (rounding leaves
// about 1e-16 of it).
constexpr double kSingularPivot = 1e-12;

// How many steps an iteration tries: the exact tangent's, then regularised ones, each with mu
// ten times the last, from a thousandth of the relative residual (at least kMinRegularisation).
constexpr int kRegularisations = 16;
constexpr double kMinRegularisation = 1e-15;

// The share by which a move's work must exceed the most the sections dissipate on it to prove
// a load beyond collapse.
constexpr double kCollapseMargin = 1e-9;

// The least share of the Newton step a line search's farthest falling point must reach to be
// taken when its trials run out. Shorter, the slope jumps (a fibre's stress drops as it
// crushes) within rounding of the start, and the iterations would repeat the same point.
constexpr double kLeastProgress = 1e-6;

// How many halvings of what is left of a substep, after a failing step and on the approach
// that follows it, come before a failure is refused.
constexpr int kStepCuts = 4;

// How close to the edge of the reachable element deformations a line search closes in before
// it takes its farthest reachable point: the edge itself (a section at its capacity) is no
// better a point, and halving the gap down to rounding costs some thirty state determinations.
constexpr double kReachShare = 1e-3;

// Where a law softens near the state (or near the farthest reachable trial state, for the
// second share), a step the element deformations' reach cuts below this
// share of the Newton step ends the iterations (the step is cut), and one cut above it is
// taken within this share of the reachable edge instead of kReachShare: such a step runs into
// a section past its peak, which no shorter step of the same iterations gets over, and each
// unreachable trial runs an element's state determination out to its iteration cap. A load
// step that fails so is taken again in halves from its last converged state, as any failing
// step where a law softens, so a load below the limit still gets its shorter steps.
constexpr double kStuckShare = 1.0 / 64.0;
constexpr double kSoftReachShare = 1.0 / 8.0;

// The share of a softening limit from which a fibre of a state where the iterations stop is
// named as nearing it.
constexpr double kNearSoftening = 0.9;

// Iterations that have not halved the relative residual since the one this many before end a
// step where a law softens: a converging Newton iteration does so at every step or two.
constexpr std::size_t kStallIterations = 4;

// How a line search ended: a point accepted, none acceptable, no move left (the step is below
// rounding), or a point accepted whose move proves the load beyond collapse.
enum class Search { Accepted, Rejected, Stalled, Collapse };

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
    m.length = el.frame.length;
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
  auto pattern = detail::build_pattern(frame);
  if (!pattern) return std::unexpected(pattern.error());
  for (std::size_t i = 0; i < frame.n_full; ++i) {
    if (dofs->eq[i] && !attached[i / 6]) return std::unexpected(E{E::FreeNode{model.nodes[i / 6].id, i % 6}});
  }

  // The elastic reference must be regular: singular, the model is a mechanism.
  std::copy(pattern->elastic.begin(), pattern->elastic.end(), pattern->matrix.values_mut().begin());
  auto symbolic = solver::LdltSymbolic::analyze(pattern->matrix);
  if (!symbolic) return analysis_failure(symbolic.error());
  auto factor = solver::LdltFactor::factorize(*symbolic, pattern->matrix);
  if (!factor) return analysis_failure(factor.error());

  std::vector<double> u(frame.n_free, 0.0);
  std::vector<double> u_full = frame.scatter(u, *dofs);
  States committed(frame.members.size());
  auto initial = frame.evaluate(u_full, committed);
  if (!initial) return std::unexpected(initial.error());
  States current = std::move(*initial);

  // Whether the factor of the exact tangent gives a step to trust: every pivot positive and
  // above a rounding-level share of its diagonal entry. A tangent that yielding has made
  // singular (a hinge at a vertex of its section's capacity, free along its plastic flow) has
  // pivots at the level of rounding there, and its step would run off along the free mode.
  const auto sound_pivots = [&](bool exact) {
    const std::vector<double> d = factor->diagonal();
    const auto perm = symbolic->permutation();
    for (std::size_t j = 0; j < d.size(); ++j) {
      const double kjj = pattern->tangent[pattern->diagonal[perm[j]]];
      if (!(d[j] > 0.0) || (exact && !(d[j] > kSingularPivot * kjj))) return false;
    }
    return true;
  };

  MaterialNlResults out;
  // The fibre of a state where a law softens: past its admissible strain in the first fibre bar
  // holding one, else on a falling branch in the first fibre bar holding one.
  const auto softened = [&](const States& states, double near) -> std::optional<E::NotConverged::Softened> {
    std::optional<E::NotConverged::Softened> falling;
    for (std::size_t i = 0; i < frame.members.size(); ++i) {
      const Member& m = frame.members[i];
      if (!m.fiber) continue;
      const auto f = m.fiber->softened_fiber(*states[i], near);
      if (!f) continue;
      const E::NotConverged::Softened found{
          m.bar, f->station, m.fiber->stations()[f->station].xi, f->fiber, f->strain, f->limit, f->past};
      if (f->past) return found;
      if (!falling) falling = found;
    }
    return falling;
  };

  // The fibre of a converged state nearest its law's limits, over every fibre bar: of fibres
  // within rounding of one another, the first.
  const auto nearest_limit = [&](const States& states) -> std::optional<E::NotConverged::Softened> {
    std::optional<E::NotConverged::Softened> nearest;
    for (std::size_t i = 0; i < frame.members.size(); ++i) {
      const Member& m = frame.members[i];
      if (!m.fiber) continue;
      const auto f = m.fiber->nearest_limit(*states[i]);
      if (!f || (nearest && !(f->strain / *f->limit > (nearest->strain / *nearest->limit) * (1.0 + 1e-9)))) continue;
      nearest = E::NotConverged::Softened{
          m.bar, f->station, m.fiber->stations()[f->station].xi, f->fiber, f->strain, f->limit, false, true};
    }
    return nearest;
  };

  // A state the iterations passed through, as far as the collapse proof reads it.
  struct Iterate {
    std::vector<double> u, u_full;
    detail::StationPlanes planes;
  };

  // The last converged state, which a failing load step is taken again from.
  struct Converged {
    std::vector<double> u, u_full;
    States current, committed;
  };

  // The Newton iterations at the load level `ratio` (a share of the load case) from the current
  // state `entry`, within substep `k`: none when they converge, else why they did not. Once a
  // trial state has shown a softening fibre they also end when kStallIterations of them have
  // not halved the relative residual, since the step will be cut or the softening named;
  // without softening they run on, for a move along a mechanism to prove the load beyond
  // collapse.
  const auto iterate = [&](double ratio, std::size_t k, const Converged& entry) -> std::optional<E::NotConverged> {
    std::vector<double> load(loads->free.size());
    for (std::size_t i = 0; i < load.size(); ++i) load[i] = ratio * loads->free[i];
    Residual res = residual_and_tolerance(load, frame.internal_forces(current, u_full), *dofs, options);
    out.residual_trace.push_back(res.norm);
    const auto [entry_residual, entry_tolerance] = res.worst();
    std::size_t it = 0;
    bool beyond_collapse = false;
    bool tangent_lost = false;
    // The first softening fibre a trial state of these iterations showed.
    std::optional<E::NotConverged::Softened> soft;
    std::vector<double> relative{res.relative()};
    // The step's entry and the iterates since, which a move that proves collapse may start from.
    std::vector<Iterate> path{{entry.u, entry.u_full, detail::station_planes(entry.current)}};
    const auto not_converged = [&] {
      return E::NotConverged{out.residual_trace, k, options.substeps, it, entry_residual, entry_tolerance,
                             beyond_collapse, tangent_lost, soft};
    };
    while (!(it == 0 ? res.converged_at_entry() : res.converged())) {
      poll_interrupt();
      if (it >= options.max_iterations) return not_converged();
      if (soft && it >= kStallIterations && !(relative[it] <= 0.5 * relative[it - kStallIterations])) {
        return not_converged();
      }
      NewtonIterationTimes t;
      t.substep = k;
      auto t0 = Clock::now();
      detail::assemble(*pattern, frame, current);
      t.assembly = seconds_since(t0);
      ++it;
      ++out.iterations;

      // Whether the move to `u_t` proves the load beyond the frame's collapse load: the load does
      // more work on it than the fibre sections, held within their plastic capacity, can
      // dissipate on the stations' deformations along it (the kinematic theorem of plastic
      // collapse; a margin well above rounding keeps the proof certain). The theorem holds for
      // any move, so the move from every iterate of these iterations is tried, the step's entry
      // first: each step mixes the mechanism with an elastic share its work does not outweigh,
      // and the move from the entry carries the elastic response to the whole load, which the
      // mechanism's run must outgrow a thousandfold to prove a load 0.1 % above collapse. The
      // move between two states on the mechanism leaves out what their stresses share.
      const auto proves_collapse = [&](const std::vector<double>& u_t, const std::vector<double>& u_t_full,
                                       const States& states) {
        const detail::StationPlanes planes = detail::station_planes(states);
        const auto outweighs = [&](const Iterate& from) {
          double work = 0.0;
          for (std::size_t i = 0; i < from.u.size(); ++i) work += load[i] * (u_t[i] - from.u[i]);
          if (!(work > 0.0)) return false;
          std::vector<double> du_full(u_t_full.size());
          for (std::size_t i = 0; i < du_full.size(); ++i) du_full[i] = u_t_full[i] - from.u_full[i];
          // A bound past the work already fails the test, whatever the members left would add.
          return work > (1.0 + kCollapseMargin) * frame.plastic_work_bound(du_full, from.planes, planes, work);
        };
        return std::any_of(path.begin(), path.end(), outweighs);
      };

      // The step along `du`: while no fibre is on a softening branch of its law (cracked or
      // crushed concrete) the total potential energy is convex along the line, so its minimum
      // lies where its slope, -du·r(u + α·du), changes sign; past one, the same sign change is
      // sought, a stationary point rather than a proven minimum. A point is taken once the
      // slope is a tenth of its start; while the energy still falls steeply at the full step
      // the step is doubled, and once the sign change is bracketed it is closed in on (regula
      // falsi, Illinois). When the trials run out, the farthest point where the energy still
      // falls is taken, unless it is too close to the start to make progress. A fibre at the corner of its law makes the residual's norm rise along a
      // sound Newton step, so that norm would refuse it; the energy does not. Past the collapse
      // load the energy falls without end along the mechanism, and the doubled steps show it.
      struct Point {
        std::vector<double> u, u_full;
        States states;
        Residual res;
      };
      const auto take = [&](Point&& p) {
        beyond_collapse = !p.res.converged() && proves_collapse(p.u, p.u_full, p.states);
        u = std::move(p.u);
        u_full = std::move(p.u_full);
        current = std::move(p.states);
        committed = current;
        res = std::move(p.res);
        out.residual_trace.push_back(res.norm);
        return beyond_collapse ? Search::Collapse : Search::Accepted;
      };
      // Whether a law softens in a trial state of these iterations or nears it in the current
      // state, sought once an iteration and only when a step runs out of reach.
      std::optional<bool> near;
      const auto softening_near = [&] {
        if (!near) near = soft || softened(current, kNearSoftening).has_value();
        return *near;
      };
      const auto search = [&](const std::vector<double>& du) {
        double g0 = 0.0;
        for (std::size_t i = 0; i < du.size(); ++i) g0 += du[i] * res.r[i];
        if (!(g0 > 0.0) || !std::isfinite(g0)) return Search::Rejected;
        double lo = 0.0, g_lo = g0, hi = 1.0, g_hi = 0.0;
        bool bracketed = false;
        bool extending = true;  // no point beyond lo has been refused yet
        int kept_side = 0;
        double alpha = 1.0;
        std::optional<Point> farthest;  // the point at lo, once lo > 0
        for (std::size_t trial = 0; trial < options.max_backtracks; ++trial) {
          poll_interrupt();
          Point p{std::vector<double>(u.size()), {}, {}, {}};
          for (std::size_t i = 0; i < u.size(); ++i) p.u[i] = u[i] + alpha * du[i];
          // A step too short to move any displacement changes nothing, nor can any shorter one.
          if (p.u == u) return farthest ? take(std::move(*farthest)) : Search::Stalled;
          p.u_full = frame.scatter(p.u, *dofs);
          const auto t1 = Clock::now();
          ++t.trials;
          auto states = frame.evaluate(p.u_full, committed);
          t.state_determination += seconds_since(t1);
          if (!states) {
            // Unreachable element deformations: shorten the step, unless the farthest
            // reachable point found lies within kReachShare of this one (kSoftReachShare past
            // a peak), or none lies beyond kStuckShare past a peak.
            const bool past_peak_ahead =
                farthest && (softening_near() || softened(farthest->states, kNearSoftening).has_value());
            if (farthest && alpha - lo <= (past_peak_ahead ? kSoftReachShare : kReachShare) * lo) {
              return lo < kLeastProgress ? Search::Stalled : take(std::move(*farthest));
            }
            if (!farthest && alpha <= kStuckShare && softening_near()) return Search::Stalled;
            hi = alpha;
            bracketed = false;
            extending = false;
            alpha = (lo + alpha) / 2.0;
            continue;
          }
          p.states = std::move(*states);
          if (!soft) soft = softened(p.states, 1.0);
          p.res = residual_and_tolerance(load, frame.internal_forces(p.states, p.u_full), *dofs, options);
          double g = 0.0;
          for (std::size_t i = 0; i < du.size(); ++i) g += du[i] * p.res.r[i];
          if (p.res.converged() || (std::isfinite(g) && std::abs(g) <= 0.1 * g0)) return take(std::move(p));
          if (g > 0.0) {
            lo = alpha;
            g_lo = g;
            if (kept_side == 1) g_hi /= 2.0;
            kept_side = 1;
            farthest = std::move(p);
            if (extending && alpha >= 1.0) {
              alpha *= 2.0;
              continue;
            }
          } else {
            hi = alpha;
            g_hi = std::isfinite(g) ? g : -g0;
            bracketed = std::isfinite(g);
            extending = false;
            if (kept_side == -1) g_lo /= 2.0;
            kept_side = -1;
          }
          alpha = bracketed ? lo + (hi - lo) * g_lo / (g_lo - g_hi) : (lo + hi) / 2.0;
        }
        if (farthest && lo < kLeastProgress) return Search::Stalled;
        return farthest ? take(std::move(*farthest)) : Search::Rejected;
      };

      // The exact tangent first. When its factor is not to be trusted, or its step finds no
      // acceptable point, the step solves (K + mu·K0)·du = r instead, K0 the elastic reference
      // (every fibre at its law's initial stiffness): positive definite, it bounds the step
      // along a free mode by the elastic response to the residual. mu starts at a thousandth
      // of the relative residual, so that it fades as the iteration converges, and grows
      // tenfold while the step is still refused.
      // A fibre element whose own tangent is singular gives a basic stiffness nearly zero along
      // its free modes, which the pivots need not show: its tangent is regularised at once.
      const bool singular_member =
          std::any_of(current.begin(), current.end(), [](const auto& s) { return s && s->singular; });
      double mu = singular_member ? std::max(1e-3 * res.relative(), kMinRegularisation) : 0.0;
      tangent_lost = singular_member;
      Search outcome = Search::Rejected;
      for (int attempt = 0; attempt < kRegularisations && outcome == Search::Rejected; ++attempt) {
        t0 = Clock::now();
        detail::regularise(*pattern, mu);
        const bool factored =
            factor->refactorize(*symbolic, pattern->matrix).has_value() && sound_pivots(mu == 0.0);
        if (mu == 0.0 && !factored) tangent_lost = true;
        t.refactorisation += seconds_since(t0);
        if (factored) {
          t0 = Clock::now();
          std::vector<double> du = res.r;
          factor->solve(du.data(), du.size(), 1);
          t.solve += seconds_since(t0);
          outcome = search(du);
        }
        mu = mu == 0.0 ? std::max(1e-3 * res.relative(), kMinRegularisation) : 10.0 * mu;
      }
      profile.iterations.push_back(t);
      if (outcome != Search::Accepted) return not_converged();
      path.push_back({u, u_full, detail::station_planes(current)});
      relative.push_back(res.relative());
    }
    return std::nullopt;
  };

  // The laws hold their stress past their admissible strains; a converged state that strains a
  // fibre there has crushed or ruptured it, and is no answer.
  const auto crushed = [&](std::size_t k) -> std::optional<MaterialNlError> {
    FurthestBeyondLimits<std::pair<std::size_t, FiberElement::StrainExcess>> furthest;
    for (std::size_t i = 0; i < frame.members.size(); ++i) {
      if (!frame.members[i].fiber) continue;
      if (const auto excess = frame.members[i].fiber->strain_beyond_limits(*current[i])) {
        furthest.offer({{i, *excess}, excess->strain, excess->limit});
      }
    }
    const auto& worst = furthest.worst();
    if (!worst) return std::nullopt;
    const Member& m = frame.members[worst->where.first];
    const FiberElement::StrainExcess& e = worst->where.second;
    return E{E::StrainLimit{m.bar, e.station, m.fiber->stations()[e.station].xi, e.fiber, e.strain, e.limit, k,
                            options.substeps}};
  };

  // A load step whose iterations fail where a law softens (a fibre's stress drops as it crushes,
  // the energy along a step is no longer convex, and the iterations settle nowhere) is taken
  // again from the last converged state in halves, at most kStepCuts times within a substep;
  // after a cut step converges, the next goes half the way left to the substep's end while
  // cuts remain, then all of it. The substep's end is thus tried again from the nearest
  // converged state the cuts reach, the one the last try of halving and doubling back started
  // from, without the failing tries of it from the states in between. A step that
  // fails with no softening fibre in sight is refused at once: its energy is convex along
  // every step, so the iterations fail only where no equilibrium lies within their reach, and
  // a shorter step would only lead up to the same load. So is a step that fails as the
  // shortest, or whose move proves the load beyond collapse.
  double level = 0.0;
  for (std::size_t k = 1; k <= options.substeps; ++k) {
    const double target = static_cast<double>(k) / static_cast<double>(options.substeps);
    double step = target - level;
    int cuts = 0;
    while (level < target) {
      const double ratio = step >= target - level ? target : level + step;
      // The step's entry, also the start of the whole move its collapse proof tries.
      Converged entry{u, u_full, current, committed};
      const std::size_t trace_before = out.residual_trace.size();
      auto failed = iterate(ratio, k, entry);
      if (!failed) {
        level = ratio;
        if (auto e = crushed(k)) return std::unexpected(std::move(*e));
        if (cuts > 0 && cuts < kStepCuts) {
          step = (target - level) / 2.0;
          ++cuts;
        } else if (cuts > 0) {
          step = target - level;
        }
        continue;
      }
      // A fibre the trial states never strained past its law's softening, since no state there
      // could be determined, shows in the last state as near its limit.
      if (!failed->softened) failed->softened = softened(current, kNearSoftening);
      if (failed->beyond_collapse || cuts == kStepCuts || !failed->softened) {
        // The trial states are iterates, whose strains rounding moves and whose fibre, of two
        // strained alike, rounding picks: the fibre is named in the last converged state.
        if (failed->softened) {
          if (auto named = nearest_limit(entry.current)) failed->softened = named;
        }
        return std::unexpected(E{std::move(*failed)});
      }
      u = std::move(entry.u);
      u_full = std::move(entry.u_full);
      current = std::move(entry.current);
      committed = std::move(entry.committed);
      out.residual_trace.resize(trace_before);
      step = (ratio - level) / 2.0;
      ++cuts;
    }
  }

  // The converged record.
  detail::regularise(*pattern, 0.0);
  profile.last_tangent = pattern->matrix;
  out.displacements = u_full;
  const std::vector<double> internal = frame.internal_forces(current, u_full).full;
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
