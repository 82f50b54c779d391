// Second-order elastic (P-Delta) analysis of one load case, and the critical load multiplier
// of a load direction found by bisection on the pivot signs of K − KG (FLAMBEMENT).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ksn/analysis/prepared_system.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/analysis/second_order_error.hpp"
#include "ksn/analysis/slot_matrix.hpp"
#include "ksn/elements/matrix.hpp"
#include "ksn/model/model.hpp"
#include "ksn/solver/csc_matrix.hpp"

namespace ksn::analysis {

/// Caps and tolerances of both operations; each validates all five fields.
struct SecondOrderOptions {
  /// Cap on tangent factorisations (>= 1).
  std::uint64_t max_iterations = 30;
  /// Bound on the relative displacement change (finite, > 0).
  double tol_rel_du = 1e-12;
  /// Bound on the relative residual (finite, > 0).
  double tol_rel_res = 1e-10;
  /// Relative bracket width at which the bisection stops (finite, > 0, < 1).
  double lambda_tol_rel = 1e-12;
  /// Cap of the bracket growth (finite, > 0).
  double lambda_max = 1e12;
};

/// @brief The first option that breaks its rule, in field order, or absent.
std::optional<SecondOrderError> check_second_order_options(const SecondOrderOptions& options);

/// The converged second-order state of one case.
struct SecondOrderResults {
  /// One non-superposable case: displacements, and reactions and bar end forces with the
  /// geometric term.
  Results results;
  /// (rel_du, rel_res) per tangent factorisation, in pass order.
  std::vector<SecondOrderTracePair> trace;
  /// Number of trace entries; 0 when the linear solution carries no axial force.
  std::size_t iterations = 0;
};

/// @brief Second-order analysis of the load case at position `case_pos`: the fixed point
/// [K_e − KG(N(u))]·u = F, every pass factorising on one symbolic analysis and refusing an
/// indefinite tangent.
std::expected<SecondOrderResults, SecondOrderError> solve_second_order(
    const model::Model& model, std::size_t case_pos, const SecondOrderOptions& options);

/// @brief Writes −KG into the slots of the template T: slot i, for T's i-th stored entry in
/// column-major order, receives −(KG's value there), or −0.0 where KG stores nothing.
/// @return `SparseBuild` inside `Assembly` when KG stores an entry outside T's pattern
/// @throws std::logic_error when the slot count differs from T's entry count
std::expected<void, AnalysisError> fill_geometric_slots(const solver::CscMatrix& templ,
                                                        const solver::CscMatrix& kg,
                                                        std::span<double> slots);

/// The fixed tangent pattern of the P-Delta passes: K_e's stored entries, then one slot per
/// stored entry of KG at unit axial force in every bar, so that every pass only rewrites slots.
struct PDeltaTemplate {
  /// KG at axial force 1.0 in every element: the pattern the slots follow.
  solver::CscMatrix kg_unit;
  /// K_e plus the slots, all slot values 0 until the first refill.
  SlotMatrix tangent;
};

/// @brief The P-Delta template of a prepared system.
/// @return the template, or the assembly variant (`SparseBuild` when the sparse layer refuses)
std::expected<PDeltaTemplate, AnalysisError> pdelta_template(const PreparedSystem& sys);

/// @brief Adds the geometric end forces to the second-order state `state` of every element
/// k below min(n.size(), element count) whose N_k is not 0 (NaN included): its element
/// geometric stiffness at N_k (a tension-positive N stiffens), condensed for its releases,
/// times the bar's local end displacements. They go into the bar's local end forces, which
/// the tangent K_e - KG(N) makes them part of, and through the bar's frame and end-offset link
/// into the reactions, so that the bar end forces balance the reactions and vanish at
/// releases; each such bar also records N_k and those forces (`BarForces::second_order`) for
/// its in-span queries.
/// @throws std::logic_error when an element's bar has no record in `state`
void add_geometric_end_forces(const PreparedSystem& sys, std::span<const double> n, CaseResults& state);

/// @brief The step measure of a fixed-point pass: max |u - u_prev| / max(max |u|, DBL_MIN),
/// NaN entries passed over, over the common length.
double relative_change(std::span<const double> u, std::span<const double> u_prev);

/// @brief The residual measure of a fixed-point pass: max |f - K u + KG u| divided by the
/// largest of max |f|, max |K u|, max |KG u| and DBL_MIN, NaN entries passed over.
double relative_residual(std::span<const double> f, std::span<const double> ku, std::span<const double> kgu);

/// The matrices and vectors of one fixed-point pass that its rounding floors are taken on.
struct PassOperands {
  /// K_e, KG of the pass's new axial field, and the tangent K_e − KG that the pass factorised.
  const solver::CscMatrix& stiffness;
  const solver::CscMatrix& geometric;
  const solver::CscMatrix& tangent;
  /// The right-hand side the pass solved, the one of its residual, its iterate u, K_e·u and
  /// KG·u (free DOFs).
  std::span<const double> solved_rhs;
  std::span<const double> rhs;
  std::span<const double> u;
  std::span<const double> ku;
  std::span<const double> kgu;
};

/// The values below which a pass's measures are rounding noise.
struct PassFloors {
  double rel_du = 0.0;
  double rel_res = 0.0;
};

/// @brief The rounding floors of one pass: for rel_res, 16 eps times the largest row sum of
/// |K_e| |u| + |KG| |u| over the residual's scale (that of `relative_residual`); for rel_du,
/// 8 times the correction of one step of iterative refinement on the pass's factor, relative
/// to max |u|: the forward error of the solve, which grows with the tangent's condition
/// number (the length of an arch in bars, the ratio of its axial to its bending stiffness).
/// A converged fixed point meets its tolerances or these floors, whichever is larger; an
/// iteration that still moves stays far above them.
PassFloors pass_rounding_floors(const PassOperands& pass, const HeldLdlt& factor);

/// @brief The fixed-end loads' share (v0 − v6) / 2 of every bar's mean axial force, v0 and
/// v6 being the origin and extremity axial components of its 12 fixed-end values.
std::vector<double> bar_fixed_end_axial(std::span<const elements::Vec12> bar_loads);

/// @brief Entries [from, to) of a one-column dense matrix.
std::vector<double> column_entries(std::span<const double> column, std::size_t from, std::size_t to);

/// @brief Tension-positive mean axial force g_k − (f_el,0 − f_el,6) / 2 of every element
/// under a full-layout displacement, in element order.
/// @param[in] g fixed-end shares of the mean axial force, indexed by the bar's position in
/// the model
std::vector<double> bar_axial_forces(const PreparedSystem& sys, std::span<const double> g,
                                     std::span<const double> u_full);

/// The outcome of one pencil factorisation.
enum class PencilOutcome : std::uint8_t { Stable, Unstable };

/// The pencil K_e − KG(N_cte) − λ·KG(N_var) on one pattern, the λ slots at the end.
struct FlambementPencil {
  SlotMatrix matrix;
  /// KG(N_var) listed as triplets, one per slot.
  std::vector<solver::Triplet> kg_var;
  /// Scratch of the slot values.
  std::vector<double> slots;
};

/// @brief Factorises the pencil at λ (refactorising after the first call) and classifies it:
/// unstable when a pivot is negative or exactly zero / non-finite.
std::expected<PencilOutcome, SecondOrderError> flambement_probe(FlambementPencil& pencil, double lambda,
                                                               HeldLdlt& factor);

/// @brief The tension-positive mean axial forces (`mean_axial_force`) of the case at `position`.
/// @return `CaseOutOfRange` with the role "constant" past the last solved case
std::expected<std::vector<double>, SecondOrderError> case_axial_forces(
    std::span<const CaseResults> cases, std::size_t n_load_cases, std::size_t position);

/// The bisection's answer with its cost.
struct LambdaSearch {
  double lambda = 0.0;
  /// Factorisations: 1 at λ = 0, the growth probes and the bisection probes.
  std::size_t probes = 0;
  /// Symbolic analyses run (one per call).
  std::size_t analyses = 0;
};

/// @brief The smallest λ > 0 at which K_e − KG(N_cte) − λ·KG(N_var) stops being
/// positive-definite: a probe at 0, the bracket doubled from 1 up to `lambda_max`, then
/// bisected to `lambda_tol_rel`.
/// @param[in] var_case position of the variable load case
/// @param[in] cte_case position of the constant (preload) case, if any
std::expected<LambdaSearch, SecondOrderError> buckling_lambda_search(
    const model::Model& model, std::size_t var_case, std::optional<std::size_t> cte_case,
    const SecondOrderOptions& options);

/// @brief `buckling_lambda_search`'s multiplier alone.
std::expected<double, SecondOrderError> buckling_lambda_bisection(
    const model::Model& model, std::size_t var_case, std::optional<std::size_t> cte_case,
    const SecondOrderOptions& options);

}  // namespace ksn::analysis
