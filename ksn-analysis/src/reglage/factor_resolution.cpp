// How finely one pass of the reglage can place the factors: the change the re-analysis' own
// rounding of the goals and the optimiser's rounding carry into them, the floor of the
// outer loop's stopping test.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ksn/analysis/jacobi_svd.hpp"
#include "ksn/analysis/reglage_paths.hpp"

namespace ksn::analysis::reglage {

FactorResolution factor_resolution(const SensitivityRows& rows, std::span<const double> sizes,
                                   std::span<const double> weights, std::span<const unsigned char> active_targets,
                                   std::span<const unsigned char> free_unknowns, double factor_size,
                                   double svd_rank_tol) {
  // The active rows in scaled goals per weighted factor, one column per free unknown: a
  // factor change dx moves the goals by J dx, so goals known to a scaled violation v place
  // the weighted factors to about sqrt(m) v / sigma_min.
  std::vector<std::vector<double>> columns;
  std::size_t m = 0;
  for (bool a : active_targets) m += a ? 1 : 0;
  for (std::size_t j = 0; j < weights.size(); ++j) {
    if (!free_unknowns[j]) continue;
    std::vector<double> column;
    column.reserve(m);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!active_targets[i]) continue;
      column.push_back(rows[i][j] / (std::max(sizes[i], std::numeric_limits<double>::min()) * weights[j]));
    }
    columns.push_back(std::move(column));
  }
  if (m == 0 || columns.empty()) return {};
  std::vector<std::vector<double>> v;
  auto sigma = jacobi_svd(columns, v);
  if (!sigma) return {};
  const double s_max = *std::max_element(sigma->begin(), sigma->end());
  if (!(s_max > 0.0)) return {};
  // The nonzero singular values: with fewer active goals than free factors the rest vanish,
  // and the factors they leave free are placed by the objective, not by the goals.
  double s_min = s_max;
  for (double s : *sigma) {
    if (s >= svd_rank_tol * s_max) s_min = std::min(s_min, s);
  }
  return {std::sqrt(static_cast<double>(m)) / s_min,
          static_cast<double>(columns.size()) * std::numeric_limits<double>::epsilon() * s_max / s_min * factor_size};
}

}  // namespace ksn::analysis::reglage
