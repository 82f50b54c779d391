// Inputs of the spectral wind analyses: the turbulence spectrum models, the logarithmic
// frequency grid and the spectral wind point.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "ksn/analysis/wind_error.hpp"
#include "ksn/model/records.hpp"

namespace ksn::analysis {

/// Normalised along-wind spectrum family (the vertical component has one law for both).
enum class SpectrumModel { Kaimal, VonKarman };

/// `n_points` frequencies (Hz) equally spaced in log n from `n_min` to `n_max`.
struct FrequencyGrid {
  double n_min = 0.0;
  double n_max = 0.0;
  std::uint64_t n_points = 0;
};

/// n_min finite and > 0, n_max finite and > n_min, at least one point (`FrequencyGridInvalid`).
std::expected<void, WindError> validate_frequency_grid(const FrequencyGrid& grid);

/// The grid's frequencies, ascending for a valid grid; 0 or 1 point gives [n_min]. Computed
/// without validation; a count that cannot be held throws std::bad_alloc before anything is built.
std::vector<double> frequency_grid_values(const FrequencyGrid& grid);

/// One point of a spectral analysis: position, mean speed, standard deviations of the u and w
/// fluctuations and their along-wind integral length scales.
struct WindPoint {
  model::Vec3 pos{};
  double u = 0.0;
  double sigma_u = 0.0;
  double sigma_w = 0.0;
  double l_u_x = 0.0;
  double l_w_x = 0.0;
};

}  // namespace ksn::analysis
