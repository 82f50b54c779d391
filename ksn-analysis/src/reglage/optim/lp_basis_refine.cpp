// The primal values and duals of a final simplex basis solved afresh from the programme's own
// columns: a tableau carries the rounding of every pivot it went through, a fresh
// factorisation of the basis matrix only its own.
#include <cmath>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ksn/analysis/lp_simplex.hpp"

namespace ksn::analysis {
namespace {

/// B = P L U by Gaussian elimination with partial pivoting, row-major, solving B z = b and
/// Bᵀ y = c.
class BasisLu {
 public:
  /// Factorises the m x m matrix `b`; absent when a pivot vanishes.
  static std::optional<BasisLu> of(std::vector<double> b, std::size_t m) {
    BasisLu lu;
    lu.m_ = m;
    lu.perm_.resize(m);
    for (std::size_t r = 0; r < m; ++r) lu.perm_[r] = r;
    for (std::size_t c = 0; c < m; ++c) {
      std::size_t p = c;
      for (std::size_t r = c + 1; r < m; ++r) {
        if (std::fabs(b[r * m + c]) > std::fabs(b[p * m + c])) p = r;
      }
      if (!(std::fabs(b[p * m + c]) > 0.0)) return std::nullopt;
      if (p != c) {
        for (std::size_t k = 0; k < m; ++k) std::swap(b[p * m + k], b[c * m + k]);
        std::swap(lu.perm_[p], lu.perm_[c]);
      }
      const double pivot = b[c * m + c];
      for (std::size_t r = c + 1; r < m; ++r) {
        const double f = b[r * m + c] / pivot;
        b[r * m + c] = f;
        if (f == 0.0) continue;
        for (std::size_t k = c + 1; k < m; ++k) b[r * m + k] -= f * b[c * m + k];
      }
    }
    lu.a_ = std::move(b);
    return lu;
  }

  /// z with B z = rhs.
  std::vector<double> solve(std::span<const double> rhs) const {
    std::vector<double> z(m_);
    for (std::size_t r = 0; r < m_; ++r) {
      double s = rhs[perm_[r]];
      for (std::size_t k = 0; k < r; ++k) s -= a_[r * m_ + k] * z[k];
      z[r] = s;
    }
    for (std::size_t r = m_; r-- > 0;) {
      double s = z[r];
      for (std::size_t k = r + 1; k < m_; ++k) s -= a_[r * m_ + k] * z[k];
      z[r] = s / a_[r * m_ + r];
    }
    return z;
  }

  /// y with Bᵀ y = rhs.
  std::vector<double> solve_transposed(std::span<const double> rhs) const {
    std::vector<double> w(m_);
    for (std::size_t r = 0; r < m_; ++r) {
      double s = rhs[r];
      for (std::size_t k = 0; k < r; ++k) s -= a_[k * m_ + r] * w[k];
      w[r] = s / a_[r * m_ + r];
    }
    for (std::size_t r = m_; r-- > 0;) {
      double s = w[r];
      for (std::size_t k = r + 1; k < m_; ++k) s -= a_[k * m_ + r] * w[k];
      w[r] = s;
    }
    std::vector<double> y(m_);
    for (std::size_t r = 0; r < m_; ++r) y[perm_[r]] = w[r];
    return y;
  }

 private:
  std::size_t m_ = 0;
  std::vector<double> a_;
  std::vector<std::size_t> perm_;
};

/// Entry (row r, column j) of the programme with its artificial columns: a structural column
/// of the rows, or column j − ncol of the identity.
double entry(const StandardLp& lp, std::size_t r, std::size_t j) {
  if (j < lp.ncol) return lp.rows[r][j];
  return j - lp.ncol == r ? 1.0 : 0.0;
}

/// `solve` applied once, then once more to the residual it leaves.
template <class Solve, class Residual>
std::vector<double> refined(const Solve& solve, const Residual& residual, std::span<const double> rhs) {
  std::vector<double> z = solve(rhs);
  const std::vector<double> dz = solve(residual(z));
  for (std::size_t k = 0; k < z.size(); ++k) z[k] += dz[k];
  return z;
}

}  // namespace

bool refine_lp_solution(const StandardLp& lp, LpSolution& solution) {
  const std::size_t m = lp.rows.size();
  const std::vector<std::size_t>& basis = solution.basis;
  if (basis.size() != m) return false;
  std::vector<double> b(m * m);
  for (std::size_t r = 0; r < m; ++r) {
    for (std::size_t c = 0; c < m; ++c) b[r * m + c] = entry(lp, r, basis[c]);
  }
  const std::optional<BasisLu> lu = BasisLu::of(b, m);
  if (!lu) return false;

  // B z_B = rhs: the basic values.
  const auto solve = [&](std::span<const double> v) { return lu->solve(v); };
  const auto primal_residual = [&](const std::vector<double>& z) {
    std::vector<double> r(lp.rhs);
    for (std::size_t i = 0; i < m; ++i) {
      for (std::size_t c = 0; c < m; ++c) r[i] -= b[i * m + c] * z[c];
    }
    return r;
  };
  const std::vector<double> z = refined(solve, primal_residual, lp.rhs);

  // Bᵀ y = c_B: the duals, the phase-2 cost being 0 on the artificial columns.
  std::vector<double> c_b(m, 0.0);
  for (std::size_t c = 0; c < m; ++c) c_b[c] = basis[c] < lp.ncol ? lp.cost[basis[c]] : 0.0;
  const auto solve_t = [&](std::span<const double> v) { return lu->solve_transposed(v); };
  const auto dual_residual = [&](const std::vector<double>& y) {
    std::vector<double> r(c_b);
    for (std::size_t c = 0; c < m; ++c) {
      for (std::size_t i = 0; i < m; ++i) r[c] -= b[i * m + c] * y[i];
    }
    return r;
  };
  std::vector<double> y = refined(solve_t, dual_residual, c_b);

  solution.primal.assign(lp.ncol, 0.0);
  for (std::size_t c = 0; c < m; ++c) {
    if (basis[c] < lp.ncol) solution.primal[basis[c]] = z[c];
  }
  solution.duals = std::move(y);
  solution.objective = 0.0;
  for (std::size_t j = 0; j < lp.ncol; ++j) solution.objective += solution.primal[j] * lp.cost[j];
  return true;
}

}  // namespace ksn::analysis
