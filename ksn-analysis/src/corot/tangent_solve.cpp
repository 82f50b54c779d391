// Solves with the held tangent: the symmetric LDLT factor alone, or, when nodal moments give
// the tangent a skew part, GMRES on the whole tangent with that factor as right preconditioner.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include <Eigen/Dense>

#include "ksn/analysis/corot_solve.hpp"
#include "ksn/analysis/dense_ops.hpp"

namespace ksn::analysis {

namespace {

/// The skew part has rank 2 per moment node, so the Krylov space closes within 2 m + 1 steps;
/// the cap only bounds the memory of many moment nodes.
constexpr std::size_t kMaxKrylov = 60;
/// Relative to |b|: far below what a Newton step of the co-rotational solves needs.
constexpr double kKrylovTolerance = 1e-14;

double norm2(std::span<const double> v) {
  double s = 0.0;
  for (const double x : v) s += x * x;
  return std::sqrt(s);
}

/// y += N x, N the skew blocks.
void add_skew_product(std::span<const MomentSkew> skew, std::span<const double> x, std::span<double> y) {
  for (const MomentSkew& s : skew) {
    for (std::size_t a = 0; a < 3; ++a) {
      if (!s.eq[a]) continue;
      double sum = 0.0;
      for (std::size_t b = 0; b < 3; ++b) {
        if (s.eq[b]) sum += s.block(a, b) * x[*s.eq[b]];
      }
      y[*s.eq[a]] += sum;
    }
  }
}

void symmetric_solve(const TangentFactor& held, std::span<double> x) {
  held.factor->solve(x.data(), x.size(), 1);
}

}  // namespace

void solve_tangent_in_place(const TangentFactor& held, std::span<double> x) {
  if (!held.factor) throw std::logic_error("solve_tangent_in_place: no factor held");
  const double b_norm = norm2(x);
  symmetric_solve(held, x);
  if (held.skew.empty()) return;
  // (S + N) x = b with x0 = S^-1 b leaves the residual -N x0; the correction d solves
  // (S + N) d = -N x0 by GMRES on (S + N) S^-1, whose operator is I + N S^-1.
  const std::size_t n = x.size();
  std::vector<double> c(n, 0.0);
  add_skew_product(held.skew, x, c);
  for (double& v : c) v = -v;
  const double beta = norm2(c);
  if (!(beta > kKrylovTolerance * b_norm)) return;
  const std::size_t m = std::min({kMaxKrylov, 2 * held.skew.size() + 1, n});
  std::vector<std::vector<double>> v;   // orthonormal basis
  std::vector<std::vector<double>> y;   // S^-1 v_j
  std::vector<std::vector<double>> h;   // columns of the Hessenberg matrix after the rotations
  std::vector<double> cs, sn, g{beta};
  v.push_back(c);
  for (double& e : v[0]) e /= beta;
  std::size_t k = 0;
  while (k < m) {
    y.push_back(v[k]);
    symmetric_solve(held, y[k]);
    std::vector<double> w = v[k];
    add_skew_product(held.skew, y[k], w);
    std::vector<double> col(k + 2, 0.0);
    // Modified Gram-Schmidt, twice: the basis stays orthogonal to rounding.
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t i = 0; i <= k; ++i) {
        const double hij = dot(w, v[i]);
        col[i] += hij;
        for (std::size_t e = 0; e < n; ++e) w[e] -= hij * v[i][e];
      }
    }
    col[k + 1] = norm2(w);
    for (std::size_t i = 0; i < k; ++i) {
      const double t = cs[i] * col[i] + sn[i] * col[i + 1];
      col[i + 1] = -sn[i] * col[i] + cs[i] * col[i + 1];
      col[i] = t;
    }
    const double r = std::hypot(col[k], col[k + 1]);
    cs.push_back(r == 0.0 ? 1.0 : col[k] / r);
    sn.push_back(r == 0.0 ? 0.0 : col[k + 1] / r);
    const double next = col[k + 1];
    col[k] = r;
    col[k + 1] = 0.0;
    g.push_back(-sn[k] * g[k]);
    g[k] = cs[k] * g[k];
    h.push_back(std::move(col));
    ++k;
    if (!(std::abs(g[k]) > kKrylovTolerance * b_norm) || next == 0.0 || !std::isfinite(next)) break;
    v.push_back(std::move(w));
    for (double& e : v.back()) e /= next;
  }
  // Back substitution of the rotated Hessenberg system; a zero diagonal drops its direction.
  std::vector<double> coef(k, 0.0);
  for (std::size_t i = k; i-- > 0;) {
    double s = g[i];
    for (std::size_t j = i + 1; j < k; ++j) s -= h[j][i] * coef[j];
    coef[i] = h[i][i] == 0.0 ? 0.0 : s / h[i][i];
  }
  for (std::size_t j = 0; j < k; ++j) {
    for (std::size_t e = 0; e < n; ++e) x[e] += coef[j] * y[j][e];
  }
}

int skew_determinant_sign(const TangentFactor& held, std::size_t n) {
  if (!held.factor) throw std::logic_error("skew_determinant_sign: no factor held");
  // det(S + P B P^T) / det(S) = det(I + P^T S^-1 P B) over the free rotation equations of
  // the skew blocks.
  std::vector<std::size_t> eqs;
  for (const MomentSkew& s : held.skew) {
    for (const auto& e : s.eq) {
      if (e) eqs.push_back(*e);
    }
  }
  if (eqs.empty()) return 1;
  const auto k = static_cast<Eigen::Index>(eqs.size());
  Eigen::MatrixXd c(k, k);
  std::vector<double> col(n);
  for (Eigen::Index j = 0; j < k; ++j) {
    std::fill(col.begin(), col.end(), 0.0);
    col[eqs[static_cast<std::size_t>(j)]] = 1.0;
    symmetric_solve(held, col);
    for (Eigen::Index i = 0; i < k; ++i) c(i, j) = col[eqs[static_cast<std::size_t>(i)]];
  }
  Eigen::MatrixXd b = Eigen::MatrixXd::Zero(k, k);
  Eigen::Index offset = 0;
  for (const MomentSkew& s : held.skew) {
    std::array<Eigen::Index, 3> at{-1, -1, -1};
    for (std::size_t a = 0; a < 3; ++a) {
      if (s.eq[a]) at[a] = offset++;
    }
    for (std::size_t a = 0; a < 3; ++a) {
      for (std::size_t bb = 0; bb < 3; ++bb) {
        if (at[a] >= 0 && at[bb] >= 0) b(at[a], at[bb]) = s.block(a, bb);
      }
    }
  }
  const Eigen::MatrixXd m = Eigen::MatrixXd::Identity(k, k) + c * b;
  return m.partialPivLu().determinant() < 0.0 ? -1 : 1;
}

bool tangent_unstable(const TangentFactor& held, std::size_t n) {
  if (!held.factor) throw std::logic_error("tangent_unstable: no factor held");
  const std::uint64_t negative = held.factor->inertia().negative;
  if (held.skew.empty()) return negative != 0;
  return (negative % 2 == 0 ? 1 : -1) * skew_determinant_sign(held, n) < 0;
}

}  // namespace ksn::analysis
