// Small dense LU factorisations (3 × 3 and 6 × 6) with partial pivoting and a relative
// singularity test: a pivot of magnitude at most 1e-14 times the largest entry is singular.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

namespace ksn::fiber {

/// LU factors of an N × N row-major matrix: unit lower and upper triangles in one array,
/// and `perm[i]`, the original row now at row i.
template <std::size_t N>
struct Lu {
  std::array<double, N * N> lu{};
  std::array<std::size_t, N> perm{};
};

using Lu3 = Lu<3>;
using Lu6 = Lu<6>;

/// Gaussian elimination with partial pivoting (the first largest |a| on a tie); none when a
/// pivot is at most 1e-14·max(largest |a_ij|, smallest normal double) in magnitude. NaN
/// entries do not raise the largest magnitude.
template <std::size_t N>
std::optional<Lu<N>> lu_factor(const std::array<double, N * N>& a) {
  double largest = 0.0;
  for (double v : a) {
    if (std::abs(v) > largest) largest = std::abs(v);
  }
  const double tol = 1e-14 * std::max(largest, std::numeric_limits<double>::min());
  Lu<N> f;
  f.lu = a;
  for (std::size_t i = 0; i < N; ++i) f.perm[i] = i;
  auto& m = f.lu;
  for (std::size_t p = 0; p < N; ++p) {
    std::size_t best = p;
    for (std::size_t i = p + 1; i < N; ++i) {
      if (std::abs(m[i * N + p]) > std::abs(m[best * N + p])) best = i;
    }
    if (std::abs(m[best * N + p]) <= tol) return std::nullopt;
    if (best != p) {
      for (std::size_t c = 0; c < N; ++c) std::swap(m[p * N + c], m[best * N + c]);
      std::swap(f.perm[p], f.perm[best]);
    }
    for (std::size_t i = p + 1; i < N; ++i) {
      const double l = m[i * N + p] / m[p * N + p];
      m[i * N + p] = l;
      for (std::size_t c = p + 1; c < N; ++c) m[i * N + c] -= l * m[p * N + c];
    }
  }
  return f;
}

/// Forward then back substitution, the permutation applied to `b`.
template <std::size_t N>
std::array<double, N> lu_solve(const Lu<N>& f, const std::array<double, N>& b) {
  std::array<double, N> x{};
  for (std::size_t i = 0; i < N; ++i) x[i] = b[f.perm[i]];
  for (std::size_t i = 1; i < N; ++i) {
    for (std::size_t c = 0; c < i; ++c) x[i] -= f.lu[i * N + c] * x[c];
  }
  for (std::size_t i = N; i-- > 0;) {
    for (std::size_t c = i + 1; c < N; ++c) x[i] -= f.lu[i * N + c] * x[c];
    x[i] /= f.lu[i * N + i];
  }
  return x;
}

/// The inverse by solving with the unit vectors; none when the factorisation is.
template <std::size_t N>
std::optional<std::array<double, N * N>> lu_inverse(const std::array<double, N * N>& a) {
  const auto f = lu_factor<N>(a);
  if (!f) return std::nullopt;
  std::array<double, N * N> inv{};
  for (std::size_t j = 0; j < N; ++j) {
    std::array<double, N> e{};
    e[j] = 1.0;
    const std::array<double, N> col = lu_solve<N>(*f, e);
    for (std::size_t i = 0; i < N; ++i) inv[i * N + j] = col[i];
  }
  return inv;
}

inline std::optional<Lu3> lu3_factor(const std::array<double, 9>& a) { return lu_factor<3>(a); }
inline std::array<double, 3> lu3_solve(const Lu3& f, const std::array<double, 3>& b) { return lu_solve<3>(f, b); }
inline std::optional<std::array<double, 9>> lu3_inverse(const std::array<double, 9>& a) { return lu_inverse<3>(a); }
inline std::optional<Lu6> lu6_factor(const std::array<double, 36>& a) { return lu_factor<6>(a); }
inline std::array<double, 6> lu6_solve(const Lu6& f, const std::array<double, 6>& b) { return lu_solve<6>(f, b); }
inline std::optional<std::array<double, 36>> lu6_inverse(const std::array<double, 36>& a) { return lu_inverse<6>(a); }

}  // namespace ksn::fiber
