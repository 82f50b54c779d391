// The compliance along the load of a stable co-rotational state and the limit load
// extrapolated from it.
#include "ksn/analysis/limit_point.hpp"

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

bool limit_point_at(std::span<const std::pair<double, double>> stable, double lower, double upper) {
  if (stable.size() < 2) return false;
  const auto& a = stable[stable.size() - 2];
  const auto& b = stable.back();
  const std::optional<double> limit = extrapolated_limit(a, b);
  return limit && *limit <= upper + (b.first - a.first) + (upper - lower);
}

}  // namespace ksn::analysis
