// The case's nodal moments: the rotation of their nodes, and their load stiffness written into
// the tangent's pattern.
#pragma once

#include <span>
#include <vector>

#include "ksn/analysis/corot_solve.hpp"

namespace ksn::analysis {

/// @brief The rotation vector of a moment node in the free-DOF displacement u (zero on its
/// blocked components).
model::Vec3 node_rotation(const CorotMoment& m, std::span<const double> u);

/// @brief Writes the symmetric part of -lambda d(T^T M)/d theta of every moment node into its
/// triplets of `model` (zeros for an empty u or lambda = 0) and returns the skew parts that
/// have a non-zero entry on a free pair.
std::vector<MomentSkew> write_moment_load_stiffness(CorotModel& model, std::span<const double> u,
                                                    double lambda);

}  // namespace ksn::analysis
