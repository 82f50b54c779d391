// The compliance along the load of a stable co-rotational state and the limit load
// extrapolated from it.
#include "ksn/analysis/limit_point.hpp"

#include <algorithm>
#include <vector>

namespace ksn::analysis {

double load_compliance(const TangentFactor& held, std::span<const double> load, CorotWorkspace& ws) {
  const std::vector<double> v = solve_with_tangent(held, load, ws);
  double c = 0.0;
  for (std::size_t i = 0; i < v.size() && i < load.size(); ++i) c += load[i] * v[i];
  return c;
}

std::optional<double> extrapolated_limit(const std::pair<double, double>& a, const std::pair<double, double>& b) {
  if (!(b.first > a.first && b.second > a.second && a.second > 0.0)) return std::nullopt;
  const double qa = 1.0 / (a.second * a.second);
  const double qb = 1.0 / (b.second * b.second);
  return b.first + (b.first - a.first) * qb / (qa - qb);
}

namespace {

/// The last state, at the lowest load at which it repeats its compliance (the state itself, met
/// again within the residual tolerance at higher loads), and the latest before it at a lower load
/// and a smaller compliance.
std::optional<std::pair<std::pair<double, double>, std::pair<double, double>>> growth_pair(
    std::span<const std::pair<double, double>> stable) {
  if (stable.empty()) return std::nullopt;
  std::pair<double, double> b = stable.back();
  std::size_t i = stable.size() - 1;
  for (; i > 0 && stable[i - 1].second == b.second; --i) b.first = std::min(b.first, stable[i - 1].first);
  while (i-- > 0) {
    if (stable[i].first < b.first && stable[i].second < b.second) return std::pair{stable[i], b};
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> extrapolated_limit(std::span<const std::pair<double, double>> stable) {
  const auto pair = growth_pair(stable);
  if (!pair) return std::nullopt;
  return extrapolated_limit(pair->first, pair->second);
}

bool limit_point_at(std::span<const std::pair<double, double>> stable, double upper, double resolution) {
  const auto pair = growth_pair(stable);
  if (!pair) return false;
  const auto& [a, b] = *pair;
  const std::optional<double> limit = extrapolated_limit(a, b);
  // The extrapolation from a state at a distance d below a limit errs by a fraction of d that
  // vanishes with the distance, while next to a bifurcation the compliance heads for a limit of
  // the branch beyond it, however close the state.
  return limit && *limit - upper <= std::max(2.0 * (upper - b.first), resolution);
}

}  // namespace ksn::analysis
