// The coupled cable-and-frame increment about an accumulated staged state.
#include "ksn/analysis/cable_increment.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <variant>

#include "../cable_static/cable_frame.hpp"
#include "ksn/analysis/csc_triplets.hpp"
#include "ksn/analysis/multi_case_solve.hpp"
#include "ksn/analysis/recovery.hpp"
#include "ksn/assembly/loads.hpp"

namespace ksn::analysis {
namespace {

using namespace cable_detail;

AnalysisError coupled_cable(CableFailure f) {
  return AnalysisError(AnalysisError::CoupledCable{f.cable, std::move(f.error)});
}

AnalysisError non_finite(const char* label) {
  return AnalysisError(solver::SolverError{solver::SolverError::NonFiniteSolution{label}});
}

// Rejects both NaN and the infinities; an empty vector passes.
bool all_finite(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// One entry list yields two cable sets. The "before" set keeps the entries that were already
// active, at l0_before; the "after" set takes every entry at l0_after. With three entries of which
// one was inactive, before holds two records and after three, so the new cable's whole pull counts
// as change.
std::vector<CableRecord> records_of(std::span<const CableIncrementEntry> entries, bool before) {
  std::vector<CableRecord> out;
  for (const CableIncrementEntry& e : entries) {
    if (before && !e.was_active) continue;
    out.push_back({e.cable, e.node1, e.node2, before ? e.l0_before : e.l0_after, e.ea, e.w});
  }
  return out;
}

/// The accumulated displacement plus a full-layout increment.
std::vector<double> plus(std::span<const double> u_acc, const std::vector<double>& du) {
  // A longer accumulated vector is accepted and its tail ignored; a shorter one would be read past
  // its end in the loop below.
  if (u_acc.size() < du.size()) throw std::logic_error("accumulated displacement shorter than the layout");
  std::vector<double> x(du.size());
  for (std::size_t i = 0; i < du.size(); ++i) x[i] = u_acc[i] + du[i];
  return x;
}

// The length comes from a and b is read unchecked, so b must be at least as long. The callers pass
// two vectors of n_full entries.
std::vector<double> difference(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> d(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) d[i] = a[i] - b[i];
  return d;
}

/// No free DOF and no load: the cables' change of pull goes straight into the supports.
std::expected<CaseResults, AnalysisError> fully_blocked(const model::Model& model,
                                                        const assembly::SupportFrames& frames,
                                                        std::span<const double> u_acc,
                                                        std::span<const CableIncrementEntry> entries,
                                                        const CableSolverOptions& options) {
  const std::size_t n_full = 6 * model.nodes.size();
  const std::vector<model::Vec3> positions = model_node_positions(model.nodes);
  const std::vector<double> zero(n_full, 0.0);
  // Adding zeros yields an owned copy of the first n_full accumulated entries, with the length
  // check of plus.
  const std::vector<double> x = plus(u_acc, zero);
  const std::vector<CableRecord> after = records_of(entries, false);
  auto solved_after = solve_cables(after, positions, x, options);
  if (!solved_after) return std::unexpected(coupled_cable(std::move(solved_after.error())));
  const std::vector<CableRecord> before = records_of(entries, true);
  // Both sets are solved at the same x because no node can move, so the difference comes only from
  // changed lengths and newly active cables.
  auto solved_before = solve_cables(before, positions, x, options);
  if (!solved_before) return std::unexpected(coupled_cable(std::move(solved_before.error())));
  CaseResults out;
  out.u_full = zero;
  // If a component of the cables' vector is 100 before and 130 after, the support reaction changes
  // by 30.
  out.reactions = difference(cable_force_vector(after, *solved_after, frames, n_full),
                             cable_force_vector(before, *solved_before, frames, n_full));
  out.case_id = kSynthesizedCaseId;
  out.non_superposable = true;
  if (!all_finite(out.reactions)) return std::unexpected(non_finite("cable-increment fully-blocked state"));
  return out;
}

}  // namespace

std::expected<CaseResults, AnalysisError> solve_cable_increment(
    const model::Model& working_model, std::span<const model::Load> loads,
    std::span<const double> u_acc, std::span<const CableIncrementEntry> entries,
    const CableSolverOptions& element_options) {
  const model::Model& model = working_model;
  auto index = model.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  const model::LoadCase load_case{-1, std::nullopt, {loads.begin(), loads.end()}};
  if (auto valid = model::validate_load_case(model, *index, load_case); !valid) {
    return std::unexpected(AnalysisError(std::move(valid.error())));
  }
  // Built ahead of the numbering because the fully blocked branch needs the frames even when no
  // DofMap exists.
  assembly::SupportFrames frames = assembly::support_frames(model, *index);
  auto dofs = assembly::DofMap::build(model, *index);
  if (!dofs) {
    // Only the load-free case has a shortcut here; with loads present, a model without free DOFs
    // still returns the assembly error.
    if (std::holds_alternative<assembly::AssemblyError::NoFreeDofs>(dofs.error().value) && loads.empty()) {
      return fully_blocked(model, frames, u_acc, entries, element_options);
    }
    return std::unexpected(AnalysisError(std::move(dofs.error())));
  }
  // The numbering and the support frames are moved from here, so everything below must read them
  // through frame.
  auto prepared = prepare_cable_frame(model, *index, std::move(*dofs), std::move(frames));
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  const CableFrame& frame = *prepared;
  auto case_loads = assembly::assemble_load_vector(load_case.loads, *index, frame.elements, frame.dofs, frame.frames);
  if (!case_loads) return std::unexpected(AnalysisError(std::move(case_loads.error())));
  const std::size_t n = frame.dofs.n_free;
  const std::size_t n_full = 6 * frame.dofs.n_nodes;
  std::vector<double> f(n, 0.0);
  std::copy_n(case_loads->free.begin(), std::min(n, case_loads->free.size()), f.begin());
  apply_imposed_displacements(frame.springs, frame.dofs.eq, case_loads->imposed, f);

  const std::vector<CableRecord> after = records_of(entries, false);
  // Checked against the "after" set, so a cable activated by this increment counts as a stiffness
  // source. An equation without any source would give the tangent an empty row, which cannot be
  // factorised.
  if (auto missing = first_dof_without_stiffness(frame, after)) {
    return std::unexpected(AnalysisError(AnalysisError::CableEventRejected{
        CableEventError{CableEventError::NoStiffness{model.nodes[missing->first].id, missing->second}}}));
  }
  // The frame entries must come first and the cable slots last: slot_start is the boundary that
  // SlotMatrix::build is given, and only the entries behind it change between iterations.
  std::vector<solver::Triplet> triplets = csc_to_triplets(frame.k, 1.0);
  const std::size_t slot_start = append_cable_slots(triplets, frame.dofs, after);

  const std::vector<CableRecord> before = records_of(entries, true);
  const std::vector<double> x_acc = plus(u_acc, std::vector<double>(n_full, 0.0));
  auto solved_before = solve_cables(before, frame.positions, x_acc, element_options);
  if (!solved_before) return std::unexpected(coupled_cable(std::move(solved_before.error())));
  // The pull at the accumulated state is computed once and stays fixed; every residual below
  // measures the cables' change from it.
  const std::vector<double> c_before = cable_force_vector(before, *solved_before, frame.frames, n_full);

  // The frame responds to the increment alone, but a cable is nonlinear and has to be evaluated at
  // the total displacement, accumulated plus increment.
  const auto geometry = [&](const std::vector<double>& du) {
    return plus(u_acc, expand_solution(frame.dofs, frame.frames, du, case_loads->imposed));
  };
  // With a pull component of 100 before and 112 at the trial point, d is 12, and equilibrium asks
  // for K du = f − 12 in that equation.
  const auto residual = [&](CablePoint& p) {
    cable_residual(frame, f, difference(cable_force_vector(after, p.cables, frame.frames, n_full), c_before),
                   kCableIncrementTolRel, p);
  };
  CablePoint point;
  point.u.assign(n, 0.0);
  // A cable that fails at the starting point ends the call with its id, whereas a failure inside
  // trial only rejects that step length.
  auto start = solve_cables(after, frame.positions, geometry(point.u), element_options);
  if (!start) return std::unexpected(coupled_cable(std::move(start.error())));
  point.cables = std::move(*start);
  // Sets norm and tol, which cable_newton compares before its first iteration. If the start
  // already meets its tolerance, nothing is factorised.
  residual(point);

  auto tangent = SlotMatrix::build(n, triplets, slot_start);
  if (!tangent) {
    return std::unexpected(AnalysisError(
        assembly::AssemblyError{assembly::AssemblyError::SparseBuild{tangent.error().text}}));
  }
  std::vector<double> slots(tangent->slot_count());
  HeldLdlt factor;
  // An absent result makes the line search halve the step, so a step too long for some cable does
  // not abort the solve.
  const auto trial = [&](const std::vector<double>& du) -> std::optional<CablePoint> {
    auto solved = solve_cables(after, frame.positions, geometry(du), element_options);
    if (!solved) return std::nullopt;
    // The empty residual and the zeros are placeholders that residual(p) overwrites along with the
    // scale.
    CablePoint p{du, std::move(*solved), {}, 0.0, 0.0};
    residual(p);
    return p;
  };
  auto run = cable_newton(point, *tangent, slots, factor, frame, after, kCableIncrementMaxIterations,
                          kCableIncrementMaxBacktracks, trial);
  if (!run) return std::unexpected(std::move(run.error()));
  if (!run->converged) {
    // The Newton loop updates point in place, so the reported norm and tolerance belong to the
    // last accepted point.
    return std::unexpected(AnalysisError(AnalysisError::CoupledNotConverged{run->iterations, point.norm, point.tol}));
  }

  SolutionBlock block = SolutionBlock::Zero(static_cast<Eigen::Index>(n), 1);
  std::copy(point.u.begin(), point.u.end(), block.data());
  const std::span<const model::LoadCase> one(&load_case, 1);
  const SpanLoadMaps maps = find_case_with_span_loads(one) != nullptr ? SpanLoadMaps::build(model, frame.elements)
                                                                     : SpanLoadMaps{};
  CaseResults c = recover_case(frame.dofs, frame.frames, frame.elements, model, load_case, block, 0,
                               case_loads->full, case_loads->bar_loads, case_loads->imposed, maps);
  const std::vector<double> d = difference(cable_force_vector(after, point.cables, frame.frames, n_full), c_before);
  // recover_case receives the bar elements and the loads but no cable records, so the cables'
  // change of pull is added to its reactions here.
  for (std::size_t i = 0; i < c.reactions.size() && i < d.size(); ++i) c.reactions[i] += d[i];
  c.non_superposable = true;
  // Checked after the cable contribution is added, so that a non-finite cable force is caught as
  // well.
  if (!all_finite(c.u_full) || !all_finite(c.reactions)) {
    return std::unexpected(non_finite("cable-increment converged state"));
  }
  return c;
}

}  // namespace ksn::analysis
