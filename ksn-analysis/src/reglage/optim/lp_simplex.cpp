// Dense two-phase tableau simplex: Dantzig pricing, Bland's rule against cycling.
#include <cmath>
#include <algorithm>
#include <string>

#include "ksn/analysis/lp_simplex.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {
namespace {

constexpr double kPivotTol = 1e-11;
/// Degenerate pivots in a row after which pricing turns to Bland's rule. Bland's rule alone
/// cannot cycle but walks very long paths on dense degenerate programmes (reglage targets on
/// a smooth influence field), and the tableau's rounding grows with every pivot.
constexpr std::size_t kDegenerateRun = 50;

/// The rows of an infeasible programme that its phase-1 optimum proves inconsistent together.
/// The phase-1 duals y (the artificial costs through the final basis) are a Farkas certificate:
/// no z >= 0 meets the rows that y weighs, so those rows are the infeasible set, bounds that hold
/// with their slack at zero included, where the rows left with a positive artificial are only
/// the ones that absorbed the inconsistency. Those stand in when rounding hides the certificate.
std::vector<RowOrigin> infeasible_rows(const Tableau& t, const StandardLp& lp, double q) {
  const std::size_t m = t.m(), ncol = t.ncol, rhs = t.rhs_index();
  std::vector<double> y(m, 0.0);
  double y_max = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t r = 0; r < m; ++r) {
      if (t.basis[r] >= ncol) y[i] += t.rows[r][ncol + i];
    }
    y_max = std::max(y_max, std::fabs(y[i]));
  }
  std::vector<RowOrigin> origins;
  const auto keep = [&](const RowOrigin& o) {
    if (std::find(origins.begin(), origins.end(), o) == origins.end()) origins.push_back(o);
  };
  for (std::size_t i = 0; i < m; ++i) {
    if (std::fabs(y[i]) > 1e-9 * y_max) keep(lp.origins[i]);
  }
  if (origins.empty()) {
    for (std::size_t r = 0; r < m; ++r) {
      if (t.basis[r] >= ncol && t.rows[r][rhs] > q) keep(lp.origins[t.basis[r] - ncol]);
    }
  }
  if (origins.empty()) {
    for (const RowOrigin& o : lp.origins) keep(o);
  }
  return origins;
}

}  // namespace

Tableau Tableau::of(const StandardLp& lp) {
  Tableau t;
  t.ncol = lp.ncol;
  const std::size_t m = lp.rows.size();
  t.rows.resize(m);
  t.basis.resize(m);
  for (std::size_t r = 0; r < m; ++r) {
    std::vector<double>& row = t.rows[r];
    row.assign(lp.ncol + m + 1, 0.0);
    std::copy(lp.rows[r].begin(), lp.rows[r].end(), row.begin());
    row[lp.ncol + r] = 1.0;
    row[lp.ncol + m] = lp.rhs[r];
    t.basis[r] = r < lp.slack.size() && lp.slack[r] ? *lp.slack[r] : lp.ncol + r;
  }
  return t;
}

std::size_t simplex_pivot_cap(std::size_t ncol, std::size_t m) { return 100 * (ncol + 2 * m) + 200; }

std::optional<std::size_t> simplex_leaving_row(const Tableau& t, std::size_t j) {
  const std::size_t rhs = t.rhs_index();
  std::optional<std::size_t> best_row;
  double best = 0.0;
  for (std::size_t r = 0; r < t.m(); ++r) {
    const double a = t.rows[r][j];
    if (!(a > kPivotTol)) continue;
    const double ratio = t.rows[r][rhs] / a;
    if (!best_row) {
      best_row = r;
      best = ratio;
      continue;
    }
    const double slack = (std::fabs(best) + 1.0) * kPivotTol;
    if (ratio < best - slack || (ratio <= best + slack && t.basis[r] < t.basis[*best_row])) {
      best_row = r;
      best = ratio;
    }
  }
  return best_row;
}

void simplex_pivot(Tableau& t, std::size_t row, std::size_t j) {
  std::vector<double>& p = t.rows[row];
  const double pivot = p[j];
  for (double& v : p) v /= pivot;
  for (std::size_t r = 0; r < t.m(); ++r) {
    if (r == row) continue;
    std::vector<double>& q = t.rows[r];
    const double f = q[j];
    if (f == 0.0) continue;
    for (std::size_t k = 0; k < q.size(); ++k) q[k] -= f * p[k];
  }
  t.basis[row] = j;
}

std::expected<std::size_t, OptimError> simplex_phase(Tableau& t, std::span<const double> cost,
                                                     std::size_t n_candidates, bool structural_only,
                                                     std::string_view name, std::size_t cap) {
  std::vector<unsigned char> basic(n_candidates, 0);
  std::vector<double> reduced(n_candidates);
  std::size_t pivots = 0;
  std::size_t degenerate_run = 0;
  while (true) {
    std::fill(basic.begin(), basic.end(), 0);
    for (std::size_t b : t.basis) {
      if (b < n_candidates) basic[b] = 1;
    }
    // Reduced costs d_j = cost_j − Σ_r cost(basis r) entry(r, j), rows in order, accumulated
    // row by row so the tableau is read along its rows; rows of zero basic cost add nothing.
    std::copy(cost.begin(), cost.begin() + static_cast<std::ptrdiff_t>(n_candidates), reduced.begin());
    for (std::size_t r = 0; r < t.m(); ++r) {
      const double cb = cost[t.basis[r]];
      if (cb == 0.0) continue;
      const std::vector<double>& row = t.rows[r];
      for (std::size_t j = 0; j < n_candidates; ++j) reduced[j] -= cb * row[j];
    }
    // The most negative reduced cost enters, ties to the lowest column; in a run of degenerate
    // pivots the first negative one does, so the leaving rule's lowest-basic tie completes
    // Bland's rule and the run ends.
    std::optional<std::size_t> entering;
    const bool bland = degenerate_run >= kDegenerateRun;
    double most = -kPivotTol;
    for (std::size_t j = 0; j < n_candidates; ++j) {
      if (basic[j] || (structural_only && j >= t.ncol)) continue;
      if (reduced[j] < most) {
        entering = j;
        if (bland) break;
        most = reduced[j];
      }
    }
    if (!entering) return pivots;
    const std::optional<std::size_t> leaving = simplex_leaving_row(t, *entering);
    if (!leaving) {
      // Costs are nonnegative on nonnegative columns, so the encodings are bounded below:
      // reaching this is a broken encoding, reported instead of pivoting.
      return std::unexpected(OptimError{OptimError::SingularKkt{
          text::format("{} (unbounded direction at column {})", name, *entering)}});
    }
    const bool degenerate = !(t.rows[*leaving][t.rhs_index()] > kPivotTol);
    degenerate_run = degenerate ? degenerate_run + 1 : 0;
    simplex_pivot(t, *leaving, *entering);
    if (++pivots >= cap) return std::unexpected(OptimError{OptimError::PivotCap{std::string(name), cap}});
  }
}

std::expected<LpSolution, OptimError> solve_lp_two_phase(const StandardLp& lp) {
  Tableau t = Tableau::of(lp);
  const std::size_t m = t.m();
  const std::size_t ncol = lp.ncol;
  const std::size_t n_all = ncol + m;
  const std::size_t rhs = t.rhs_index();
  double largest = 0.0;
  for (double b : lp.rhs) {
    if (std::fabs(b) > largest) largest = std::fabs(b);
  }
  const double q = 1e-9 * std::max(1.0, largest);
  const std::size_t cap = simplex_pivot_cap(ncol, m);  // counted afresh in each phase

  LpSolution out;
  std::vector<double> cost1(n_all, 0.0);
  // The artificial of a row that starts on its slack never enters: its column is the slack's
  // column at a higher cost and a higher index, so the slack is always taken first.
  for (std::size_t k = 0; k < m; ++k) cost1[ncol + k] = 1.0;
  auto phase1 = simplex_phase(t, cost1, n_all, false, "simplex phase 1", cap);
  if (!phase1) return std::unexpected(std::move(phase1.error()));
  out.phase1_pivots = *phase1;

  double v = 0.0;
  for (std::size_t r = 0; r < m; ++r) {
    if (t.basis[r] >= ncol) v += t.rows[r][rhs];
  }
  if (v > q) return std::unexpected(OptimError{OptimError::Infeasible{infeasible_rows(t, lp, q)}});

  for (std::size_t r = 0; r < m; ++r) {
    if (t.basis[r] < ncol) continue;
    for (std::size_t j = 0; j < ncol; ++j) {
      if (std::fabs(t.rows[r][j]) > kPivotTol) {
        simplex_pivot(t, r, j);
        break;
      }
    }
  }

  std::vector<double> cost2(n_all, 0.0);
  std::copy(lp.cost.begin(), lp.cost.end(), cost2.begin());
  auto phase2 = simplex_phase(t, cost2, n_all, true, "simplex phase 2", cap);
  if (!phase2) return std::unexpected(std::move(phase2.error()));
  out.phase2_pivots = *phase2;

  out.primal.assign(ncol, 0.0);
  for (std::size_t r = 0; r < m; ++r) {
    if (t.basis[r] < ncol) out.primal[t.basis[r]] = t.rows[r][rhs];
  }
  out.duals.assign(m, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    double y = 0.0;
    for (std::size_t r = 0; r < m; ++r) y += cost2[t.basis[r]] * t.rows[r][ncol + i];
    out.duals[i] = y;
  }
  for (std::size_t j = 0; j < ncol; ++j) out.objective += out.primal[j] * lp.cost[j];
  out.basis = t.basis;
  return out;
}

}  // namespace ksn::analysis
