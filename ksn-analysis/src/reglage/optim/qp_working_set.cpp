// The primal working-set method of a convex quadratic model, and the L2 objective on it.
#include <algorithm>
#include <cmath>

#include "ksn/analysis/lp_simplex.hpp"
#include "ksn/analysis/dense_ops.hpp"
#include "ksn/analysis/qp_working_set.hpp"

namespace ksn::analysis {
namespace {

constexpr const char* kKktSystem = "QP working-set KKT system";

OptimError singular() { return OptimError{OptimError::SingularKkt{kKktSystem}}; }

}  // namespace

std::size_t qp_iteration_cap(std::size_t n, std::size_t m_e, std::size_t m_i) {
  return 50 * (n + m_e + m_i) + 50;
}

namespace {

/// Powers of two r (rows) and c (columns) that bring every row and column of `a` (k x k,
/// row-major) to a largest |entry| within a factor of two of 1, by a few of Ruiz's alternating
/// square-root passes; exact, since a power of two scales without rounding. The saddle systems
/// here hold a curvature block that grows with the goals' nonlinearity beside rows scaled to 1,
/// and a pivot judged against the largest entry of the whole unscaled matrix would read a
/// well-posed system as singular.
void equilibrate(std::vector<double>& a, std::size_t k, std::vector<int>& r, std::vector<int>& c) {
  r.assign(k, 0);
  c.assign(k, 0);
  for (int pass = 0; pass < 8; ++pass) {
    bool changed = false;
    for (int side = 0; side < 2; ++side) {
      for (std::size_t i = 0; i < k; ++i) {
        double big = 0.0;
        for (std::size_t j = 0; j < k; ++j) big = std::max(big, std::fabs(side == 0 ? a[i * k + j] : a[j * k + i]));
        if (!(big > 0.0) || !std::isfinite(big)) continue;
        int e = 0;
        std::frexp(big, &e);
        const int shift = -(e / 2);
        if (shift == 0) continue;
        changed = true;
        for (std::size_t j = 0; j < k; ++j) {
          double& v = side == 0 ? a[i * k + j] : a[j * k + i];
          v = std::ldexp(v, shift);
        }
        (side == 0 ? r : c)[i] += shift;
      }
    }
    if (!changed) break;
  }
}

}  // namespace

std::expected<std::vector<double>, OptimError> solve_dense_kkt(std::vector<double> a, std::vector<double> b,
                                                               std::size_t k) {
  if (k == 0) return std::vector<double>{};
  std::vector<int> row_shift, column_shift;
  equilibrate(a, k, row_shift, column_shift);
  for (std::size_t i = 0; i < k; ++i) b[i] = std::ldexp(b[i], row_shift[i]);
  const double largest = max_abs(a);
  if (largest == 0.0) return std::unexpected(singular());
  for (std::size_t c = 0; c < k; ++c) {
    std::size_t p = c;
    for (std::size_t r = c + 1; r < k; ++r) {
      if (std::fabs(a[r * k + c]) > std::fabs(a[p * k + c])) p = r;
    }
    const double pivot_size = std::fabs(a[p * k + c]);
    if (1e-14 * largest >= pivot_size || std::isnan(pivot_size)) return std::unexpected(singular());
    if (p != c) {
      std::swap_ranges(a.begin() + static_cast<std::ptrdiff_t>(p * k), a.begin() + static_cast<std::ptrdiff_t>(p * k + k),
                       a.begin() + static_cast<std::ptrdiff_t>(c * k));
      std::swap(b[p], b[c]);
    }
    const double pivot = a[c * k + c];
    for (std::size_t r = c + 1; r < k; ++r) {
      const double f = a[r * k + c] / pivot;
      if (f == 0.0) continue;
      a[r * k + c] = 0.0;
      for (std::size_t j = c + 1; j < k; ++j) a[r * k + j] -= f * a[c * k + j];
      b[r] -= f * b[c];
    }
  }
  std::vector<double> x(k, 0.0);
  for (std::size_t c = k; c-- > 0;) {
    double s = b[c];
    for (std::size_t j = c + 1; j < k; ++j) s -= a[c * k + j] * x[j];
    x[c] = s / a[c * k + c];
  }
  for (std::size_t i = 0; i < k; ++i) x[i] = std::ldexp(x[i], column_shift[i]);
  return x;
}

std::optional<std::size_t> working_set_leaving(std::span<const double> multipliers) {
  std::optional<std::size_t> out;
  for (std::size_t i = 0; i < multipliers.size(); ++i) {
    if (multipliers[i] < -1e-11 && (!out || multipliers[i] < multipliers[*out])) out = i;
  }
  return out;
}

std::expected<WorkingSetOptimum, OptimError> solve_working_set(std::size_t n, std::span<const double> h,
                                                               std::span<const double> q,
                                                               std::span<const ConstraintRow> eq,
                                                               std::span<const ConstraintRow> ineq,
                                                               std::vector<double> x, std::vector<std::size_t> working) {
  const auto gradient = [&](std::span<const double> at) {
    std::vector<double> g(q.begin(), q.end());
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) g[i] += h[i * n + j] * at[j];
    }
    return g;
  };

  const std::size_t m_e = eq.size();
  const std::size_t cap = qp_iteration_cap(n, m_e, ineq.size());
  std::sort(working.begin(), working.end());
  std::vector<double> sol;
  std::size_t solves = 0;
  // True after a full step that no row blocked: x is then the minimum on W, and the next
  // step is only the rounding of the solve, which on nearly parallel rows can exceed any
  // fixed threshold and would otherwise be taken again and again.
  bool on_minimum = false;
  while (true) {
    if (solves >= cap) return std::unexpected(OptimError{OptimError::PivotCap{"QP active set", cap}});
    const std::size_t k = n + m_e + working.size();
    std::vector<double> a(k * k, 0.0), rhs(k, 0.0);
    const std::vector<double> g = gradient(x);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) a[i * k + j] = h[i * n + j];
      rhs[i] = -g[i];
    }
    const auto place = [&](const ConstraintRow& row, std::size_t at) {
      for (std::size_t i = 0; i < n; ++i) {
        a[at * k + i] = row.coefficients[i];
        a[i * k + at] = row.coefficients[i];
      }
      rhs[at] = row.rhs - dot(row.coefficients, x);
    };
    for (std::size_t e = 0; e < m_e; ++e) place(eq[e], n + e);
    for (std::size_t s = 0; s < working.size(); ++s) place(ineq[working[s]], n + m_e + s);
    ++solves;
    if (m_e + working.size() == n) {
      // As many rows as unknowns fix x: the step is zero and only the multipliers are solved
      // for. Through the full system, the rounding of multipliers that grow as the rows near
      // dependence would come back as a step off the rows that the start point meets.
      std::vector<double> at(n * n), minus_g(n);
      for (std::size_t i = 0; i < n; ++i) {
        minus_g[i] = rhs[i];
        for (std::size_t r = 0; r < n; ++r) at[i * n + r] = a[i * k + n + r];
      }
      auto multipliers = solve_dense_kkt(std::move(at), std::move(minus_g), n);
      if (!multipliers) return std::unexpected(std::move(multipliers.error()));
      sol.assign(k, 0.0);
      std::copy(multipliers->begin(), multipliers->end(), sol.begin() + static_cast<std::ptrdiff_t>(n));
    } else {
      auto solved = solve_dense_kkt(std::move(a), std::move(rhs), k);
      if (!solved) return std::unexpected(std::move(solved.error()));
      sol = std::move(*solved);
    }
    const std::span<const double> p(sol.data(), n);
    if (on_minimum || max_abs(p) <= (max_abs(x) + 1.0) * 1e-12) {
      const std::span<const double> ws(sol.data() + n + m_e, working.size());
      const std::optional<std::size_t> leave = working_set_leaving(ws);
      if (!leave) break;
      working.erase(working.begin() + static_cast<std::ptrdiff_t>(*leave));
      on_minimum = false;
      continue;
    }
    double tau = 1.0;
    std::optional<std::size_t> blocking;
    for (std::size_t j = 0; j < ineq.size(); ++j) {
      if (std::binary_search(working.begin(), working.end(), j)) continue;
      const double ap = dot(ineq[j].coefficients, p);
      if (!(ap > 1e-11)) continue;
      const double t = std::max(0.0, (ineq[j].rhs - dot(ineq[j].coefficients, x)) / ap);
      if (t < tau - (tau + 1.0) * 1e-15) {
        tau = t;
        blocking = j;
      }
    }
    for (std::size_t i = 0; i < n; ++i) x[i] += tau * p[i];
    on_minimum = !blocking;
    if (blocking) {
      working.insert(std::upper_bound(working.begin(), working.end(), *blocking), *blocking);
    }
  }

  WorkingSetOptimum out;
  out.equality_multipliers.assign(sol.begin() + static_cast<std::ptrdiff_t>(n),
                                  sol.begin() + static_cast<std::ptrdiff_t>(n + m_e));
  out.inequality_multipliers.assign(ineq.size(), 0.0);
  for (std::size_t s = 0; s < working.size(); ++s) out.inequality_multipliers[working[s]] = sol[n + m_e + s];
  out.gradient = gradient(x);
  out.x = std::move(x);
  return out;
}

std::expected<L2Solution, OptimError> solve_l2_working_set(std::size_t n, std::span<const double> w,
                                                           std::span<const ConstraintRow> eq,
                                                           std::span<const ConstraintRow> ineq,
                                                           const QpCurvature& curvature) {
  auto start = solve_lp_two_phase(encode_norm_lp(n, eq, ineq, LpObjective{}));
  if (!start) return std::unexpected(std::move(start.error()));
  // The Hessian H (row-major) and the constant part q of the gradient H x + q.
  std::vector<double> h(n * n, 0.0), q(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) h[i * n + i] = 2.0 * w[i] * w[i];
  if (!curvature.matrix.empty()) {
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        const double c = curvature.matrix[i * n + j];
        h[i * n + j] += c;
        q[i] -= c * curvature.centre[j];
      }
    }
  }
  auto optimum = solve_working_set(n, h, q, eq, ineq, decode_split(start->primal, n), {});
  if (!optimum) return std::unexpected(std::move(optimum.error()));

  L2Solution out;
  out.equality_multipliers = std::move(optimum->equality_multipliers);
  out.inequality_multipliers = std::move(optimum->inequality_multipliers);
  const double scale = max_abs(optimum->gradient);
  auto kkt = verify_kkt(optimum->x, optimum->gradient, eq, ineq, out.equality_multipliers,
                        out.inequality_multipliers, scale);
  if (!kkt) return std::unexpected(std::move(kkt.error()));
  out.kkt = *kkt;
  for (std::size_t i = 0; i < n; ++i) out.objective += (w[i] * optimum->x[i]) * (w[i] * optimum->x[i]);
  out.x = std::move(optimum->x);
  return out;
}

}  // namespace ksn::analysis
