// Pivoted LDLᵀ of a symmetric positive semi-definite matrix, with its zero modes.
#include "semidefinite.hpp"

#include <cmath>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

namespace ksn::analysis::nonlinear {
namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

/// A pivot that keeps less than this share of its unknown's own diagonal is taken as zero: the
/// remaining unknowns then move together without deforming anything.
constexpr double kPivotRatio = 1e-11;

}  // namespace

SemidefiniteStep solve_semidefinite(MatrixXd a, const VectorXd& rhs, double tol) {
  const Index m = a.rows();
  VectorXd own = a.diagonal();
  std::vector<Index> perm(static_cast<std::size_t>(m));
  std::iota(perm.begin(), perm.end(), Index{0});
  Index r = 0;
  for (; r < m; ++r) {
    Index best = -1;
    double best_ratio = kPivotRatio;
    for (Index j = r; j < m; ++j) {
      const double ratio = own(j) > 0.0 ? a(j, j) / own(j) : 0.0;
      if (ratio > best_ratio) {
        best = j;
        best_ratio = ratio;
      }
    }
    if (best < 0) break;
    if (best != r) {
      a.row(r).swap(a.row(best));
      a.col(r).swap(a.col(best));
      std::swap(own(r), own(best));
      std::swap(perm[static_cast<std::size_t>(r)], perm[static_cast<std::size_t>(best)]);
    }
    const double d = a(r, r);
    const Index rest = m - r - 1;
    if (rest > 0) {
      const VectorXd col = a.col(r).tail(rest);
      a.bottomRightCorner(rest, rest).noalias() -= (col / d) * col.transpose();
      a.col(r).tail(rest) = col / d;
      a.row(r).tail(rest) = (col / d).transpose();
    }
  }
  VectorXd b(m);
  for (Index i = 0; i < m; ++i) b(i) = rhs(perm[static_cast<std::size_t>(i)]);
  const auto l11 = a.topLeftCorner(r, r).triangularView<Eigen::UnitLower>();
  const VectorXd y = l11.solve(b.head(r));
  const Index k = m - r;
  const MatrixXd l21 = a.bottomLeftCorner(k, r);
  const VectorXd c = b.tail(k) - l21 * y;
  // X = L11⁻ᵀ L21ᵀ: the zero mode z_j is (−X e_j, e_j) in pivot order.
  const MatrixXd x = l11.transpose().solve(l21.transpose());
  bool works = false;
  for (Index j = 0; j < k; ++j) {
    if (std::fabs(c(j)) > tol * (1.0 + x.col(j).lpNorm<1>())) works = true;
  }
  VectorXd q(m);
  if (works) {
    q.head(r) = -(x * c);
    q.tail(k) = c;
  } else {
    q.head(r) = l11.transpose().solve(VectorXd(y.array() / a.diagonal().head(r).array()));
    q.tail(k).setZero();
  }
  SemidefiniteStep out{VectorXd(m), works};
  for (Index i = 0; i < m; ++i) out.p(perm[static_cast<std::size_t>(i)]) = q(i);
  return out;
}

}  // namespace ksn::analysis::nonlinear
