// The best placement of numbered traffic files on distinct lane positions of a value matrix:
// each file stays unloaded or takes one free position, and the total is the largest (or the
// smallest). Ties keep the earlier candidate (unloaded first, then the lower position); a
// NaN candidate never wins.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ksn/analysis/traffic_error.hpp"

namespace ksn::analysis {

struct LaneAssignment {
  double value = 0.0;
  /// Per file, in file order, the position it takes, or nothing.
  std::vector<std::optional<std::size_t>> positions;
};

/// @brief The best assignment of `files` rows onto `positions` columns (each row holds at
/// least `positions` values), memoised on (file, used positions): the same total and
/// placement as the exhaustive depth-first search, bit for bit. Refuses more than
/// `kMaxLanes` positions.
std::expected<LaneAssignment, TrafficError> best_lane_assignment(std::span<const std::vector<double>> values,
                                                                 std::size_t files, std::size_t positions,
                                                                 bool maximize);

/// @brief The same search without memoisation, every partial assignment visited. For tests
/// and benchmarks.
LaneAssignment best_lane_assignment_exhaustive(std::span<const std::vector<double>> values, std::size_t files,
                                               std::size_t positions, bool maximize);

}  // namespace ksn::analysis
