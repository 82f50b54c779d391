// Standard-form encoding of the norm programmes.
#include "ksn/analysis/lp_simplex.hpp"

namespace ksn::analysis {
namespace {

/// Appends one row: coefficients on x+ and (negated) on x−, the t coefficient, the slack,
/// then the sign normalisation that keeps the rhs nonnegative.
void push_lp_row(StandardLp& lp, std::size_t n, std::span<const double> coefficients,
                 std::optional<std::size_t> t_column, double t_coefficient, double rhs,
                 std::optional<std::size_t> slack, const RowOrigin& origin) {
  std::vector<double> row(lp.ncol, 0.0);
  for (std::size_t j = 0; j < n && j < coefficients.size(); ++j) {
    row[j] = coefficients[j];
    row[n + j] = -coefficients[j];
  }
  if (t_column) row[*t_column] = t_coefficient;
  if (slack) row[*slack] = 1.0;
  // The simplex starts from a basis whose values are the right-hand sides, so these must not be
  // negative: x <= −3 becomes −x+ + x− − s = 3.
  const bool negated = rhs < 0.0;
  if (negated) {
    for (double& v : row) v = -v;
    rhs = -rhs;
  }
  // After negation the slack's coefficient is −1, so it cannot be the starting basic column; with
  // none recorded, Tableau::of starts the row on its artificial.
  lp.slack.push_back(negated ? std::nullopt : slack);
  lp.rows.push_back(std::move(row));
  lp.rhs.push_back(rhs);
  lp.origins.push_back(origin);
}

}  // namespace

// Columns run x+, x−, then t under Linf, then one slack per inequality. With n = 2 and one
// inequality, Linf has 10: 0-3 the split, 4 t, 5 the row's slack, 6-9 those of the bounds. Rows
// keep the order equalities, inequalities, bounds, which certify_lp relies on to read the duals.
StandardLp encode_norm_lp(std::size_t n, std::span<const ConstraintRow> equalities,
                          std::span<const ConstraintRow> inequalities, const LpObjective& objective) {
  const bool linf = objective.kind == LpObjective::Kind::Linf;
  const std::size_t m_i = inequalities.size();
  StandardLp lp;
  lp.ncol = linf ? 4 * n + 1 + m_i : 2 * n + m_i;
  const std::optional<std::size_t> t = linf ? std::optional<std::size_t>(2 * n) : std::nullopt;
  std::size_t next_slack = linf ? 2 * n + 1 : 2 * n;
  for (const ConstraintRow& r : equalities) push_lp_row(lp, n, r.coefficients, t, 0.0, r.rhs, std::nullopt, r.origin);
  for (const ConstraintRow& r : inequalities) push_lp_row(lp, n, r.coefficients, t, 0.0, r.rhs, next_slack++, r.origin);
  if (linf) {
    std::vector<double> unit(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      unit[i] = objective.weights[i];
      // The pair w x − t <= 0 and −w x − t <= 0 holds t at or above w |x|, so minimising t alone
      // gives the largest weighted size.
      push_lp_row(lp, n, unit, t, -1.0, 0.0, next_slack++, {RowOrigin::Kind::UnknownUpper, i});
      unit[i] = -objective.weights[i];
      push_lp_row(lp, n, unit, t, -1.0, 0.0, next_slack++, {RowOrigin::Kind::UnknownLower, i});
      // Cleared so that the next unknown's rows carry its own weight only.
      unit[i] = 0.0;
    }
  }
  lp.cost.assign(lp.ncol, 0.0);
  if (objective.kind == LpObjective::Kind::L1) {
    // With a positive weight, lowering both halves of a pair together cuts the cost, so an optimum
    // has one of them at 0 and pays w |x|.
    for (std::size_t j = 0; j < n; ++j) lp.cost[j] = lp.cost[n + j] = objective.weights[j];
  } else if (linf) {
    lp.cost[*t] = 1.0;
  }
  return lp;
}

// Reads only the first 2n values, so t and the slacks drop out: (0, 3, 2, 0) with n = 2 gives (−2,
// 3).
std::vector<double> decode_split(std::span<const double> primal, std::size_t n) {
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = primal[i] - primal[n + i];
  return x;
}

}  // namespace ksn::analysis
