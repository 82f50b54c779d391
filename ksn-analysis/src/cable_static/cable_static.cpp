// Cable statics: the coupled frame-and-catenary equilibrium of one load case.
#include "ksn/analysis/cable_static.hpp"

#include <algorithm>
#include <cmath>

#include "cable_frame.hpp"
#include "ksn/analysis/csc_triplets.hpp"
#include "ksn/analysis/multi_case_solve.hpp"
#include "ksn/analysis/recovery.hpp"
#include "ksn/assembly/loads.hpp"

namespace ksn::analysis {
namespace {

using namespace cable_detail;

// Ramps the load and imposed displacements up in equal substeps and finds equilibrium of frame and
// cables at each by Newton iteration, every substep starting from the state the last one left in
// `point`. The frame's stiffness is prepared once, while the cable forces are solved again for
// each displacement tried. `point` carries the free displacements, cable states, residual norm and
// tolerance together, so its cables must be refreshed before its residual is formed. After the
// last substep the displacements go through the ordinary case recovery and the cables' end forces
// are added to the reactions.
CableStaticError analysis_error(AnalysisError e) {
  return CableStaticError{CableStaticError::Analysis{std::move(e)}};
}

CableStaticError cable_error(CableFailure f) {
  return CableStaticError{CableStaticError::Cable{f.cable, std::move(f.error)}};
}

// The iteration counts are unsigned-style limits where zero would mean no work at all: zero
// substeps, for one, would skip the load loop and hand back the start state as a result.
std::optional<CableStaticError> check_options(const CableStaticOptions& o) {
  const auto bad = [](const char* reason) { return CableStaticError{CableStaticError::BadOptions{reason}}; };
  if (o.max_iterations == 0) return bad("max_iterations must be >= 1");
  if (o.substeps == 0) return bad("substeps must be >= 1");
  if (o.max_backtracks == 0) return bad("max_backtracks must be >= 1");
  if (!std::isfinite(o.tol_rel) || !(o.tol_rel > 0.0 && o.tol_rel < 1.0)) {
    return bad("tol_rel must be finite, > 0 and < 1");
  }
  // The element Newton's tolerance is a caller's argument on the form-finding solves: a NaN one
  // would end every element solve after its first step, an under-converged state that reads as real.
  if (!std::isfinite(o.element.tol_rel) || !(o.element.tol_rel > 0.0 && o.element.tol_rel < 1.0)) {
    return bad("newton_tol_rel must be finite, > 0 and < 1");
  }
  return std::nullopt;
}

// Records keep the order of model.cables, and the anchors become positions in the node list. The
// final force rows pair cable states with model.cables by index, so this order must not change.
std::vector<CableRecord> cable_records(const model::Model& model, const model::ModelIndex& index) {
  std::vector<CableRecord> out;
  out.reserve(model.cables.size());
  for (const model::CableElement& c : model.cables) {
    out.push_back({c.id, index.nodes.at(c.n1), index.nodes.at(c.n2), c.l0, c.ea, c.w});
  }
  return out;
}

/// The free-DOF start vector of a warm start: each node's six values in its support frame,
/// free components at their equations.
std::expected<std::vector<double>, CableStaticError> warm_start_vector(const CableFrame& frame,
                                                                       std::span<const double> warm) {
  const std::size_t n_full = 6 * frame.dofs.n_nodes;
  // The vector must hold six values for each node, supported ones included: a model of 10 nodes
  // needs 60, however few of them are free.
  if (warm.size() != n_full) {
    return std::unexpected(CableStaticError{CableStaticError::WarmStartLength{warm.size(), n_full}});
  }
  if (!std::all_of(warm.begin(), warm.end(), [](double x) { return std::isfinite(x); })) {
    return std::unexpected(
        CableStaticError{CableStaticError::BadOptions{"warm-start displacement vector must be finite"}});
  }
  std::vector<double> u(frame.dofs.n_free, 0.0);
  for (std::size_t p = 0; p < frame.dofs.n_nodes; ++p) {
    double v[6];
    for (std::size_t k = 0; k < 6; ++k) {
      if (p < frame.frames.size() && frame.frames[p]) {
        const elements::Mat6& r = *frame.frames[p];
        double sum = 0.0;
        // r(j, k) is summed over its row index, so this applies the transpose and turns global
        // components into the support frame's. A node without a frame of its own keeps its values
        // as they are.
        for (std::size_t j = 0; j < 6; ++j) sum += r(j, k) * warm[6 * p + j];
        v[k] = sum;
      } else {
        v[k] = warm[6 * p + k];
      }
    }
    for (std::size_t k = 0; k < 6; ++k) {
      // Only components with an equation are kept. Values at restrained components are dropped,
      // since the solve sets those from the imposed displacements of each substep.
      if (const auto e = frame.dofs.eq[6 * p + k]) u[*e] = v[k];
    }
  }
  return u;
}

}  // namespace

// The horizontal force h is the same along the whole cable, so the tension at each end is the
// hypotenuse of h and that end's vertical force, which differs between the ends by the weight w *
// l0. With h = 30, v = 40, w = 2 and l0 = 16 the tensions are hypot(30, 40) = 50 and hypot(30, 72)
// = 78. Rows stop at the shorter of the two lists.
std::vector<CableForceRow> cable_force_rows(std::span<const model::CableElement> cables,
                                            std::span<const elements::CableElementForces> states) {
  std::vector<CableForceRow> out;
  const std::size_t count = std::min(cables.size(), states.size());
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const elements::CableElementForces& s = states[i];
    const double h = s.end_forces.h;
    const double v = s.f1.z;
    out.push_back({cables[i].id, s.f1, s.f2, h, std::hypot(h, v),
                   std::hypot(h, v + cables[i].w * cables[i].l0), s.end_forces.regime,
                   s.end_forces.taut_series, cables[i].l0});
  }
  return out;
}

std::expected<CableStaticResults, CableStaticError> solve_cable_static(
    const model::Model& model, const CableStaticOptions& options,
    std::optional<std::span<const double>> warm_start) {
  if (auto bad = check_options(options)) return std::unexpected(std::move(*bad));
  if (model.cables.empty()) return std::unexpected(CableStaticError{CableStaticError::NoCables{}});
  if (model.load_cases.size() != 1) {
    return std::unexpected(CableStaticError{CableStaticError::CaseCount{model.load_cases.size()}});
  }
  auto index = model.validate();
  if (!index) return std::unexpected(analysis_error(AnalysisError(std::move(index.error()))));
  auto dofs = assembly::DofMap::build(model, *index);
  if (!dofs) return std::unexpected(analysis_error(AnalysisError(std::move(dofs.error()))));
  // The DOF map is moved into the frame here, so everything after this reads it as frame.dofs.
  auto prepared = prepare_cable_frame(model, *index, std::move(*dofs), assembly::support_frames(model, *index));
  if (!prepared) return std::unexpected(analysis_error(std::move(prepared.error())));
  const CableFrame& frame = *prepared;
  const model::LoadCase& load_case = model.load_cases[0];
  auto loads = assembly::assemble_load_vector(load_case.loads, *index, frame.elements, frame.dofs, frame.frames);
  if (!loads) return std::unexpected(analysis_error(AnalysisError(std::move(loads.error()))));
  const std::size_t n = frame.dofs.n_free;
  const std::size_t n_full = 6 * frame.dofs.n_nodes;
  std::vector<double> f(n, 0.0);
  std::copy_n(loads->free.begin(), std::min(n, loads->free.size()), f.begin());
  // This acts on f at the full imposed values. Each substep then scales f as a whole, which keeps
  // the part from the imposed displacements in step with the applied loads.
  apply_imposed_displacements(frame.springs, frame.dofs.eq, loads->imposed, f);

  const std::vector<CableRecord> records = cable_records(model, *index);
  std::vector<solver::Triplet> triplets = csc_to_triplets(frame.k, 1.0);
  // Cable entries go after all the frame's entries, and slot_start marks the boundary. The matrix
  // built from this list needs that split, because the frame part stays fixed while the cable
  // slots are given new values during the iteration.
  const std::size_t slot_start = append_cable_slots(triplets, frame.dofs, records);
  // Checked before any cable is solved, so a component that neither frame nor cable holds is
  // reported by node id and component instead of surfacing later as a failed factorisation.
  if (auto missing = first_dof_without_stiffness(frame, records)) {
    return std::unexpected(CableStaticError{
        CableStaticError::NoStiffness{model.nodes[missing->first].id, missing->second}});
  }

  CablePoint point;
  if (warm_start) {
    auto u = warm_start_vector(frame, *warm_start);
    if (!u) return std::unexpected(std::move(u.error()));
    point.u = std::move(*u);
  } else {
    point.u.assign(n, 0.0);
  }
  // The empty list leaves imposed displacements out of this first solve. Without any, these cable
  // states serve the first substep directly; otherwise the loop solves them again at its own
  // level.
  auto initial = solve_cables(records, frame.positions, expand_solution(frame.dofs, frame.frames, point.u, {}),
                              options.element);
  if (!initial) return std::unexpected(cable_error(std::move(initial.error())));
  point.cables = std::move(*initial);

  auto tangent = SlotMatrix::build(n, triplets, slot_start);
  if (!tangent) {
    return std::unexpected(analysis_error(AnalysisError(
        assembly::AssemblyError{assembly::AssemblyError::SparseBuild{tangent.error().text}})));
  }
  std::vector<double> slots(tangent->slot_count());
  HeldLdlt factor;
  std::size_t total = 0;
  std::vector<double> f_s(n);
  ImposedList imposed_s = loads->imposed;
  for (std::size_t s = 1; s <= options.substeps; ++s) {
    // With 4 substeps the levels are 0.25, 0.5, 0.75 and 1. The last is exactly 1, because a
    // number is divided by itself, so the final state carries the full load.
    const double level = static_cast<double>(s) / static_cast<double>(options.substeps);
    for (std::size_t e = 0; e < n; ++e) f_s[e] = level * f[e];
    for (std::size_t i = 0; i < imposed_s.size(); ++i) imposed_s[i].second = level * loads->imposed[i].second;
    // Raising the imposed displacements moves cable ends although point.u is unchanged. The cable
    // states from the previous level would no longer match the geometry, so they are solved again
    // before the residual is taken.
    if (!imposed_s.empty()) {
      auto resolved = solve_cables(records, frame.positions,
                                   expand_solution(frame.dofs, frame.frames, point.u, imposed_s), options.element);
      if (!resolved) return std::unexpected(cable_error(std::move(resolved.error())));
      point.cables = std::move(*resolved);
    }
    // The load level has changed, so the norm and tolerance left from the previous substep no
    // longer apply and are formed anew for Newton's starting point.
    cable_residual(frame, f_s, cable_force_vector(records, point.cables, frame.frames, n_full),
                   options.tol_rel, point);
    // Evaluates a candidate displacement at the current level without touching `point`. A cable
    // that cannot be solved there gives nullopt rather than an error, so one bad trial does not by
    // itself end the analysis, whereas the solves outside this lambda return the cable's error.
    const auto trial = [&](const std::vector<double>& u) -> std::optional<CablePoint> {
      auto solved = solve_cables(records, frame.positions,
                                 expand_solution(frame.dofs, frame.frames, u, imposed_s), options.element);
      if (!solved) return std::nullopt;
      CablePoint p{u, std::move(*solved), {}, 0.0, 0.0};
      cable_residual(frame, f_s, cable_force_vector(records, p.cables, frame.frames, n_full), options.tol_rel, p);
      return p;
    };
    // `point` is updated in place and becomes the start of the next substep; `slots` and `factor`
    // are likewise reused across substeps.
    auto run = cable_newton(point, *tangent, slots, factor, frame, records, options.max_iterations,
                            options.max_backtracks, trial);
    if (!run) return std::unexpected(analysis_error(std::move(run.error())));
    total += run->iterations;
    if (!run->converged) {
      // The iteration count is that of the failing substep alone, not the running total, and the
      // norm and tolerance are those of the point where the iteration stopped.
      return std::unexpected(CableStaticError{CableStaticError::NotConverged{
          s, options.substeps, run->iterations, point.norm, point.tol}});
    }
  }

  SolutionBlock block = SolutionBlock::Zero(static_cast<Eigen::Index>(n), 1);
  std::copy(point.u.begin(), point.u.end(), block.data());
  // The maps are built only when the case has span loads; otherwise recovery is given empty ones.
  const SpanLoadMaps maps = find_case_with_span_loads(model.load_cases) != nullptr
                                ? SpanLoadMaps::build(model, frame.elements)
                                : SpanLoadMaps{};
  CaseResults c = recover_case(frame.dofs, frame.frames, frame.elements, model, load_case, block, 0,
                               loads->full, loads->bar_loads, loads->imposed, maps);
  const std::vector<double> pull = cable_force_vector(records, point.cables, frame.frames, n_full);
  // Recovery is handed the frame's elements but not the cable states, so the forces at the cables'
  // ends are added here. Both vectors run six components per node in the support frames, which
  // lets them be summed index by index.
  for (std::size_t i = 0; i < c.reactions.size() && i < pull.size(); ++i) c.reactions[i] += pull[i];
  const auto finite = [](const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
  };
  // Checked after the cable forces are added, so a non-finite value from either the frame recovery
  // or the cables is refused.
  if (!finite(c.u_full) || !finite(c.reactions)) {
    return std::unexpected(analysis_error(AnalysisError(
        solver::SolverError{solver::SolverError::NonFiniteSolution{"cable-static converged state"}})));
  }
  // The cable response is not linear in the load, so these results must not be scaled or added to
  // those of other cases.
  c.non_superposable = true;
  std::vector<CaseResults> cases;
  cases.push_back(std::move(c));
  return CableStaticResults{Results(std::move(cases), model.nodes, model.bars), cable_force_rows(model.cables, point.cables),
                            total};
}

}  // namespace ksn::analysis
