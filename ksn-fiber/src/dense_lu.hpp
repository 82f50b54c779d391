// A small dense LU of a run-time size, for systems whose unknowns mix units (forces and
// deformations): rows and columns are equilibrated before partial pivoting, so the pivot
// choice and the singularity test do not depend on the units.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "ksn/fiber/linalg.hpp"

namespace ksn::fiber::detail {

struct DenseLu {
  std::size_t n = 0;
  std::vector<double> lu;  // row-major, unit lower and upper triangles of the scaled matrix
  std::vector<std::size_t> perm;
  std::vector<double> row_scale, col_scale;
};

/// Factors the n × n row-major `a` as diag(r)·a·diag(c) = P·L·U after a few passes of
/// row-and-column equilibration (every row and column then peaks near 1); none when a pivot
/// is at most 1e-14 of the scaled matrix's largest entry, or an entry is not finite.
inline std::optional<DenseLu> dense_lu_factor(std::vector<double> a, std::size_t n) {
  DenseLu f;
  f.n = n;
  f.row_scale.assign(n, 1.0);
  f.col_scale.assign(n, 1.0);
  for (double v : a) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  // Divides each row (line_step n, entry_step 1) or each column (1, n) by the square root of
  // its peak; false when a line is all zero.
  const auto equilibrate = [&](std::vector<double>& scale, std::size_t line_step, std::size_t entry_step) {
    for (std::size_t i = 0; i < n; ++i) {
      double peak = 0.0;
      for (std::size_t j = 0; j < n; ++j) peak = std::max(peak, std::abs(a[i * line_step + j * entry_step]));
      if (!(peak > 0.0)) return false;
      const double s = 1.0 / std::sqrt(peak);
      scale[i] *= s;
      for (std::size_t j = 0; j < n; ++j) a[i * line_step + j * entry_step] *= s;
    }
    return true;
  };
  for (int pass = 0; pass < 4; ++pass) {
    if (!equilibrate(f.row_scale, n, 1) || !equilibrate(f.col_scale, 1, n)) return std::nullopt;
  }
  double largest = 0.0;
  for (double v : a) largest = std::max(largest, std::abs(v));
  const double tol = 1e-14 * std::max(largest, std::numeric_limits<double>::min());
  f.perm.resize(n);
  if (!lu_eliminate(a.data(), f.perm.data(), n, tol)) return std::nullopt;
  f.lu = std::move(a);
  return f;
}

/// The solution of a·x = b.
inline std::vector<double> dense_lu_solve(const DenseLu& f, const std::vector<double>& b) {
  const std::size_t n = f.n;
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = f.row_scale[f.perm[i]] * b[f.perm[i]];
  lu_substitute(f.lu.data(), n, x.data());
  for (std::size_t j = 0; j < n; ++j) x[j] *= f.col_scale[j];
  return x;
}

}  // namespace ksn::fiber::detail
