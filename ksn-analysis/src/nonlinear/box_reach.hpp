// Whether bounded unknowns can meet a few linear equations exactly: the feasibility phase of a
// bounded-variable simplex, for the balance of loads by capped soil pressures.
#pragma once

#include <span>

#include <Eigen/Dense>

namespace ksn::analysis::nonlinear {

/// @brief Whether some p with lo ≤ p ≤ hi (finite bounds) satisfies A p = b, to 1e-9 of the
/// larger of |b| and |A lo| (largest entries).
/// @param[in] a few rows, one column per unknown
bool box_reaches(const Eigen::MatrixXd& a, const Eigen::VectorXd& b, std::span<const double> lo,
                 std::span<const double> hi);

}  // namespace ksn::analysis::nonlinear
