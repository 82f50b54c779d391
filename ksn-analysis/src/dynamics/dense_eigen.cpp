// Dense symmetric routines: Cholesky factor, triangular solves, matrix-vector product and
// the reduction of the generalised eigenproblem. Each entry is one chain of subtractions in
// ascending index order. The factor and the multi-column solves recurse on halves, so that
// most of their work is one blocked product update (`ordered_product.hpp`) whose terms still
// reach each entry in ascending order; the symmetric eigen decomposition is LAPACK's.
#include "ksn/analysis/dense_eigen.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "ksn/solver/dense_copy.hpp"
#include "ksn/solver/symmetric_eigen.hpp"
#include "ordered_product.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis {

namespace {

using detail::Columns;
using detail::Index;
using detail::kLeafRows;
using detail::PackBuffers;
using detail::Strided;

Strided columns_of(DenseView m) { return {m.data(), 1, m.outerStride()}; }

/// The split of [a, b) into halves, the first a whole number of register tiles.
Index half_point(Index a, Index b) { return a + ((b - a) / 2 + 7) / 8 * 8; }

/// Rows [a, b) of the forward solve of `y` in place, every term k < a already subtracted.
/// With `upper_only`, only the entries on and above the diagonal are wanted: row r is solved
/// in the columns from a on, which is all that the wanted entries of later rows read.
void forward_rows(Strided l, Columns y, Index a, Index b, Index cols, bool upper_only, PackBuffers& buffers) {
  const Index c0 = upper_only ? a : 0;
  if (b - a <= kLeafRows) {
    detail::forward_block(l.at(a, a), y.at(a, c0), b - a, cols - c0);
    return;
  }
  const Index mid = half_point(a, b);
  forward_rows(l, y, a, mid, cols, upper_only, buffers);
  const Index u0 = upper_only ? mid : 0;
  detail::ordered_update(y.at(mid, u0), b - mid, cols - u0, mid - a, l.at(mid, a), y.view().at(a, u0), false,
                         buffers);
  forward_rows(l, y, mid, b, cols, upper_only, buffers);
}

/// Columns [a, b) of the factor in place, in all rows from a down, every term k < a already
/// subtracted.
bool factor_columns(Columns l, Index n, Index a, Index b, PackBuffers& buffers) {
  if (b - a <= kLeafRows) return detail::cholesky_panel(l.at(a, a), n - a, b - a);
  const Index mid = half_point(a, b);
  if (!factor_columns(l, n, a, mid, buffers)) return false;
  // Entry (r, c) of the rest takes L(r, k) L(c, k) over the left half's columns k.
  const Strided left{&l(mid, a), 1, l.ld};
  const Strided left_transposed{&l(mid, a), l.ld, 1};
  detail::ordered_update(l.at(mid, mid), n - mid, b - mid, mid - a, left, left_transposed, true, buffers);
  return factor_columns(l, n, mid, b, buffers);
}

/// Every column of `y` (n rows) replaced by its forward solve.
void forward_in_place(DenseView l, Eigen::MatrixXd& y, bool upper_only) {
  PackBuffers buffers;
  forward_rows(columns_of(l), Columns{y.data(), y.outerStride()}, 0, y.rows(), y.cols(), upper_only, buffers);
}

/// Every column of `x` (n rows) replaced by its back solve with L^T.
void back_in_place(DenseView l, Eigen::MatrixXd& x) {
  detail::back_block(columns_of(l), Columns{x.data(), x.outerStride()}, x.rows(), x.cols());
}

/// Square tiles of the transposes, so that both sides stay in cache.
constexpr Index kTransposeTile = 32;

/// Calls `visit(i, j)` once for every entry of the strict lower triangle of an n x n matrix,
/// tile by tile, so that (i, j) and (j, i) both stay in cache.
template <class Visit>
void lower_by_tiles(Index n, Visit visit) {
  for (Index j0 = 0; j0 < n; j0 += kTransposeTile) {
    for (Index i0 = j0; i0 < n; i0 += kTransposeTile) {
      const Index i1 = std::min(n, i0 + kTransposeTile);
      const Index j1 = std::min(n, j0 + kTransposeTile);
      for (Index j = j0; j < j1; ++j) {
        for (Index i = std::max(i0, j + 1); i < i1; ++i) visit(i, j);
      }
    }
  }
}

/// A copy of `a` on huge-page storage, with polls.
Eigen::MatrixXd copy_of(DenseView a) { return solver::dense_copy(a); }

}  // namespace

std::optional<Eigen::MatrixXd> dense_cholesky(DenseView a) {
  const Index n = a.rows();
  // Only the lower triangle enters the factor; the upper one is scratch for the tiles across
  // the diagonal and is zeroed at the end.
  Eigen::MatrixXd l = copy_of(a);
  PackBuffers buffers;
  if (!factor_columns(Columns{l.data(), l.outerStride()}, n, 0, n, buffers)) return std::nullopt;
  l.triangularView<Eigen::StrictlyUpper>().setZero();
  return l;
}

std::vector<double> forward_substitute(DenseView l, std::span<const double> b) {
  const Index n = l.rows();
  std::vector<double> y(b.begin(), b.begin() + n);
  // Column by column: entry i still receives its subtractions in ascending j.
  for (Index j = 0; j < n; ++j) {
    y[j] = y[j] / l(j, j);
    detail::subtract_scaled(y.data() + j + 1, l.col(j).data() + j + 1, n - j - 1, y[j]);
  }
  return y;
}

std::vector<double> back_substitute(DenseView l, std::span<const double> y) {
  const Index n = l.rows();
  std::vector<double> x(static_cast<std::size_t>(n));
  for (Index i = n - 1; i >= 0; --i) {
    double s = y[i];
    const double* c = l.col(i).data();
    for (Index k = i + 1; k < n; ++k) s -= c[k] * x[k];
    x[i] = s / c[i];
  }
  return x;
}

std::vector<double> cholesky_solve(DenseView l, std::span<const double> b) {
  const std::vector<double> y = forward_substitute(l, b);
  return back_substitute(l, y);
}

Eigen::MatrixXd forward_substitute_columns(DenseView l, DenseView b) {
  Eigen::MatrixXd y = copy_of(b.topRows(l.rows()));
  forward_in_place(l, y, false);
  return y;
}

Eigen::MatrixXd back_substitute_columns(DenseView l, DenseView y) {
  Eigen::MatrixXd x = copy_of(y.topRows(l.rows()));
  back_in_place(l, x);
  return x;
}

std::vector<double> dense_matvec(DenseView a, std::span<const double> x) {
  const Index m = a.rows();
  std::vector<double> y(static_cast<std::size_t>(m), 0.0);
  // Column by column: entry i still adds its terms in ascending j.
  for (std::size_t j = 0; j < x.size(); ++j) detail::add_scaled(y.data(), a.col(static_cast<Index>(j)).data(), m, x[j]);
  return y;
}

std::optional<std::pair<Eigen::VectorXd, Eigen::MatrixXd>> dense_symmetric_eigen(DenseView c) {
  std::optional<solver::SymmetricEigen> decomposition = solver::symmetric_eigen(c);
  if (!decomposition) return std::nullopt;
  return std::pair<Eigen::VectorXd, Eigen::MatrixXd>{std::move(decomposition->values),
                                                     std::move(decomposition->vectors)};
}

Eigen::MatrixXd reduce_to_standard(DenseView l, DenseView a) {
  Eigen::MatrixXd c = copy_of(a);
  forward_in_place(l, c, false);
  // Column i of the transpose of C is the forward solve of row i of W; its entries down to
  // the diagonal are C's lower triangle, which the mirror completes.
  lower_by_tiles(c.rows(), [&c](Index i, Index j) { std::swap(c(i, j), c(j, i)); });
  forward_in_place(l, c, true);
  lower_by_tiles(c.rows(), [&c](Index i, Index j) { c(i, j) = c(j, i); });
  return c;
}

std::optional<EigenPairs> generalized_eigenpairs(DenseView a, DenseView b) {
  if (a.rows() == 0) return EigenPairs{};
  std::optional<Eigen::MatrixXd> l = dense_cholesky(b);
  if (!l) return std::nullopt;
  // Each stage asks for a stop within its own blocks as well as between stages.
  poll_interrupt();
  Eigen::MatrixXd reduced = reduce_to_standard(*l, a);
  poll_interrupt();
  std::optional<solver::SymmetricEigen> decomposition = solver::symmetric_eigen(std::move(reduced));
  if (!decomposition) return std::nullopt;
  poll_interrupt();
  const Eigen::VectorXd& values = decomposition->values;
  back_in_place(*l, decomposition->vectors);
  return EigenPairs{std::vector<double>(values.begin(), values.end()), std::move(decomposition->vectors)};
}

std::optional<std::vector<double>> generalized_eigenvalues(DenseView a, DenseView b) {
  if (a.rows() == 0) return std::vector<double>{};
  std::optional<Eigen::MatrixXd> l = dense_cholesky(b);
  if (!l) return std::nullopt;
  poll_interrupt();
  Eigen::MatrixXd reduced = reduce_to_standard(*l, a);
  poll_interrupt();
  std::optional<Eigen::VectorXd> values = solver::symmetric_eigenvalues(std::move(reduced));
  if (!values) return std::nullopt;
  return std::vector<double>(values->begin(), values->end());
}

}  // namespace ksn::analysis
