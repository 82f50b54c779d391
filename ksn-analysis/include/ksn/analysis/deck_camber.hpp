// Deck camber: shift the target nodes by the current camber, solve the dead load (cable statics
// when the model carries cables, the linear static solve otherwise), correct the camber by the
// deviation of the deformed profile from its target (a Newton step when cables hold the deck),
// and repeat.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <variant>
#include <vector>

#include "ksn/analysis/cable_static.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/analysis/suspension_error.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// A target vertical coordinate (global Z) for a node of the deck.
struct CamberTarget {
  model::Id node = 0;
  double z = 0.0;
};

struct CamberOptions {
  /// Options of every cable-static solve.
  CableStaticOptions inner{};
  /// Most camber updates (>= 1).
  std::uint64_t max_iterations = 30;
  /// Deviation tolerance relative to the span scale (finite, > 0).
  double tol_dev_rel = 1e-9;
};

enum class CamberStateKind { Cable, Linear };

struct CamberResults {
  CamberStateKind state_kind = CamberStateKind::Linear;
  /// The dead-load equilibrium at the converged camber.
  std::variant<CableStaticResults, Results> state;
  /// Fabrication offset of each target node (positive: built high), target order.
  std::vector<double> camber;
  /// Deformed z minus target at the last equilibrium, target order.
  std::vector<double> deviations;
  /// Largest |deviation| after each equilibrium solve (iterations + 1 entries).
  std::vector<double> deviation_trace;
  double max_deviation = 0.0;
  /// max(diagonal of the nodes' bounding box, 1): the tolerance is tol_dev_rel times it.
  double span_scale = 1.0;
  std::uint64_t iterations = 0;
};

/// @brief The fabrication camber that brings the dead-load profile onto `targets`. The model
/// is only read; the shifts go to a private copy. At most max_iterations updates and
/// max_iterations + 1 equilibrium solves.
std::expected<CamberResults, SuspensionError> solve_deck_camber(const model::Model& model,
                                                                std::span<const CamberTarget> targets,
                                                                const CamberOptions& options);

}  // namespace ksn::analysis
