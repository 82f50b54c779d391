// The blocked kernels of the dense routines: a matrix product update and the small
// triangular pieces, each entry one chain of subtractions in ascending index order.
// Cache blocking and register tiles only change which independent chains run side by side,
// never the order of the terms inside a chain, so every entry is bit for bit the plain loop's.
#pragma once

#include <Eigen/Dense>
#include <cstdint>
#include <vector>

namespace ksn::analysis::detail {

using Index = Eigen::Index;

/// A read-only view with entry (i, k) at `p[i * row_step + k * col_step]`.
struct Strided {
  const double* p;
  Index row_step, col_step;
  double operator()(Index i, Index k) const { return p[i * row_step + k * col_step]; }
  Strided at(Index i, Index k) const { return {p + i * row_step + k * col_step, row_step, col_step}; }
};

/// A column-major view of a matrix: entry (i, j) at `p[i + j * ld]`.
struct Columns {
  double* p;
  Index ld;
  double& operator()(Index i, Index j) const { return p[i + j * ld]; }
  Columns at(Index i, Index j) const { return {p + i + j * ld, ld}; }
  Strided view() const { return {p, 1, ld}; }
};

/// The packed copies of P and Q that `ordered_update` works from, kept between calls.
struct PackBuffers {
  std::vector<double> p, q;
};

/// The most the pack buffers of `ordered_update` take for products whose rows, columns and depth
/// are at most `n`.
std::uint64_t pack_bytes(std::uint64_t n);

/// Rows that `forward_block` solves at most: the recursion's leaves.
inline constexpr Index kLeafRows = 16;

/// S(i, j) -= P(i, k) * Q(k, j) for k = 0 .. depth - 1 in that order, continuing the chain
/// that S(i, j) holds; S is rows x cols, P rows x depth, Q depth x cols. With `lower_only`
/// the entries with j > i may be skipped (they are left with unspecified values).
void ordered_update(Columns s, Index rows, Index cols, Index depth, Strided p, Strided q, bool lower_only,
                    PackBuffers& buffers);

/// Rows [0, rows) of the forward solve L y = b of every column j in [0, cols): y(r, j) =
/// (y(r, j) - sum over k < r of L(r, k) y(k, j)) / L(r, r), in place, the chain continuing
/// from the value y(r, j) holds; at most `kLeafRows` rows.
void forward_block(Strided l, Columns y, Index rows, Index cols);

/// Columns [0, width) of the lower Cholesky factor of a panel, in place: column i becomes
/// (a(r, i) - sum over k < i of L(r, k) L(i, k)) / L(i, i) for rows r > i, with L(i, i) the
/// square root of the pivot a(i, i) - sum L(i, k)^2; the panel has `rows` >= width rows.
/// @return false at the first pivot <= 0 (a NaN pivot passes)
bool cholesky_panel(Columns a, Index rows, Index width);

/// Back solve L^T x = y of every column of the n x cols block `y`, in place: x(i) =
/// (y(i) - sum over k > i, ascending, of L(k, i) x(k)) / L(i, i).
void back_block(Strided l, Columns y, Index n, Index cols);

/// y(i) += c(i) * f for i in [0, len): one more term of each entry's chain.
void add_scaled(double* y, const double* c, Index len, double f);
/// y(i) -= c(i) * f for i in [0, len).
void subtract_scaled(double* y, const double* c, Index len, double f);

}  // namespace ksn::analysis::detail
