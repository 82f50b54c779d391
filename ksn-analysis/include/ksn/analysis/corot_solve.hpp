// The co-rotational Newton solve of a frame under one case of nodal forces, in equal load
// substeps descending the total potential, and the kernel operations that the path-following
// drivers share: element states, residual, symmetrised tangent and its held LDLT factor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ksn/analysis/collection_steps.hpp"
#include "ksn/analysis/corot_error.hpp"
#include "ksn/analysis/corot_model.hpp"
#include "ksn/solver/csc_matrix.hpp"
#include "ksn/solver/solver_error.hpp"
#include "ksn/solver/sparse_ldlt.hpp"

namespace ksn::analysis {

/// @brief Options of the Newton solve (defaults of `Model.solve_nonlinear`).
struct CorotOptions {
  /// Newton iterations allowed in each substep.
  std::size_t max_iterations = 30;
  /// Residual tolerance relative to the force scale of the state (`ResidualNorms::scale`).
  double tol_rel = 1e-10;
  /// Absolute floor of the residual tolerance (0 disables it).
  double tol_abs = 0.0;
  /// Energy tolerance relative to the energy of the substep's first iteration.
  double tol_energy_rel = 1e-12;
  /// Absolute floor of the energy tolerance (0 disables it).
  double tol_energy_abs = 0.0;
  /// Number of equal load substeps.
  std::size_t substeps = 1;
  /// Trial steps allowed in the line search of one iteration.
  std::size_t max_backtracks = 40;
  /// Return a converged state whose tangent has negative pivots instead of refusing it
  /// (`UnstableState`).
  bool allow_unstable = false;
  /// Return a state reached past a limit point or a bifurcation, flagged
  /// `CorotResult::snapped_through`, instead of refusing it (`LimitPointPassed`).
  bool allow_snap_through = false;
};

/// @brief The first broken rule of the options, in the order max_iterations, substeps,
/// max_backtracks, tol_rel, tol_abs, tol_energy_rel, tol_energy_abs (`BadOptions`).
std::expected<void, CorotError> validate_corot_options(const CorotOptions& options);

/// @brief The converged state of a co-rotational solve.
struct CorotResult {
  /// Six values per node in node order: displacements and total rotation vectors; zero at
  /// blocked DOFs.
  std::vector<double> u_full;
  /// Six values per node: internal force minus the applied load (support reactions at
  /// blocked DOFs, the negated remaining residual at free ones).
  std::vector<double> reactions;
  /// Per element, its end forces in the co-rotated frame.
  std::vector<CorotBarForces> bar_forces;
  /// Per element, its deformations ubar, s1, s2.
  std::vector<CorotBarDeformations> bar_deformations;
  /// Residual maxima: each substep's entry residual, then one per accepted iteration (a split
  /// substep: those of its halves).
  std::vector<double> residual_trace;
  /// The node ids in node order.
  std::vector<model::Id> node_ids;
  /// Newton iterations over all substeps, failed attempts of split substeps included.
  std::size_t iterations = 0;
  /// Negative pivots of the LDLT factor of the tangent at the converged state: 0 for a stable
  /// equilibrium.
  std::uint64_t negative_pivots = 0;
  /// Set when a substep passed a limit point of the equilibrium branch, or reached a stable
  /// state after the branch passed a bifurcation (only with `allow_snap_through`): the state lies
  /// past a snap-through, on another branch.
  bool snapped_through = false;
};

struct TangentFactor;

/// @brief Solves the model's single load case with large displacements and rotations.
///
/// Equal load substeps, each converged by `CorotNewton` descending the total potential (an unstable
/// tangent shifted until definite, full steps watched over a few iterations, a line search back to
/// the last checkpoint), so that it ends on a stable equilibrium where one is within reach. A
/// substep whose iteration fails short of the rotation chart starts again from its entry state in
/// two halves, each split again, at most 4 halvings deep; when that fails too, the failure reported
/// is the whole substep's, or a half's that stopped at the rotation chart. After each substep the
/// equilibrium branch is followed from the substep's entry state to its load (`follow_branch`):
/// where it reaches the load at another state than the descent's, its state is taken; where it
/// turns back at a limit point first, the solve is refused (`LimitPointPassed`) unless
/// `allow_snap_through` is set, which keeps the snapped state and flags it. Where it goes on past
/// a point at which its tangent loses definiteness (a bifurcation), every later substep whose
/// state is stable has left the branch, and is refused (`LimitPointPassed` with `bifurcation`,
/// naming the first such point) or flagged in the same way; a later substep that finds no
/// equilibrium is refused with it too. A branch the local Newton cannot follow, with no evidence of
/// either, leaves the descent's state as it is. Nodal moments are fixed
/// in global axes (`corot_load`). The tangent at the converged state is factorised once more for
/// its inertia; a state with negative pivots is refused (`UnstableState`) unless `allow_unstable`
/// is set. Under nodal moments, whose load stiffness is not symmetric, only a negative determinant
/// of the whole tangent (an odd count of negative eigenvalues) is refused.
std::expected<CorotResult, CorotError> solve_nonlinear(const model::Model& model,
                                                       const CorotOptions& options);

/// @brief The same solve on a caller's held factor (empty on entry), which afterwards holds
/// the last tangent's factor and the count of symbolic analyses made.
std::expected<CorotResult, CorotError> solve_nonlinear(const model::Model& model,
                                                       const CorotOptions& options,
                                                       TangentFactor& factor);

/// @brief The nodal loads, global axes, that hold the bars of `model` in equilibrium at their
/// reference state when bar i carries the axial force `axial[i]` (tension-positive) there: the
/// force along each chord, with the moments of its end offsets. Nodes they leave at zero take
/// no load.
/// @return the loads, or the model's refusal by `corot_model_build` (or its first refusing
/// element)
/// @throws std::logic_error when `axial` is shorter than the model's bars
std::expected<std::vector<model::Load>, CorotError> corot_prestress_balance(const model::Model& model,
                                                                           std::span<const double> axial);

/// @brief `solve_nonlinear` of a structure whose bar i already carries the axial force
/// `axial[i]` (tension-positive) at its reference state (`CorotElement::n0`): that force turns
/// with the bar's chord, so it acts on the deflection the case's loads make. The case is the
/// whole load on the nodes, the balance of those forces (`corot_prestress_balance`) included,
/// applied in equal substeps like any case: the equilibrium reached does not depend on the path.
/// @throws std::logic_error when `axial` is shorter than the model's bars
std::expected<CorotResult, CorotError> solve_nonlinear_prestressed(const model::Model& model,
                                                                   const CorotOptions& options,
                                                                   std::span<const double> axial);

/// @brief The element states at a free-DOF displacement.
/// @param[in] model the co-rotational model
/// @param[in] u n_free values
/// @param[out] full n_full values: u expanded to the full layout, zero at blocked DOFs
/// @return one state per element, or the first refusing element's bar and refusal
std::expected<std::vector<elements::CorotElementState>, CorotError::ElementFailure>
corot_element_states(const CorotModel& model, std::span<const double> u, std::span<double> full);

/// @brief The residual maximum and the force scale of a state, over all its equations and per
/// kind: forces (translation DOFs, N) and moments (rotation DOFs, N m), which are tested apart
/// so that the test does not change with the length unit.
struct ResidualNorms {
  /// max |r|, NaN entries ignored (0 for an empty vector).
  double residual = 0.0;
  /// The largest of max |p|, the largest assembled internal force on a free DOF, the largest
  /// element end force before assembly, and DBL_MIN: where the element forces cancel at the
  /// nodes the scale keeps their size, which their rounding follows.
  double scale = 0.0;
  /// Per kind (forces, moments): max |r|, the scale as above, and the model's rounding floor
  /// of the internal forces (`CorotModel::force_floor`).
  std::array<double, 2> part_residual{};
  std::array<double, 2> part_scale{};
  std::array<double, 2> part_floor{};
};

/// The residual test of a state, and the residual and tolerance a message quotes.
struct ResidualTest {
  /// Whether every kind's residual is within its tolerance.
  bool met = false;
  /// The residual and tolerance of the kind furthest from its tolerance.
  double residual = 0.0;
  double tol = 0.0;
};

/// @brief The residual test of a state: each kind's max |r| against the largest of tol_rel
/// times its scale, tol_abs and its rounding floor, below which no iteration can go.
ResidualTest corot_residual_test(const ResidualNorms& norms, double tol_rel, double tol_abs);

/// @brief p = lambda F(u) on the free DOFs: the case's nodal forces scaled by lambda, and its
/// nodal moments, fixed in global axes, mapped through T(theta)^T of their node's rotation in u
/// onto the rotation-vector equations.
/// @throws std::logic_error when p is shorter than the load vector
void corot_load(const CorotModel& model, std::span<const double> u, double lambda,
                std::span<double> p);

/// @brief The same load at lambda = 1 in the full layout, six values per node.
std::vector<double> corot_load_full(const CorotModel& model, std::span<const double> u);

/// @brief r = p - f_int on the free DOFs.
/// @param[in] states the element states, element order
/// @param[in] p target load, n_free values
/// @param[out] force_full n_full values: the assembled internal force
/// @param[out] r n_free values
/// @throws std::logic_error when p and r differ in length
ResidualNorms corot_residual(const CorotModel& model,
                             std::span<const elements::CorotElementState> states,
                             std::span<const double> p, std::span<double> force_full,
                             std::span<double> r);

/// @brief The skew part of one moment node's load stiffness, on its rotation equations.
struct MomentSkew {
  std::array<std::optional<std::size_t>, 3> eq{};
  elements::Mat3 block{};
};

/// @brief The tangent of a state: its symmetric part as a sparse matrix of the fixed pattern,
/// and the skew part of the moment load stiffness beside it (empty without nodal moments).
struct CorotTangent {
  solver::CscMatrix matrix;
  std::vector<MomentSkew> skew;
};

/// @brief The tangent at a state u under the load lambda F(u): each element's (K_ab + K_ba) / 2
/// written into the model's triplets, with the symmetric part of the load stiffness
/// -lambda d(T^T M)/d theta of each moment node, summed into an n_free x n_free matrix of the
/// fixed pattern; the load stiffness's skew part goes beside it. An empty u is the unloaded
/// state (no load stiffness).
std::expected<CorotTangent, CorotError> corot_symmetric_tangent(
    CorotModel& model, std::span<const elements::CorotElementState> states,
    std::span<const double> u = {}, double lambda = 0.0);

/// The same operation under the name the path-following drivers use.
inline std::expected<CorotTangent, CorotError> corot_tangent(
    CorotModel& model, std::span<const elements::CorotElementState> states,
    std::span<const double> u = {}, double lambda = 0.0) {
  return corot_symmetric_tangent(model, states, u, lambda);
}

/// @brief The LDLT factor of the tangent held across the iterations of one analysis: one
/// symbolic analysis of the fixed pattern, numeric refactorisations afterwards. The inertia is
/// that of the symmetric part; the skew part of the moment load stiffness is solved with it.
struct TangentFactor {
  std::optional<solver::LdltSymbolic> symbolic;
  std::optional<solver::LdltFactor> factor;
  /// The skew part of the factored tangent.
  std::vector<MomentSkew> skew;
  /// Symbolic analyses made so far.
  std::size_t symbolic_analyses = 0;
};

/// @brief Factors a tangent: refactorises on the held analysis when a factor is held,
/// otherwise analyses the pattern (nothing held changes when that fails) and factors on it
/// (the new analysis is held even when the factorisation fails).
std::expected<void, solver::SolverError> factorize_tangent(TangentFactor& held,
                                                           const CorotTangent& tangent);

/// @brief Solves tangent x = b in place (b in, x out, n_free values) with the held factor:
/// the symmetric factor alone without a skew part, otherwise GMRES on the whole tangent
/// preconditioned by the symmetric factor, which ends in at most 2 m + 1 steps for m moment
/// nodes (the skew part has rank 2 per node), at 60 steps at most.
/// @throws std::logic_error without a held factor
void solve_tangent_in_place(const TangentFactor& held, std::span<double> x);

/// @brief The sign (+1 or -1) of det(S + N) / det(S), S the held symmetric factor and N the
/// skew part beside it: +1 without a skew part. A negative product of this sign and
/// (-1)^(negative pivots of S) shows a negative real eigenvalue of the whole tangent.
/// @param[in] n the order of the tangent (n_free)
/// @throws std::logic_error without a held factor
int skew_determinant_sign(const TangentFactor& held, std::size_t n);

/// @brief Whether the held factor's tangent certainly has a negative real eigenvalue: any
/// negative pivot of a symmetric tangent; under nodal moments, whose load stiffness has a skew
/// part (a moment fixed in space is not conservative, and the inertia of the symmetric part
/// then belongs to another load), only an odd count of them, shown by the sign of the whole
/// tangent's determinant.
/// @param[in] n the order of the tangent (n_free)
/// @throws std::logic_error without a held factor
bool tangent_unstable(const TangentFactor& held, std::size_t n);

/// @brief Whether a factorisation failed on a pivot exactly zero or not finite.
bool is_singular_pivot(const solver::SolverError& error);

/// @brief The scratch of one path-following analysis, allocated once, all zero at creation.
struct CorotWorkspace {
  /// External load lambda F of the current evaluation (n_free).
  std::vector<double> ext;
  /// Residual lambda F - f_int (n_free).
  std::vector<double> residual;
  /// Full-layout internal force (n_full).
  std::vector<double> force_full;
  /// Trial displacement of a line search (n_free).
  std::vector<double> trial;
  /// Right-hand side and solution of `solve_with_tangent`: one column of n_free rows.
  std::vector<double> solve_block;

  CorotWorkspace(std::size_t n_free, std::size_t n_full)
      : ext(n_free), residual(n_free), force_full(n_full), trial(n_free), solve_block(n_free) {}
};

/// @brief Solves tangent x = rhs with the held factor through the workspace's one-column
/// block; the result has the length of `rhs` (an empty `rhs` still runs the solve).
/// @throws std::logic_error without a held factor or with a block shorter than `rhs`
std::vector<double> solve_with_tangent(const TangentFactor& held, std::span<const double> rhs,
                                       CorotWorkspace& workspace);

}  // namespace ksn::analysis
