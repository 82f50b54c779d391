// What cable statics and the cable increment share: the linear frame assembled once, the
// cable records with their tangent slots, the stiffness-source check, the cables' internal
// force vector, the residual and the Newton iteration with its halving line search.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/slot_matrix.hpp"
#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/elements/cable_element.hpp"
#include "ksn/model/model.hpp"
#include "ksn/solver/csc_matrix.hpp"

namespace ksn::analysis::cable_detail {

/// The linear frame of a cable-carrying model, assembled once per call.
struct CableFrame {
  assembly::DofMap dofs;
  assembly::SupportFrames frames;
  std::vector<assembly::BarElement> elements;
  std::vector<solver::Triplet> springs;
  /// Bars and springs over the free equations.
  solver::CscMatrix k;
  /// Reference positions of the nodes, node order.
  std::vector<model::Vec3> positions;
};

/// @brief Element records, springs and the frame stiffness on a built numbering; failures
/// are assembly errors.
std::expected<CableFrame, AnalysisError> prepare_cable_frame(const model::Model& model,
                                                             const model::ModelIndex& index,
                                                             assembly::DofMap dofs,
                                                             assembly::SupportFrames frames);

/// One cable of a solve: its anchors (node positions) and its data.
struct CableRecord {
  model::Id id = 0;
  std::size_t node1 = 0;
  std::size_t node2 = 0;
  double l0 = 0.0;
  double ea = 0.0;
  double w = 0.0;
};

/// A cable that could not be solved.
struct CableFailure {
  model::Id cable = 0;
  elements::CableError error;
};

/// @brief Every record solved between the reference positions moved by the translations of
/// a full-layout displacement; the first failure in record order ends the solve.
std::expected<std::vector<elements::CableElementForces>, CableFailure> solve_cables(
    std::span<const CableRecord> records, std::span<const model::Vec3> positions,
    std::span<const double> u_full, const elements::CatenaryOptions& options);

/// @brief The first free DOF (node position, component) that no bar end, non-zero spring
/// entry or cable anchor translation stiffens.
std::optional<std::pair<std::size_t, std::size_t>> first_dof_without_stiffness(
    const CableFrame& frame, std::span<const CableRecord> records);

/// @brief The frame's triplets followed by one zero slot per free pair of every record's
/// translations; the index where the slots start.
std::size_t append_cable_slots(std::vector<solver::Triplet>& triplets, const assembly::DofMap& dofs,
                               std::span<const CableRecord> records);

/// @brief The slot values of the records' tangents at their solutions, in slot order.
void fill_cable_slots(std::span<double> slots, const CableFrame& frame,
                      std::span<const CableRecord> records,
                      std::span<const elements::CableElementForces> solutions);

/// @brief The full-layout vector of what the cables take from their anchors: −f1 at node1
/// and −f2 at node2, in the nodes' support frames.
std::vector<double> cable_force_vector(std::span<const CableRecord> records,
                                       std::span<const elements::CableElementForces> solutions,
                                       const assembly::SupportFrames& frames, std::size_t n_full);

/// A Newton point: the free-DOF unknown, the cables solved there and its residual.
struct CablePoint {
  std::vector<double> u;
  std::vector<elements::CableElementForces> cables;
  std::vector<double> r;
  double norm = 0.0;
  double tol = 0.0;
  /// The residual's own scale, max(|f|, |K u|, |d|): tol over tol_rel.
  double scale = 0.0;
};

/// Multiple of the machine epsilon within which a residual that no step decreases counts as
/// having reached its rounding floor.
inline constexpr double kRoundingFloorMultiple = 64.0;

/// @brief The force that a rounding of the unknowns can leave in the residual, per unit of
/// epsilon: the largest over the equations of Σ_j |K_ij| m_j, where m_j is the node's
/// coordinate extent plus |u_j| for a translation and |u_j| for a rotation. The cables' forces
/// are computed from the displaced coordinates, so their rounding reaches the residual
/// through the tangent.
double coordinate_force_scale(const solver::CscMatrix& tangent, const CableFrame& frame,
                              std::span<const double> u);

/// @brief True when `point`'s residual, which no step along the Newton direction decreases,
/// is within `kRoundingFloorMultiple` epsilons of its scale: of max(|f|, |K u|, |d|) or of
/// the coordinate rounding through the tangent, whichever is larger.
bool at_rounding_floor(const CablePoint& point, const solver::CscMatrix& tangent, const CableFrame& frame);

/// @brief r = f − K u − d over the free DOFs (d taken where it is not zero, NaN included),
/// its largest magnitude and the tolerance tol_rel · max(|f|, |K u|, |d| over the full layout,
/// smallest normal); maxima skip NaN.
void cable_residual(const CableFrame& frame, std::span<const double> f, std::span<const double> d,
                    double tol_rel, CablePoint& point);

/// How a Newton run ended.
struct NewtonRun {
  bool converged = false;
  /// Iterations of this run.
  std::size_t iterations = 0;
};

/// @brief Newton on the coupled tangent from `point` until its residual meets its tolerance.
///
/// Each iteration rewrites the cable slots, refactorises on the held analysis, solves for the
/// step and halves it until a trial (built by `trial(u)`, absent when a cable fails there) has
/// a smaller residual or meets its own tolerance. When `max_backtracks` trials are rejected
/// the run ends, converged if the residual is at its rounding floor (a tolerance below what
/// floating point can reach is then met as closely as it can be), unconverged otherwise; it
/// also stops unconverged at `max_iterations`.
template <class Trial>
std::expected<NewtonRun, AnalysisError> cable_newton(CablePoint& point, SlotMatrix& tangent,
                                                     std::vector<double>& slots, HeldLdlt& factor,
                                                     const CableFrame& frame,
                                                     std::span<const CableRecord> records,
                                                     std::size_t max_iterations,
                                                     std::size_t max_backtracks, Trial&& trial) {
  NewtonRun run;
  const std::size_t n = point.u.size();
  std::vector<double> step(n), u_trial(n);
  while (point.norm > point.tol) {
    if (run.iterations >= max_iterations) return run;
    ++run.iterations;
    fill_cable_slots(slots, frame, records, point.cables);
    tangent.refill(slots);
    if (auto f = factor.factorize(tangent.matrix()); !f) return std::unexpected(AnalysisError(std::move(f.error())));
    step = point.r;
    factor.factor().solve(step.data(), n, 1);
    double alpha = 1.0;
    bool accepted = false;
    for (std::size_t t = 0; t < max_backtracks && !accepted; ++t) {
      for (std::size_t i = 0; i < n; ++i) u_trial[i] = point.u[i] + alpha * step[i];
      std::optional<CablePoint> p = trial(u_trial);
      if (p && (p->norm < point.norm || p->norm <= p->tol)) {
        point = std::move(*p);
        accepted = true;
      }
      alpha *= 0.5;
    }
    if (!accepted) {
      run.converged = at_rounding_floor(point, tangent.matrix(), frame);
      return run;
    }
  }
  run.converged = true;
  return run;
}

}  // namespace ksn::analysis::cable_detail
