// Second-order (P-Delta) fixed point of one load case on a fixed tangent pattern.
#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "ksn/analysis/csc_triplets.hpp"
#include "ksn/analysis/dense_ops.hpp"
#include "ksn/analysis/multi_case_solve.hpp"
#include "ksn/analysis/recovery.hpp"
#include "ksn/analysis/second_order.hpp"
#include "ksn/analysis/single_case.hpp"
#include "ksn/assembly/geometric.hpp"
#include "ksn/elements/bar_stiffness.hpp"
#include "ksn/elements/element_matrices.hpp"
#include "refusals.hpp"

namespace ksn::analysis {
namespace {

using second_order_detail::analysis_error;

// Solves one load case by repeated linear solves in which the axial forces change the stiffness.
// Refusals come first, then a linear solution gives the starting axial forces. Each pass fills the
// tangent with KG of the latest forces, factorizes, solves for u and derives new forces from it,
// until both the displacement change and the residual are within tolerance. The KG assembled at
// the end of one pass serves its residual and then the tangent of the next. The converged u and
// forces go through recovery, where geometric end forces are added.
constexpr double kSmallestNormal = std::numeric_limits<double>::min();

SecondOrderError unrepresentable(const char* feature, const char* lifted_by) {
  return SecondOrderError{SecondOrderError::Unrepresentable{feature, lifted_by}};
}

/// The feature refusals in their order, the case range and the settlement check.
std::optional<SecondOrderError> refusals(const model::Model& model, std::size_t case_pos) {
  if (auto e = second_order_detail::refuse_cables(
          model, "the second-order (P-Delta) machinery",
          "a cable-aware geometric tangent on a converged solve_cable_static state")) {
    return e;
  }
  const auto& supports = model.supports;
  if (std::any_of(supports.begin(), supports.end(),
                  [](const model::Support& s) { return std::holds_alternative<model::Unilateral>(s.kind); })) {
    return unrepresentable("DECOL unilateral (compression-only) supports",
                           "a dedicated active-set x geometric-stiffness driver (the "
                           "solve_static_uplift interplay is not represented in K_T)");
  }
  const auto& bars = model.bars;
  if (std::any_of(bars.begin(), bars.end(), [](const model::Bar& b) {
        return b.releases.ry_or || b.releases.rz_or || b.releases.ry_ex || b.releases.rz_ex;
      })) {
    return unrepresentable("ART end releases on a bar",
                           "a geometric stiffness consistent with the ART static condensation (the "
                           "bare beam-column KG would couple a released rotation the elastic "
                           "element condensed out)");
  }
  if (std::any_of(bars.begin(), bars.end(),
                  [](const model::Bar& b) { return b.ecc_or.has_value() || b.ecc_ex.has_value(); })) {
    return unrepresentable("EXC eccentric (rigid-link) bars",
                           "applying the T_exc congruence to the geometric per-bar scatter (the "
                           "elastic matrix went through it, KG does not)");
  }
  // Must stand before the load case is indexed below.
  if (case_pos >= model.load_cases.size()) {
    return SecondOrderError{
        SecondOrderError::CaseOutOfRange{"solved", case_pos, model.load_cases.size()}};
  }
  const auto& loads = model.load_cases[case_pos].loads;
  // Only the solved case is searched, so a settlement in another case does not stop this one.
  if (std::any_of(loads.begin(), loads.end(),
                  [](const model::Load& l) { return std::holds_alternative<model::SupportDisp>(l); })) {
    return unrepresentable("imposed support displacements in the solved case",
                           "the geometric K_fp.u_p fold (the elastic fold exists; without the "
                           "geometric one a settlement would be inconsistently split)");
  }
  return std::nullopt;
}

SecondOrderError non_finite(const char* context) {
  return analysis_error(AnalysisError(solver::SolverError{solver::SolverError::NonFiniteSolution{context}}));
}

std::expected<solver::CscMatrix, SecondOrderError> geometric(const PreparedSystem& sys,
                                                             std::span<const double> n) {
  auto kg = assembly::assemble_geometric_stiffness(sys.elements, sys.dof_map, n, sys.frames);
  if (!kg) return std::unexpected(analysis_error(AnalysisError(std::move(kg.error()))));
  return std::move(*kg);
}

/// Recovery at u, then the geometric end forces of every loaded bar in its end forces and
/// the reactions.
std::expected<SecondOrderResults, SecondOrderError> finish(
    const PreparedSystem& sys, const model::Model& model, const model::LoadCase& load_case,
    SingleCaseSolution solution, std::span<const double> n, std::vector<SecondOrderTracePair> trace) {
  // Recovery has to come first, because the geometric end forces are computed from the bar
  // displacements it leaves in the state.
  auto recovered = recover_single_case(sys, model, load_case, std::move(solution));
  if (!recovered) return std::unexpected(analysis_error(std::move(recovered.error())));
  CaseResults& c = *recovered;
  add_geometric_end_forces(sys, n, c);
  // The correction was added after recovery, so the sums are tested again here.
  if (!std::all_of(c.reactions.begin(), c.reactions.end(), [](double x) { return std::isfinite(x); })) {
    return std::unexpected(non_finite("second-order corrected reactions"));
  }
  // The stiffness depends on the axial forces of this very load, so results of separate cases do
  // not add up to that of the combined load.
  c.non_superposable = true;
  std::vector<CaseResults> cases;
  cases.push_back(std::move(c));
  // Taken before the trace is moved; the linear shortcut passes an empty trace and so reports zero
  // iterations.
  const std::size_t iterations = trace.size();
  return SecondOrderResults{Results(std::move(cases), model.nodes, model.bars), std::move(trace), iterations};
}

}  // namespace

// Largest change over the largest displacement: u of 2 and -4 after 2 and -3 gives 1 / 4 = 0.25.
// std::max would pass over a NaN difference, so the solver tests the iterate for finite values
// before calling this.
double relative_change(std::span<const double> u, std::span<const double> u_prev) {
  double change = 0.0;
  for (std::size_t i = 0; i < u.size() && i < u_prev.size(); ++i) change = std::max(change, std::fabs(u[i] - u_prev[i]));
  // The smallest normal double keeps two all-zero vectors at 0 instead of 0 / 0.
  return change / std::max(max_abs(u), kSmallestNormal);
}

double relative_residual(std::span<const double> f, std::span<const double> ku, std::span<const double> kgu) {
  double res = 0.0;
  for (std::size_t i = 0; i < f.size() && i < ku.size() && i < kgu.size(); ++i) {
    res = std::max(res, std::fabs(f[i] - ku[i] + kgu[i]));
  }
  return res / std::max({max_abs(f), max_abs(ku), max_abs(kgu), kSmallestNormal});
}

std::expected<SecondOrderResults, SecondOrderError> solve_second_order(
    const model::Model& model, std::size_t case_pos, const SecondOrderOptions& options) {
  if (auto bad = check_second_order_options(options)) return std::unexpected(std::move(*bad));
  if (auto refused = refusals(model, case_pos)) return std::unexpected(std::move(*refused));
  auto prepared = second_order_detail::prepare(model);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  const PreparedSystem& sys = *prepared;
  const model::LoadCase& load_case = model.load_cases[case_pos];
  auto linear = solve_single_case(sys, load_case);
  if (!linear) return std::unexpected(analysis_error(std::move(linear.error())));
  SingleCaseSolution& solution = *linear;

  const std::size_t n = sys.dof_map.n_free;
  // The loads stay the same over all passes, so the fixed-end terms are computed once; only the
  // part from the displacements changes.
  const std::vector<double> g = bar_fixed_end_axial(solution.loads.bar_loads);
  std::vector<double> axial = bar_axial_forces(sys, g, solution.u_full);
  // With no axial force there is no geometric stiffness, so the linear solution is already the
  // answer and no tangent is built.
  if (second_order_detail::all_zero(axial)) {
    return finish(sys, model, load_case, std::move(solution), axial, {});
  }

  std::vector<double> f(n, 0.0);
  // Entries beyond the given free loads stay zero.
  std::copy_n(solution.loads.free.begin(), std::min(n, solution.loads.free.size()), f.begin());
  auto pattern = pdelta_template(sys);
  if (!pattern) return std::unexpected(analysis_error(std::move(pattern.error())));
  const solver::CscMatrix& templ = pattern->kg_unit;
  SlotMatrix& tangent = pattern->tangent;
  auto kg = geometric(sys, axial);
  if (!kg) return std::unexpected(std::move(kg.error()));

  std::vector<double> slots(tangent.slot_count());
  // Starting from the linear displacements, the first relative change shows how much the first
  // pass moves the structure away from the linear answer.
  std::vector<double> u_prev(solution.solution.data(), solution.solution.data() + n);
  std::vector<double> u(n), ku(n), kgu(n);
  std::vector<SecondOrderTracePair> trace;
  HeldLdlt factor;
  while (true) {
    // kg holds the axial forces of the previous pass, or of the linear solution in the first one.
    if (auto filled = fill_geometric_slots(templ, *kg, slots); !filled) {
      return std::unexpected(analysis_error(std::move(filled.error())));
    }
    tangent.refill(slots);
    if (auto fact = factor.factorize(tangent.matrix()); !fact) {
      return std::unexpected(analysis_error(AnalysisError(std::move(fact.error()))));
    }
    // A negative pivot means the tangent is no longer positive definite under these axial forces.
    // The solve could still return numbers, but they would not describe a stable equilibrium, so
    // the loop ends here. The trace has no entry for this pass yet, hence the 1 added to its size.
    const Inertia inertia = factor.factor().inertia();
    if (inertia.negative != 0) {
      return std::unexpected(
          SecondOrderError{SecondOrderError::Indefinite{trace.size() + 1, inertia.negative}});
    }
    // The solve works in place, so f is copied and stays intact for the next pass and the
    // residual.
    std::copy(f.begin(), f.end(), u.begin());
    factor.factor().solve(u.data(), n, 1);
    if (!std::all_of(u.begin(), u.end(), [](double x) { return std::isfinite(x); })) {
      return std::unexpected(non_finite("second-order iterate"));
    }
    const double rel_du = relative_change(u, u_prev);

    // Axial forces need the displacements of all nodes, so the free unknowns are expanded with the
    // imposed ones first.
    const std::vector<double> u_full = expand_solution(sys.dof_map, sys.frames, u, solution.loads.imposed);
    axial = bar_axial_forces(sys, g, u_full);
    kg = geometric(sys, axial);
    if (!kg) return std::unexpected(std::move(kg.error()));
    sparse_matvec(sys.stiffness, u, ku);
    sparse_matvec(*kg, u, kgu);
    // u balances f with the KG of the old forces, while kgu uses the new ones, so the residual
    // shows how much the forces still shift within a pass.
    const double rel_res = relative_residual(f, ku, kgu);
    trace.emplace_back(rel_du, rel_res);
    // f is given twice because the right-hand side of the equilibrium and the one just solved are
    // the same here.
    const PassFloors floors = pass_rounding_floors({sys.stiffness, *kg, tangent.matrix(), f, f, u, ku, kgu}, factor);
    // A tolerance under the rounding floor could never be met reliably, so the larger one counts:
    // 1e-14 requested with a floor of 1e-12 tests against 1e-12.
    const double tol_du = std::max(options.tol_rel_du, floors.rel_du);
    const double tol_res = std::max(options.tol_rel_res, floors.rel_res);
    if (rel_du <= tol_du && rel_res <= tol_res) {
      // Until now solution still held the linear displacements; recovery must see the converged
      // ones.
      std::copy(u.begin(), u.end(), solution.solution.data());
      return finish(sys, model, load_case, std::move(solution), axial, std::move(trace));
    }
    // Tested after convergence, so a pass that converges as the last one allowed still succeeds.
    if (trace.size() >= options.max_iterations) {
      // Braced initializers are evaluated from left to right, so the size is read before the trace
      // is moved.
      return std::unexpected(
          SecondOrderError{SecondOrderError::NotConverged{trace.size(), tol_du, tol_res, std::move(trace)}});
    }
    u_prev = u;
  }
}

}  // namespace ksn::analysis
