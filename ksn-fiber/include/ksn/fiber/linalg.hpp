// Small dense LU factorisations with partial pivoting (3 × 3 and 6 × 6, and the elimination a
// run-time size shares) and a relative singularity test: a pivot of magnitude at most 1e-14
// times the largest entry is singular.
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

/// Gaussian elimination with partial pivoting (the first largest |a| on a tie) of the n × n
/// row-major `m` in place, recording in `perm[i]` the original row now at row i; false when a
/// pivot is at most `tol` in magnitude.
inline bool lu_eliminate(double* m, std::size_t* perm, std::size_t n, double tol) {
  for (std::size_t i = 0; i < n; ++i) perm[i] = i;
  for (std::size_t p = 0; p < n; ++p) {
    std::size_t best = p;
    for (std::size_t i = p + 1; i < n; ++i) {
      if (std::abs(m[i * n + p]) > std::abs(m[best * n + p])) best = i;
    }
    if (std::abs(m[best * n + p]) <= tol) return false;
    if (best != p) {
      for (std::size_t c = 0; c < n; ++c) std::swap(m[p * n + c], m[best * n + c]);
      std::swap(perm[p], perm[best]);
    }
    for (std::size_t i = p + 1; i < n; ++i) {
      const double l = m[i * n + p] / m[p * n + p];
      m[i * n + p] = l;
      for (std::size_t c = p + 1; c < n; ++c) m[i * n + c] -= l * m[p * n + c];
    }
  }
  return true;
}

/// Forward then back substitution in place on `x`, which holds the permuted right-hand side.
inline void lu_substitute(const double* lu, std::size_t n, double* x) {
  for (std::size_t i = 1; i < n; ++i) {
    for (std::size_t c = 0; c < i; ++c) x[i] -= lu[i * n + c] * x[c];
  }
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t c = i + 1; c < n; ++c) x[i] -= lu[i * n + c] * x[c];
    x[i] /= lu[i * n + i];
  }
}

/// Gaussian elimination with partial pivoting; none when a pivot is at most
/// 1e-14·max(largest |a_ij|, smallest normal double) in magnitude. NaN entries do not raise the
/// largest magnitude.
template <std::size_t N>
std::optional<Lu<N>> lu_factor(const std::array<double, N * N>& a) {
  double largest = 0.0;
  for (double v : a) {
    if (std::abs(v) > largest) largest = std::abs(v);
  }
  const double tol = 1e-14 * std::max(largest, std::numeric_limits<double>::min());
  Lu<N> f;
  f.lu = a;
  if (!lu_eliminate(f.lu.data(), f.perm.data(), N, tol)) return std::nullopt;
  return f;
}

/// Forward then back substitution, the permutation applied to `b`.
template <std::size_t N>
std::array<double, N> lu_solve(const Lu<N>& f, const std::array<double, N>& b) {
  std::array<double, N> x{};
  for (std::size_t i = 0; i < N; ++i) x[i] = b[f.perm[i]];
  lu_substitute(f.lu.data(), N, x.data());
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
