// The record of an arc-length trace: converged points with their load factor and stability
// stamp, the crossings of that stamp, and the totals of the trace.
#pragma once

#include <cstdint>
#include <vector>

#include "ksn/model/records.hpp"

namespace ksn::analysis {

/// @brief One converged point of the equilibrium path.
struct ArcPoint {
  /// Six values per node in node order (displacements and total rotation vectors, global
  /// axes), zero at blocked DOFs.
  std::vector<double> u_full;
  /// The load factor.
  double lambda = 0.0;
  /// Negative pivots of the LDLT tangent at this point.
  std::uint64_t n_neg = 0;
  bool operator==(const ArcPoint&) const = default;
};

/// @brief Why a trace ended.
enum class ArcEnd {
  /// All `max_steps` steps were taken.
  MaxSteps,
  /// A point reached `stop_lambda`.
  StopLambda,
  /// A point reached `stop_disp_inf`.
  StopDisplacement,
  /// The arc had shrunk below the nominal arc over 2^max_cuts: the steps keep failing and the
  /// trace no longer advances.
  NoProgress,
  /// A step from a point within 0.25 rad of the element's rotation chart limit (pi - 0.04) was
  /// refused by the chart: the path goes on beyond what the element can represent.
  RotationLimit,
};

/// @brief A traced equilibrium path.
struct ArcTrace {
  /// Point 0 is the unloaded state; each accepted step appends one point.
  std::vector<ArcPoint> points;
  /// Indices i >= 1 whose `n_neg` differs from that of point i - 1, ascending.
  std::vector<std::uint64_t> crossings;
  /// The model's node ids in node order (the `u_full` values from 6 k belong to the k-th).
  std::vector<model::Id> node_ids;
  /// Tangent corrections of every attempt, failed ones included.
  std::uint64_t total_iterations = 0;
  /// Step halvings over the trace.
  std::uint64_t total_cuts = 0;
  /// Why the trace ended.
  ArcEnd end = ArcEnd::MaxSteps;
  bool operator==(const ArcTrace&) const = default;
};

}  // namespace ksn::analysis
