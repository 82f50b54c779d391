// Kelvin-chain fit: non-negative least squares of Dirichlet-series coefficients per
// loading age, interpolation of the coefficients in log(age), and the chain's value.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "ksn/model/hereditary.hpp"

namespace ksn::model {

namespace {

/// Refuses an empty or non-ascending grid, then a grid whose first value is not positive, then
/// an infinite last value. The negated comparisons also refuse NaN entries.
std::optional<HereditaryError> check_grid(const std::vector<double>& grid,
                                          const std::string& name) {
  // An empty grid starts as not ascending, which skips the loop and ends in BadGrid. Duplicates
  // fail too, since the comparison is strict.
  bool ascending = !grid.empty();
  for (std::size_t i = 1; ascending && i < grid.size(); ++i) ascending = grid[i - 1] < grid[i];
  if (!ascending) return HereditaryError{HereditaryError::BadGrid{name}};
  // The grid is known to ascend here, so a positive first value makes all of them positive, and
  // testing the last one for infinity is enough.
  if (!(grid.front() > 0.0))
    return HereditaryError{HereditaryError::NonPositive{name, grid.front()}};
  // An infinite age, retardation time or duration would fit a chain to a column or a row of
  // zeros, one that reads as a real fit.
  if (std::isinf(grid.back())) return HereditaryError{HereditaryError::InfiniteGrid{name, grid.back()}};
  return std::nullopt;
}

/// Solves the dense system a x = b in place by Gaussian elimination with partial pivoting;
/// false when a pivot is exactly zero.
bool solve_dense(std::vector<std::vector<double>>& a, std::vector<double>& b,
                 std::vector<double>& x) {
  // Both a and b are overwritten by the elimination, so a caller that needs them again has to
  // rebuild them.
  const std::size_t n = b.size();
  for (std::size_t j = 0; j < n; ++j) {
    std::size_t pivot = j;
    for (std::size_t r = j + 1; r < n; ++r) {
      // Taking the largest remaining entry of the column as pivot keeps the factors f at or below
      // 1 in size, which limits rounding growth.
      if (std::abs(a[r][j]) > std::abs(a[pivot][j])) pivot = r;
    }
    if (pivot != j) {
      std::swap(a[pivot], a[j]);
      std::swap(b[pivot], b[j]);
    }
    const double p = a[j][j];
    if (p == 0.0) return false;
    for (std::size_t r = j + 1; r < n; ++r) {
      const double f = a[r][j] / p;
      for (std::size_t k = j; k < n; ++k) a[r][k] -= f * a[j][k];
      b[r] -= f * b[j];
    }
  }
  x.assign(n, 0.0);
  // Back substitution from the last unknown up. The decrement sits in the condition because j is
  // unsigned and could never test below zero.
  for (std::size_t j = n; j-- > 0;) {
    double s = b[j];
    for (std::size_t k = j + 1; k < n; ++k) s -= a[j][k] * x[k];
    x[j] = s / a[j][j];
  }
  return true;
}

}  // namespace

// Solves plain least squares on the active columns, drops the most negative coefficient and solves
// again until none is negative. A dropped column never returns and keeps the coefficient 0. Each
// pass removes one column, so at most n solves are made.
std::expected<std::vector<double>, HereditaryError> fit_nonnegative_coefficients(
    const std::vector<std::vector<double>>& rows, const std::vector<double>& targets,
    std::size_t n) {
  // Mismatched sizes are a caller's mistake and throw, while a fit that fails on its data comes
  // back as an error value.
  if (rows.size() != targets.size()) {
    throw std::logic_error("fit_nonnegative_coefficients: one target per row is required");
  }
  for (const auto& row : rows) {
    if (row.size() < n) throw std::logic_error("fit_nonnegative_coefficients: row shorter than n");
  }
  std::vector<std::size_t> active(n);
  for (std::size_t k = 0; k < n; ++k) active[k] = k;
  std::vector<double> x;
  while (!active.empty()) {
    const std::size_t m = active.size();
    // Normal equations over the active columns: a is the matrix of column products and b holds
    // each column times the targets. They are rebuilt in each pass because solve_dense destroys
    // them and the active set shrinks.
    std::vector<std::vector<double>> a(m, std::vector<double>(m, 0.0));
    std::vector<double> b(m, 0.0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const auto& row = rows[r];
      for (std::size_t i = 0; i < m; ++i) {
        const double ri = row[active[i]];
        for (std::size_t j = 0; j < m; ++j) a[i][j] += ri * row[active[j]];
        b[i] += ri * targets[r];
      }
    }
    // A small ridge keeps nearly collinear exponential columns solvable.
    double diag_max = 0.0;
    for (std::size_t i = 0; i < m; ++i) diag_max = std::max(diag_max, a[i][i]);
    // The ridge scales with the largest diagonal entry, so 50 gives 5e-11. The 1e-300 floor keeps
    // it above zero when every column is zero.
    const double ridge = std::max(diag_max, 1e-300) * 1e-12;
    for (std::size_t i = 0; i < m; ++i) a[i][i] += ridge;
    if (!solve_dense(a, b, x))
      return std::unexpected(HereditaryError{HereditaryError::FitDegenerated{}});

    // The value m means that no negative coefficient was found. For x = {0.3, -0.1, -0.4} the loop
    // ends with worst = 2.
    std::size_t worst = m;
    for (std::size_t i = 0; i < m; ++i) {
      if (x[i] < 0.0 && (worst == m || x[i] < x[worst])) worst = i;
    }
    if (worst == m) {
      std::vector<double> coeffs(n, 0.0);
      // Position i in x belongs to column active[i]: with active = {0, 2}, x[1] goes to coeffs[2]
      // and coeffs[1] stays 0.
      for (std::size_t i = 0; i < m; ++i) coeffs[active[i]] = x[i];
      return coeffs;
    }
    // Only one column goes per pass, because removing it changes the remaining coefficients and
    // another negative one may turn positive.
    active.erase(active.begin() + static_cast<std::ptrdiff_t>(worst));
  }
  // Reached when every column has been dropped, or when n is 0.
  return std::unexpected(HereditaryError{HereditaryError::FitDegenerated{}});
}

KelvinGrids KelvinChain::default_grids() {
  KelvinGrids g;
  g.ages = {1.0, 3.0, 7.0, 14.0, 28.0, 56.0, 112.0, 224.0, 448.0, 896.0, 1792.0, 3650.0};
  // Half-decade steps from 0.01 to 1e5, as k = 14 gives the exponent -2 + 7 = 5.
  for (int k = 0; k <= 14; ++k) g.taus.push_back(std::pow(10.0, -2.0 + k / 2.0));
  // 64 durations evenly spaced in the logarithm, each about 1.27 times the one before, from 0.01
  // to 0.01 * 3e6 = 30000.
  const double first = std::log(0.01);
  const double step = std::log(3e6) / 63.0;
  for (int i = 0; i <= 63; ++i) g.durations.push_back(std::exp(first + i * step));
  return g;
}

// Fits one set of coefficients per loading age, all on the same retardation times. The grids are
// checked first because the rows divide by taus and coeffs_at takes logarithms of ages.
std::expected<KelvinChain, HereditaryError> KelvinChain::fit(const TimeDependentConcrete& concrete,
                                                             const KelvinGrids& grids) {
  if (auto e = check_grid(grids.ages, "ages")) return std::unexpected(std::move(*e));
  if (auto e = check_grid(grids.taus, "taus")) return std::unexpected(std::move(*e));
  if (auto e = check_grid(grids.durations, "durations")) return std::unexpected(std::move(*e));

  KelvinChain chain;
  chain.taus = grids.taus;
  chain.ages = grids.ages;
  const std::size_t n = grids.taus.size();
  // The rows depend on durations and taus but not on the loading age, so they are built once and
  // only the targets change per age.
  std::vector<std::vector<double>> rows(grids.durations.size(), std::vector<double>(n));
  for (std::size_t j = 0; j < grids.durations.size(); ++j) {
    for (std::size_t k = 0; k < n; ++k)
      rows[j][k] = 1.0 - std::exp(-grids.durations[j] / grids.taus[k]);
  }
  std::vector<double> targets(grids.durations.size());
  for (const double t0 : grids.ages) {
    for (std::size_t j = 0; j < grids.durations.size(); ++j) {
      targets[j] = concrete.creep_coefficient(t0 + grids.durations[j], t0);
    }
    auto coeffs = fit_nonnegative_coefficients(rows, targets, n);
    // One age that cannot be fitted fails the whole chain, so a returned chain has exactly one
    // coefficient set per age, as coeffs_at requires.
    if (!coeffs) return std::unexpected(std::move(coeffs.error()));
    chain.coeffs.push_back(std::move(*coeffs));
  }
  return chain;
}

std::expected<KelvinChain, HereditaryError> KelvinChain::fit_default(
    const TimeDependentConcrete& concrete) {
  return fit(concrete, default_grids());
}

std::vector<double> KelvinChain::coeffs_at(double t0) const {
  if (ages.empty() || coeffs.size() != ages.size()) {
    throw std::logic_error("KelvinChain::coeffs_at: the chain has no fitted ages");
  }
  // Ages outside the fitted range take the nearest set and are not extrapolated.
  if (t0 <= ages.front()) return coeffs.front();
  if (t0 >= ages.back()) return coeffs.back();
  if (std::isnan(t0)) {
    // No bracket: the value propagates as NaN coefficients.
    return std::vector<double>(coeffs.front().size(), std::numeric_limits<double>::quiet_NaN());
  }
  // t0 lies strictly between the first and last age here, so upper_bound finds neither begin nor
  // end and both hi and lo are valid.
  const auto hi_it = std::upper_bound(ages.begin(), ages.end(), t0);
  const auto hi = static_cast<std::size_t>(hi_it - ages.begin());
  const std::size_t lo = hi - 1;
  // Between the ages 7 and 14, t0 = 10 gives w = ln(10/7) / ln(2) = 0.515.
  const double w = (std::log(t0) - std::log(ages[lo])) / (std::log(ages[hi]) - std::log(ages[lo]));
  const auto& a = coeffs[lo];
  const auto& b = coeffs[hi];
  std::vector<double> out(std::min(a.size(), b.size()));
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = a[k] + w * (b[k] - a[k]);
  return out;
}

// Sums the chain's terms for a load applied at t0. Each term rises from 0 towards its coefficient,
// and reaches about 63 % of it when t - t0 equals its retardation time.
double KelvinChain::compliance(double t, double t0) const {
  if (t <= t0) return 0.0;
  const std::vector<double> a = coeffs_at(t0);
  const std::size_t n = std::min(a.size(), taus.size());
  double sum = 0.0;
  for (std::size_t k = 0; k < n; ++k) sum += a[k] * (1.0 - std::exp(-(t - t0) / taus[k]));
  return sum;
}

KelvinState KelvinChain::state() const {
  return KelvinState{taus, std::vector<double>(taus.size(), 0.0),
                     std::vector<double>(taus.size(), 0.0)};
}

}  // namespace ksn::model
