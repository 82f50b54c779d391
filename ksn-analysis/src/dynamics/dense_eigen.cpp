// Dense symmetric routines: Cholesky factor, triangular solves, matrix-vector product and
// the reduction of the generalised eigenproblem. Each entry is one chain of subtractions in
// ascending index order; the speed comes from running eight independent chains side by
// side (eight rows of the factor, or eight right-hand sides), never from reordering a chain.
#include "ksn/analysis/dense_eigen.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "ksn/util/interrupt.hpp"
#include "lanes.hpp"

namespace ksn::analysis {

namespace {

using Index = Eigen::Index;

using detail::Pack;
using detail::splat;
constexpr Index kPacks = static_cast<Index>(detail::kPacks);
constexpr Index kLanes = static_cast<Index>(detail::kLanes);

/// Strip storage: row r holds the eight lanes of row r of the strip's columns.
class Strip {
 public:
  explicit Strip(Index rows) : packs_(static_cast<std::size_t>(rows * kPacks)) {}
  Pack* row(Index r) { return packs_.data() + r * kPacks; }
  double get(Index r, Index lane) const { return packs_[static_cast<std::size_t>(r * kPacks + lane / 2)][lane % 2]; }
  void set(Index r, Index lane, double v) { packs_[static_cast<std::size_t>(r * kPacks + lane / 2)][lane % 2] = v; }

  /// Columns m0 .. m0 + width of `b` into the lanes, unused lanes zero.
  void load(DenseView b, Index m0, Index width) {
    for (Index r = 0; r < b.rows(); ++r) {
      for (Index lane = 0; lane < kLanes; ++lane) set(r, lane, lane < width ? b(r, m0 + lane) : 0.0);
    }
  }
  void store(Eigen::MatrixXd& out, Index m0, Index width) const {
    for (Index lane = 0; lane < width; ++lane) {
      for (Index r = 0; r < out.rows(); ++r) out(r, m0 + lane) = get(r, lane);
    }
  }

 private:
  std::vector<Pack> packs_;
};

/// s <- s - f * y over the eight lanes.
inline void subtract_scaled(Pack* s, double f, const Pack* y) {
  const Pack ff = splat(f);
  for (Index q = 0; q < kPacks; ++q) s[q] -= ff * y[q];
}

inline void divide(Pack* s, double d) {
  const Pack dd = splat(d);
  for (Index q = 0; q < kPacks; ++q) s[q] /= dd;
}

/// Forward solve of every lane: row r of L is column r of `lt`.
void forward_strip(const Eigen::MatrixXd& lt, Strip& strip) {
  const Index n = lt.rows();
  for (Index r = 0; r < n; ++r) {
    Pack s[kPacks];
    const Pack* in = strip.row(r);
    for (Index q = 0; q < kPacks; ++q) s[q] = in[q];
    const double* c = lt.col(r).data();
    for (Index k = 0; k < r; ++k) subtract_scaled(s, c[k], strip.row(k));
    divide(s, c[r]);
    Pack* out = strip.row(r);
    for (Index q = 0; q < kPacks; ++q) out[q] = s[q];
  }
}

/// Back solve with L^T of every lane, reading column r of L below the diagonal.
void back_strip(DenseView l, Strip& strip) {
  const Index n = l.rows();
  for (Index r = n - 1; r >= 0; --r) {
    Pack s[kPacks];
    const Pack* in = strip.row(r);
    for (Index q = 0; q < kPacks; ++q) s[q] = in[q];
    const double* c = l.col(r).data();
    for (Index k = r + 1; k < n; ++k) subtract_scaled(s, c[k], strip.row(k));
    divide(s, c[r]);
    Pack* out = strip.row(r);
    for (Index q = 0; q < kPacks; ++q) out[q] = s[q];
  }
}

/// Runs `solve` on the columns of `b`, eight at a time.
template <class Solve>
Eigen::MatrixXd solve_in_strips(DenseView b, Solve solve) {
  Eigen::MatrixXd out(b.rows(), b.cols());
  Strip strip(b.rows());
  for (Index m0 = 0; m0 < b.cols(); m0 += kLanes) {
    const Index width = std::min(kLanes, b.cols() - m0);
    strip.load(b, m0, width);
    solve(strip);
    strip.store(out, m0, width);
  }
  return out;
}

Eigen::MatrixXd forward_columns_with(const Eigen::MatrixXd& lt, DenseView b) {
  return solve_in_strips(b, [&lt](Strip& strip) { forward_strip(lt, strip); });
}

}  // namespace

std::optional<Eigen::MatrixXd> dense_cholesky(DenseView a) {
  const Index n = a.rows();
  Eigen::MatrixXd l = Eigen::MatrixXd::Zero(n, n);
  // Rows of L as contiguous columns, for the dot products of later strips.
  Eigen::MatrixXd lt = Eigen::MatrixXd::Zero(n, n);
  Strip strip(n);
  for (Index j0 = 0; j0 < n; j0 += kLanes) {
    const Index width = std::min(kLanes, n - j0);
    // Columns left of the strip: L(j, i) for the strip's rows j, eight rows at a time.
    for (Index i = 0; i < j0; ++i) {
      Pack s[kPacks];
      for (Index lane = 0; lane < kLanes; ++lane) s[lane / 2][lane % 2] = lane < width ? a(j0 + lane, i) : 0.0;
      const double* c = lt.col(i).data();
      for (Index k = 0; k < i; ++k) subtract_scaled(s, c[k], strip.row(k));
      divide(s, c[i]);
      Pack* out = strip.row(i);
      for (Index q = 0; q < kPacks; ++q) out[q] = s[q];
    }
    // The diagonal block, one column at a time.
    for (Index li = 0; li < width; ++li) {
      const Index i = j0 + li;
      for (Index lane = 0; lane < kLanes; ++lane) strip.set(i, lane, 0.0);
      double d = a(i, i);
      for (Index k = 0; k < i; ++k) d -= strip.get(k, li) * strip.get(k, li);
      if (d <= 0.0) return std::nullopt;
      const double lii = std::sqrt(d);
      strip.set(i, li, lii);
      for (Index lane = li + 1; lane < width; ++lane) {
        double s = a(j0 + lane, i);
        for (Index k = 0; k < i; ++k) s -= strip.get(k, lane) * strip.get(k, li);
        strip.set(i, lane, s / lii);
      }
    }
    for (Index lane = 0; lane < width; ++lane) {
      const Index j = j0 + lane;
      for (Index k = 0; k <= j; ++k) {
        const double v = strip.get(k, lane);
        l(j, k) = v;
        lt(k, j) = v;
      }
    }
  }
  return l;
}

std::vector<double> forward_substitute(DenseView l, std::span<const double> b) {
  const Index n = l.rows();
  std::vector<double> y(b.begin(), b.begin() + n);
  // Column by column: entry i still receives its subtractions in ascending j.
  for (Index j = 0; j < n; ++j) {
    y[j] = y[j] / l(j, j);
    const double yj = y[j];
    const double* c = l.col(j).data();
    for (Index i = j + 1; i < n; ++i) y[i] -= c[i] * yj;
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
  const Eigen::MatrixXd lt = l.transpose();
  return forward_columns_with(lt, b);
}

Eigen::MatrixXd back_substitute_columns(DenseView l, DenseView y) {
  return solve_in_strips(y, [&l](Strip& strip) { back_strip(l, strip); });
}

std::vector<double> dense_matvec(DenseView a, std::span<const double> x) {
  const Index m = a.rows();
  std::vector<double> y(static_cast<std::size_t>(m), 0.0);
  // Column by column: entry i still adds its terms in ascending j.
  for (std::size_t j = 0; j < x.size(); ++j) {
    const double xj = x[j];
    const double* c = a.col(static_cast<Index>(j)).data();
    for (Index i = 0; i < m; ++i) y[i] += c[i] * xj;
  }
  return y;
}

std::optional<std::pair<Eigen::VectorXd, Eigen::MatrixXd>> dense_symmetric_eigen(DenseView c) {
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(c, Eigen::ComputeEigenvectors);
  if (solver.info() != Eigen::Success) return std::nullopt;
  return std::pair<Eigen::VectorXd, Eigen::MatrixXd>{solver.eigenvalues(), solver.eigenvectors()};
}

Eigen::MatrixXd reduce_to_standard(DenseView l, DenseView a) {
  const Eigen::MatrixXd lt = l.transpose();
  Eigen::MatrixXd w = forward_columns_with(lt, a);
  w.transposeInPlace();
  Eigen::MatrixXd c = forward_columns_with(lt, w);
  c.transposeInPlace();
  return c;
}

std::optional<EigenPairs> generalized_eigenpairs(DenseView a, DenseView b) {
  if (a.rows() == 0) return EigenPairs{};
  std::optional<Eigen::MatrixXd> l = dense_cholesky(b);
  if (!l) return std::nullopt;
  // Polled between the stages, each one call that runs to its end.
  poll_interrupt();
  std::optional<std::pair<Eigen::VectorXd, Eigen::MatrixXd>> decomposition;
  {
    const Eigen::MatrixXd reduced = reduce_to_standard(*l, a);
    poll_interrupt();
    decomposition = dense_symmetric_eigen(reduced);
  }
  if (!decomposition) return std::nullopt;
  poll_interrupt();
  const Eigen::VectorXd& values = decomposition->first;
  return EigenPairs{std::vector<double>(values.begin(), values.end()),
                    back_substitute_columns(*l, decomposition->second)};
}

std::optional<std::vector<double>> generalized_eigenvalues(DenseView a, DenseView b) {
  if (a.rows() == 0) return std::vector<double>{};
  std::optional<Eigen::MatrixXd> l = dense_cholesky(b);
  if (!l) return std::nullopt;
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(reduce_to_standard(*l, a), Eigen::EigenvaluesOnly);
  if (solver.info() != Eigen::Success) return std::nullopt;
  const Eigen::VectorXd& values = solver.eigenvalues();
  return std::vector<double>(values.begin(), values.end());
}

}  // namespace ksn::analysis
