// Shared fixtures of the bar element tests: Eigen views of element matrices, a steel-like
// section, and small dense systems of bars chained along global X.
#pragma once

#include <Eigen/Dense>
#include <cstddef>
#include <vector>

#include "ksn/elements/matrix.hpp"
#include "ksn/model/records.hpp"

namespace ksn::elements::testing {

using Dense = Eigen::MatrixXd;
using Eigen12 = Eigen::Matrix<double, 12, 12, Eigen::RowMajor>;

inline Eigen12 to_eigen(const Mat12& m) { return Eigen::Map<const Eigen12>(m.data.data()); }

inline Dense to_dense(const Mat8& m) {
  return Eigen::Map<const Eigen::Matrix<double, 8, 8, Eigen::RowMajor>>(m.data.data());
}

inline Mat12 from_eigen(const Eigen12& e) {
  Mat12 m;
  Eigen::Map<Eigen12>(m.data.data()) = e;
  return m;
}

/// Largest entry magnitude, the scale of rounding-level tolerances.
inline double max_abs(const Mat12& m) { return to_eigen(m).cwiseAbs().maxCoeff(); }

inline constexpr double kE = 210e9;
inline constexpr double kNu = 0.3;
inline constexpr double kG = kE / (2.0 * (1.0 + kNu));

/// A section with distinct values for every stiffness, so that mixed-up planes show.
inline model::Props steel_props(bool with_shear_areas) {
  model::Props p;
  p.sx = 0.012;
  p.ix = 2.0e-5;
  p.iy = 8.0e-5;
  p.iz = 3.0e-5;
  if (with_shear_areas) {
    p.sy = 0.004;
    p.sz = 0.006;
  }
  return p;
}

/// @brief Element matrices of a straight chain assembled over six DOFs per node:
/// element e joins node e to node e + 1 with its 12x12 matrix (local = global axes).
inline Dense assemble_chain(const std::vector<Mat12>& elements) {
  const std::size_t n = 6 * (elements.size() + 1);
  Dense k = Dense::Zero(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const Eigen::Index base = static_cast<Eigen::Index>(6 * e);
    k.block(base, base, 12, 12) += to_eigen(elements[e]);
  }
  return k;
}

/// @brief Rows and columns `dofs` of m.
inline Dense restrict_to(const Dense& m, const std::vector<Eigen::Index>& dofs) {
  const Eigen::Index n = static_cast<Eigen::Index>(dofs.size());
  Dense out(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = 0; j < n; ++j) out(i, j) = m(dofs[i], dofs[j]);
  }
  return out;
}

/// @brief The critical factor of smallest magnitude, lambda with (k - lambda kg)
/// singular, signed (negative when kg stiffens); k must be positive definite.
inline double lowest_critical_factor(const Dense& k, const Dense& kg) {
  // Solved as kg x = mu k x, mu = 1/lambda, so kg may be indefinite or singular.
  Eigen::GeneralizedSelfAdjointEigenSolver<Dense> solver(kg, k);
  const Eigen::VectorXd mu = solver.eigenvalues();
  Eigen::Index largest = 0;
  mu.cwiseAbs().maxCoeff(&largest);
  return 1.0 / mu(largest);
}

}  // namespace ksn::elements::testing
