// The load stiffness of the case's nodal moments, written into the tangent's pattern.
#pragma once

#include <span>
#include <vector>

#include "ksn/analysis/corot_solve.hpp"

namespace ksn::analysis {

/// @brief Writes the symmetric part of -lambda d(T^T M)/d theta of every moment node into its
/// triplets of `model` (zeros for an empty u or lambda = 0) and returns the skew parts that
/// have a non-zero entry on a free pair.
std::vector<MomentSkew> write_moment_load_stiffness(CorotModel& model, std::span<const double> u,
                                                    double lambda);

}  // namespace ksn::analysis
