// Small dense square matrices and 12-vectors of the element kernels, stored by rows on
// the stack, so that kernels run for many bars in parallel without allocating.
#pragma once

#include <array>
#include <cstddef>

namespace ksn::elements {

/// @brief Dense N x N matrix of doubles stored by rows: entry (r, c) at index N r + c.
/// A value-initialised matrix is zero.
template <std::size_t N>
struct SquareMatrix {
  static constexpr std::size_t size = N;

  std::array<double, N * N> data{};

  /// @brief Entry at row r, column c (both < N; not checked).
  double& operator()(std::size_t r, std::size_t c) { return data[N * r + c]; }
  /// @brief Entry at row r, column c (both < N; not checked).
  const double& operator()(std::size_t r, std::size_t c) const { return data[N * r + c]; }

  /// @brief The N x N identity.
  static SquareMatrix identity() {
    SquareMatrix m;
    for (std::size_t i = 0; i < N; ++i) m(i, i) = 1.0;
    return m;
  }

  friend bool operator==(const SquareMatrix&, const SquareMatrix&) = default;
};

/// Rotation of a bar frame or of a support frame.
using Mat3 = SquareMatrix<3>;
/// Support frame of a node: blockdiag(R, R) over its six DOFs.
using Mat6 = SquareMatrix<6>;
/// Matrix of the reduced lateral-torsional element.
using Mat8 = SquareMatrix<8>;
/// Bar element matrix: ux, uy, uz, rx, ry, rz at the origin, then at the extremity.
using Mat12 = SquareMatrix<12>;
/// Bar element vector in the DOF order of `Mat12`.
using Vec12 = std::array<double, 12>;

}  // namespace ksn::elements
