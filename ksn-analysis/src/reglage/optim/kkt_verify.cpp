// The KKT verification of optimiser solutions.
#include <cmath>

#include "ksn/analysis/dense_ops.hpp"
#include "ksn/analysis/qp_working_set.hpp"

namespace ksn::analysis {
namespace {

/// max(a, b) that keeps a when b is NaN.
double larger(double a, double b) { return b > a ? b : a; }

}  // namespace

// Tests the optimality conditions of min f(x) under a·x = rhs and a·x <= rhs, with g the gradient
// of f: g + Σ λ a + Σ μ a = 0, μ >= 0, and μ zero on slack rows. Each residual is divided by the
// size of what it sums, so one tolerance serves small and large problems. The residuals come back
// only when all four pass.
std::expected<KktResiduals, OptimError> verify_kkt(std::span<const double> x, std::span<const double> g,
                                                   std::span<const ConstraintRow> equalities,
                                                   std::span<const ConstraintRow> inequalities,
                                                   std::span<const double> lambda,
                                                   std::span<const double> mu, double scale) {
  const double s_x = std::max(1.0, 1.0 + max_abs(x));
  const double c_m = larger(max_abs(lambda), max_abs(mu));
  std::vector<double> r(g.begin(), g.end());
  const auto add_rows = [&](std::span<const ConstraintRow> rows, std::span<const double> mult) {
    // A row beyond the end of its multipliers adds nothing, as if its multiplier were 0.
    for (std::size_t k = 0; k < rows.size() && k < mult.size(); ++k) {
      for (std::size_t i = 0; i < r.size() && i < rows[k].coefficients.size(); ++i) {
        r[i] += mult[k] * rows[k].coefficients[i];
      }
    }
  };
  add_rows(equalities, lambda);
  add_rows(inequalities, mu);
  KktResiduals out;
  out.stationarity = max_abs(r) / std::max(1.0, scale + c_m);
  double primal = 0.0;
  for (const ConstraintRow& row : equalities) primal = larger(primal, std::fabs(dot(row.coefficients, x) - row.rhs));
  // Without the absolute value a slack row cannot count: a·x = 3 against rhs 5 gives −2 and leaves
  // the maximum alone.
  for (const ConstraintRow& row : inequalities) primal = larger(primal, dot(row.coefficients, x) - row.rhs);
  out.primal = primal / s_x;
  double dual = 0.0;
  // Only inequality multipliers have a required sign; λ may take either. A μ of −0.2 leaves a
  // residual of 0.2, a positive one leaves none.
  for (double m : mu) dual = larger(dual, -m);
  out.dual = dual / std::max(1.0, c_m);
  double comp = 0.0;
  for (std::size_t j = 0; j < inequalities.size() && j < mu.size(); ++j) {
    comp = larger(comp, std::fabs((inequalities[j].rhs - dot(inequalities[j].coefficients, x)) * mu[j]));
  }
  // The product of slack and multiplier grows with both, hence both scales in the divisor.
  out.complementarity = comp / (s_x * std::max(1.0, c_m));

  const std::pair<double, const char*> checks[] = {{out.stationarity, "stationarity"},
                                                   {out.primal, "primal feasibility"},
                                                   {out.dual, "dual feasibility"},
                                                   {out.complementarity, "complementary slackness"}};
  for (const auto& [value, name] : checks) {
    // Written as a negated <= so that a NaN residual fails too; the first failure in the table's
    // order is the one reported.
    if (!(value <= kKktTolerance)) {
      return std::unexpected(OptimError{OptimError::KktViolated{value, kKktTolerance, name}});
    }
  }
  return out;
}

}  // namespace ksn::analysis
