// Weight and row scaling, the LP and QP paths, the certificates and the unscaling.
#include <algorithm>
#include <cmath>

#include "ksn/analysis/lp_simplex.hpp"
#include "ksn/analysis/dense_ops.hpp"
#include "ksn/analysis/optim.hpp"
#include "ksn/analysis/qp_working_set.hpp"

namespace ksn::analysis {
namespace {

/// The rows kept by the scaling, with their scales and problem positions.
struct ScaledRows {
  std::vector<ConstraintRow> rows;
  std::vector<double> scale;
  std::vector<std::size_t> position;
};

/// What the objective's path returns on the scaled problem.
struct ScaledOptimum {
  std::vector<double> x;
  std::vector<double> lambda;
  std::vector<double> mu;
  KktResiduals kkt;
  double objective = 0.0;
};

/// Scales every row to a largest |coefficient| of 1; an all-zero row is dropped when its rhs
/// allows, else its origin is reported.
void scale_rows(std::span<const ConstraintRow> rows, bool equality, ScaledRows& out,
                std::vector<RowOrigin>& offending) {
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const ConstraintRow& row = rows[k];
    const double r = max_abs(row.coefficients);
    if (r != 0.0) {
      ConstraintRow scaled{row.origin, row.coefficients, row.rhs / r};
      for (double& a : scaled.coefficients) a /= r;
      out.rows.push_back(std::move(scaled));
      out.scale.push_back(r);
      out.position.push_back(k);
    } else if (equality ? !(std::fabs(row.rhs) <= 1e-11) : !(row.rhs >= -1e-11)) {
      offending.push_back(row.origin);
    }
  }
}

OptimError violated(const char* name, double residual, double tolerance) {
  return OptimError{OptimError::KktViolated{residual, tolerance, name}};
}

/// The certificates of an L1 or Linf optimum (x, λ, μ), with `model_gradient` the gradient of
/// a curvature added to the norm (empty for none): subgradient, then KKT. A subgradient
/// component is what the rows and the curvature leave, −C (x − c) − Σ λ a − Σ μ a, so it is
/// tested against the size of the terms it sums as well as the weights: multipliers of rows
/// that nearly repeat each other cancel in it, and what survives is their rounding.
std::expected<ScaledOptimum, OptimError> certify_norm(std::vector<double> x, std::vector<double> lambda,
                                                      std::vector<double> mu, std::span<const double> model_gradient,
                                                      std::size_t n, std::span<const double> w, bool linf,
                                                      const ScaledRows& eq, const ScaledRows& ineq) {
  ScaledOptimum out;
  out.x = std::move(x);
  out.lambda = std::move(lambda);
  out.mu = std::move(mu);
  double nu = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = w[i] * std::fabs(out.x[i]);
    nu = linf ? std::max(nu, v) : nu + v;
  }

  const double w_max = w.empty() ? 0.0 : *std::max_element(w.begin(), w.end());
  const double c_w = std::max(1.0, w_max);
  std::vector<double> g(n, 0.0);
  std::vector<double> g_scale(n, c_w);
  for (std::size_t i = 0; i < model_gradient.size(); ++i) {
    g[i] = -model_gradient[i];
    g_scale[i] += std::fabs(model_gradient[i]);
  }
  const auto subtract = [&](const ScaledRows& rows, const std::vector<double>& mult) {
    for (std::size_t k = 0; k < rows.rows.size(); ++k) {
      for (std::size_t i = 0; i < n; ++i) {
        g[i] -= mult[k] * rows.rows[k].coefficients[i];
        g_scale[i] += std::fabs(mult[k] * rows.rows[k].coefficients[i]);
      }
    }
  };
  subtract(eq, out.lambda);
  subtract(ineq, out.mu);

  const double s_x = 1.0 + max_abs(out.x);
  if (!linf) {
    for (std::size_t i = 0; i < n; ++i) {
      const double g_tol = kKktTolerance * g_scale[i];
      if (std::fabs(g[i]) > g_tol + w[i]) {
        return std::unexpected(
            violated("L1 subgradient bound |g| <= w", (std::fabs(g[i]) - w[i]) / g_scale[i], kKktTolerance));
      }
      if (std::fabs(out.x[i]) > kKktTolerance * s_x) {
        const double d = std::fabs(g[i] - (out.x[i] > 0.0 ? 1.0 : -1.0) * w[i]);
        if (d > g_tol) {
          return std::unexpected(violated("L1 subgradient tightness at x != 0", d / g_scale[i], kKktTolerance));
        }
      }
    }
  } else {
    const double g_tol = kKktTolerance * c_w;
    double mass = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      if (out.x[i] * g[i] < -kKktTolerance * g_scale[i] * s_x) {
        return std::unexpected(violated("Linf subgradient sign vs x", -out.x[i] * g[i], kKktTolerance));
      }
      if (!(nu > g_tol)) continue;
      const double s = std::fabs(g[i] / w[i]);
      const double off = std::fabs(w[i] * std::fabs(out.x[i]) - nu);
      if (s > kKktTolerance * g_scale[i] / w[i] && off > s_x * g_tol) {
        return std::unexpected(violated("Linf subgradient support on the argmax set", off, kKktTolerance));
      }
      mass += s;
    }
    // 100 x 1e-9 in double precision: the next double above 1e-7.
    if (nu > g_tol && std::fabs(mass - 1.0) > 100.0 * kKktTolerance) {
      return std::unexpected(violated("Linf subgradient mass sum |s| = 1", std::fabs(mass - 1.0), kKktTolerance));
    }
  }
  // The stationarity of the whole model: the subgradient with the curvature's gradient.
  for (std::size_t i = 0; i < model_gradient.size(); ++i) g[i] += model_gradient[i];
  auto kkt = verify_kkt(out.x, g, eq.rows, ineq.rows, out.lambda, out.mu, w_max);
  if (!kkt) return std::unexpected(std::move(kkt.error()));
  out.kkt = *kkt;
  out.objective = nu;
  return out;
}

/// The certificates of an LP optimum: the encoding's objective against the decoded norm, then
/// those of the norm.
std::expected<ScaledOptimum, OptimError> certify_lp(const LpSolution& lp, std::size_t n, std::span<const double> w,
                                                    bool linf, const ScaledRows& eq, const ScaledRows& ineq) {
  std::vector<double> x = decode_split(lp.primal, n);
  // Undo the encoding's row negation and turn the LP dual sign into g + Σ λ a + Σ μ a = 0.
  const auto multiplier = [&](const ConstraintRow& row, double y) { return row.rhs < 0.0 ? y : -y; };
  std::vector<double> lambda, mu;
  for (std::size_t i = 0; i < eq.rows.size(); ++i) lambda.push_back(multiplier(eq.rows[i], lp.duals[i]));
  for (std::size_t j = 0; j < ineq.rows.size(); ++j) mu.push_back(multiplier(ineq.rows[j], lp.duals[eq.rows.size() + j]));
  double nu = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = w[i] * std::fabs(x[i]);
    nu = linf ? std::max(nu, v) : nu + v;
  }
  const double gap = std::fabs(lp.objective - nu);
  if (gap > (std::fabs(nu) + 1.0) * 1e-7) return std::unexpected(violated("LP objective vs decoded norm (encoding invariant)", gap, 1e-7));
  return certify_norm(std::move(x), std::move(lambda), std::move(mu), {}, n, w, linf, eq, ineq);
}

/// The LP path: the two-phase simplex, then its certificates; a solution that misses them is
/// taken again from its final basis solved afresh, and certified once more.
std::expected<ScaledOptimum, OptimError> lp_path(std::size_t n, std::span<const double> w, NormObjective objective,
                                                 const ScaledRows& eq, const ScaledRows& ineq) {
  const bool linf = objective == NormObjective::Linf;
  LpObjective cost{linf ? LpObjective::Kind::Linf : LpObjective::Kind::L1, {w.begin(), w.end()}};
  const StandardLp programme = encode_norm_lp(n, eq.rows, ineq.rows, cost);
  auto lp = solve_lp_two_phase(programme);
  if (!lp) return std::unexpected(std::move(lp.error()));
  auto certified = certify_lp(*lp, n, w, linf, eq, ineq);
  if (certified || !refine_lp_solution(programme, *lp)) return certified;
  return certify_lp(*lp, n, w, linf, eq, ineq);
}

/// Scaled multipliers back on the problem's rows: divided by the row scale, times F.
std::vector<double> unscale(const ScaledRows& rows, const std::vector<double>& scaled, std::size_t count, double f) {
  std::vector<double> out(count, 0.0);
  for (std::size_t k = 0; k < rows.rows.size(); ++k) out[rows.position[k]] = scaled[k] / rows.scale[k] * f;
  return out;
}

}  // namespace

std::expected<OptimSolution, OptimError> minimize_norm(const OptimProblem& problem, NormObjective objective,
                                                       const QpCurvature& added) {
  const std::size_t n = problem.unknown_count;
  const double s_w = problem.weights.empty() ? 1.0 : *std::max_element(problem.weights.begin(), problem.weights.end());
  std::vector<double> w(problem.weights);
  for (double& v : w) v /= s_w;

  ScaledRows eq, ineq;
  std::vector<RowOrigin> offending;
  scale_rows(problem.equalities, true, eq, offending);
  scale_rows(problem.inequalities, false, ineq, offending);
  if (!offending.empty()) return std::unexpected(OptimError{OptimError::Infeasible{std::move(offending)}});

  ScaledOptimum opt;
  if (objective == NormObjective::L2) {
    // The weights were divided by s_w, so the objective and its added curvature are too.
    QpCurvature curvature = added;
    for (double& c : curvature.matrix) c /= s_w * s_w;
    auto l2 = solve_l2_working_set(n, w, eq.rows, ineq.rows, curvature);
    if (!l2) return std::unexpected(std::move(l2.error()));
    opt = {std::move(l2->x), std::move(l2->equality_multipliers), std::move(l2->inequality_multipliers), l2->kkt,
           l2->objective};
  } else {
    auto lp = lp_path(n, w, objective, eq, ineq);
    if (!lp) return std::unexpected(std::move(lp.error()));
    opt = std::move(*lp);
    if (objective == NormObjective::L1 && !added.matrix.empty()) {
      // The norm's own optimum starts the curved model: the rows are feasible there, and an
      // infeasible set has been named by the simplex.
      QpCurvature curvature = added;
      for (double& c : curvature.matrix) c /= s_w;
      auto curved = solve_curved_l1(n, w, eq.rows, ineq.rows, curvature, opt.x);
      if (!curved) return std::unexpected(std::move(curved.error()));
      auto certified = certify_norm(std::move(curved->x), std::move(curved->equality_multipliers),
                                    std::move(curved->inequality_multipliers), curved->gradient, n, w, false, eq, ineq);
      if (!certified) return std::unexpected(std::move(certified.error()));
      opt = std::move(*certified);
    }
  }

  const double f = objective == NormObjective::L2 ? s_w * s_w : s_w;
  OptimSolution out;
  out.factors = std::move(opt.x);
  out.equality_multipliers = unscale(eq, opt.lambda, problem.equalities.size(), f);
  out.inequality_multipliers = unscale(ineq, opt.mu, problem.inequalities.size(), f);
  out.objective = opt.objective * f;
  out.kkt = opt.kkt;
  return out;
}

}  // namespace ksn::analysis
