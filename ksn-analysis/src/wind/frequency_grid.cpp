// The logarithmic frequency grid of the spectral wind analyses.
#include <cmath>
#include <new>

#include "ksn/analysis/wind_spectra.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::analysis {

// Checks a frequency grid's bounds and count, then expands it into frequencies equally spaced in
// logarithm. Validation comes first, because frequency_grid_values takes the logarithm of n_max /
// n_min without testing either bound.
std::expected<void, WindError> validate_frequency_grid(const FrequencyGrid& grid) {
  const auto invalid = [](std::string reason) {
    return std::unexpected(WindError{WindError::FrequencyGridInvalid{std::move(reason)}});
  };
  if (!(std::isfinite(grid.n_min) && grid.n_min > 0.0)) {
    return invalid(text::format("n_min must be finite and > 0 (got {})", grid.n_min));
  }
  if (!(std::isfinite(grid.n_max) && grid.n_max > grid.n_min)) {
    return invalid(text::format("n_max must be finite and > n_min (got {})", grid.n_max));
  }
  if (grid.n_points < 1) return invalid("n_points must be >= 1");
  return {};
}

std::vector<double> frequency_grid_values(const FrequencyGrid& grid) {
  std::vector<double> values;
  // A single point has no interval to divide, and last would be 0 below; the grid is then n_min
  // alone.
  if (grid.n_points <= 1) {
    values.push_back(grid.n_min);
    return values;
  }
  // A count past what the process can hold is an allocation failure, not a broken invariant.
  memory::require_room(memory::bytes(grid.n_points, sizeof(double)),
                       text::format("a frequency grid of {} points", grid.n_points));
  values.reserve(static_cast<std::size_t>(grid.n_points));
  const double span = std::log(grid.n_max / grid.n_min);
  const double last = static_cast<double>(grid.n_points - 1);
  for (std::uint64_t i = 0; i < grid.n_points; ++i) {
    // From 0.01 to 1 in three points the fractions 0, 0.5 and 1 give 0.01, 0.1 and 1, the final
    // value reaching n_max only to rounding.
    values.push_back(std::exp((static_cast<double>(i) / last) * span) * grid.n_min);
  }
  return values;
}

}  // namespace ksn::analysis
