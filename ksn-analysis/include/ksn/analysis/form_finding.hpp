// Form finding by the initial-state solver: the cable unstrained lengths and bar shortenings
// that put target node coordinates at prescribed values in the converged cable equilibrium,
// by a rank-certified Gauss-Newton iteration on the coupled tangent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ksn/analysis/cable_static.hpp"
#include "ksn/analysis/form_finding_error.hpp"
#include "ksn/analysis/form_finding_unknown.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// Settings of both form-finding drivers.
struct FormFindingOptions {
  /// Gauss-Newton iterations allowed (>= 1), those of UELM's stage 2 included.
  std::uint64_t max_iterations = 30;
  /// Deviation tolerance relative to the span scale (finite, > 0).
  double tol_dev_rel = 1e-9;
  /// Smallest accepted sigma_min / sigma_max of the deviation Jacobian, in (0, 1).
  double svd_rank_tol = 1e-10;
  /// Last halving index of the line search.
  std::uint64_t max_step_halvings = 8;
  /// Every equilibrium solve and cable element solve.
  CableStaticOptions cable_static{};
  /// Accept more targets than unknowns.
  bool least_squares = false;
};

/// Largest target count of the dense Jacobian.
inline constexpr std::size_t kFormFindingTargetCap = 4096;

/// The converged form.
struct FormFindingResults {
  /// Converged unknown values (cable L0 / bar delta), unknowns order.
  std::vector<double> values;
  /// Final node position + displacement − value per target.
  std::vector<double> deviations;
  /// Largest |deviation| after each equilibrium solve (iterations + 1 entries).
  std::vector<double> deviation_trace;
  /// The equilibrium at the found values.
  CableStaticResults state;
  double max_deviation = 0.0;
  double span_scale = 0.0;
  std::size_t iterations = 0;
  /// sigma_min / sigma_max of the last Jacobian; 1.0 when no iteration ran.
  double sigma_ratio = 1.0;
};

/// An unknown resolved against the work model.
struct ResolvedUnknown {
  bool is_bar = false;
  std::int64_t id = 0;
  /// Position of the bar or cable element in the model's lists.
  std::size_t index = 0;
  /// The bar's node-to-node length; 0 for a cable.
  double length = 0.0;
  /// Position of the bar's shortening load in the work model's load case.
  std::optional<std::size_t> load_index;
};

/// The caller's model copied, with one shortening load appended per bar unknown.
struct FormFindingWorkModel {
  model::Model model;
  std::vector<ResolvedUnknown> unknowns;
};

/// @brief Checks the options, unknowns, targets and init in their fixed order, copies the
/// model and resolves the unknowns (appending the bar shortening loads at the init values).
std::expected<FormFindingWorkModel, FormFindingError> prepare_form_finding(
    const model::Model& model, std::span<const FormFindingUnknown> unknowns,
    std::span<const FormFindingTarget> targets, std::span<const double> init, const FormFindingOptions& options);

/// @brief Writes values into the work model: a cable's l0, a bar's eps_x = −value / L, for the
/// first min(unknowns, values) pairs.
void apply_unknown_values(std::span<const ResolvedUnknown> unknowns, model::Model& work,
                          std::span<const double> values);

/// @brief The diagonal of the bounding box of all nodes (NaN coordinates ignored), at least 1.
double span_scale(std::span<const model::Node> nodes);

/// @brief (−x for every value): 0 becomes −0, NaN stays NaN.
std::vector<double> negated_values(std::span<const double> values);

/// @brief The minimum-norm least-squares step of J step = rhs and sigma_min / sigma_max.
/// @param[in] columns the Jacobian by columns (one per unknown, one entry per target)
/// @return `RankDeficient` below `svd_rank_tol`, `SvdNotConverged` after 60 sweeps
std::expected<std::pair<std::vector<double>, double>, FormFindingError> gauss_newton_step(
    const std::vector<std::vector<double>>& columns, std::span<const double> rhs, double svd_rank_tol);

/// @brief Form finding of `model` (read only; a deep copy is worked on).
///
/// A target whose sensitivity row is zero (a blocked DOF) is refused naming it before the SVD.
/// A found form in which a cable unknown pulls along its chord at its lower end no more than
/// its own weight's component there (it hangs instead of holding taut, as a stay asked to hold
/// the deck down) is refused naming the cable, the node and the forces asked.
/// When the frame alone, held at the z targets on the cable unknowns' lower anchors, needs one
/// held down, an iteration that then fails is refused as that hold-down (cable, node, force).
std::expected<FormFindingResults, FormFindingError> solve_initial_state(
    const model::Model& model, std::span<const FormFindingUnknown> unknowns,
    std::span<const FormFindingTarget> targets, std::span<const double> init, const FormFindingOptions& options);

}  // namespace ksn::analysis
