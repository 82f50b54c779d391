// Segment-level pieces shared by the influence-line kernels and the running-integral table.
#pragma once

#include <cstddef>

#include "ksn/analysis/il_kernels.hpp"

namespace ksn::analysis {

/// @brief The segment [x_i, x_{i+1}] that holds `xq`: i is the number of abscissae strictly
/// below `xq`, less one (0 when none), kept below n - 1. Needs at least two points.
std::size_t il_segment_of(const InfluenceLine& line, double xq);

/// @brief True when segment i is shorter than `kDegenerateSegment`.
bool segment_is_degenerate(const InfluenceLine& line, std::size_t i);

/// @brief Adds the area of a trapezoid of length h with end ordinates a and b to `areas`,
/// split at its zero crossing (a NaN end counts as a crossing).
void add_split_trapezoid(double h, double a, double b, SignedAreas& areas);

}  // namespace ksn::analysis
