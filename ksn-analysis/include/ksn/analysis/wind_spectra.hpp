// Inputs of the spectral wind analyses: the turbulence spectrum models, the logarithmic
// frequency grid, the spectral wind point, the turbulence field, single-point auto-spectra,
// Davenport coherence and the cross-spectral velocity matrix.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include <Eigen/Dense>

#include "ksn/analysis/wind_error.hpp"
#include "ksn/analysis/wind_profile.hpp"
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

/// Velocity fluctuation components, numbered as in every matrix layout.
enum class VelocityComponent { U = 0, V = 1, W = 2 };

/// One-sided auto-spectrum S(n) ((m/s)^2/Hz) of one component at n (Hz) for mean speed u,
/// standard deviation sigma and along-wind length scale l_x; the v component is 0.
std::expected<double, WindError> turbulence_auto_spectrum(SpectrumModel model, VelocityComponent component, double n,
                                                          double u, double sigma, double l_x);

/// c_y, then c_z, finite and >= 0 (`CoherenceCoefficient`).
std::expected<void, WindError> validate_coherence(double c_y, double c_z);

/// Davenport coherence exp(-2 n sqrt((c_z dz)^2 + (c_y dy)^2) / (u_j + u_k)); 1 at n = 0 or
/// zero separation. dy and dz are the separations across the mean wind, horizontal and vertical
/// (`across_wind_separation`); the along-wind one plays no part.
std::expected<double, WindError> davenport_coherence_value(double n, double dy, double dz, double u_j, double u_k,
                                                           double c_y, double c_z);

/// The horizontal and vertical separations across the mean wind `wind` (any non-zero length) of
/// points `r` apart: r along the horizontal normal Z x d and along d x (Z x d), the vertical
/// across the wind (Z itself for a level wind). Taking them in global y and z instead would make
/// a deck drawn along X under a wind along Y fully coherent over its span. A wind with no
/// horizontal part takes Y and d x Y as its across-wind axes.
std::array<double, 2> across_wind_separation(const model::Vec3& wind, const model::Vec3& r);

/// A mean-wind direction finite and of length >= 1e-12 (`DegenerateDirection`).
std::expected<void, WindError> validate_wind_direction(const model::Vec3& wind);

/// Position finite, u > 0, sigma_u and sigma_w >= 0, l_u_x and l_w_x > 0; the first failure.
std::expected<void, WindError> validate_wind_point(const WindPoint& point);

/// The turbulence description of the spectral analyses. `length_scales[c][d]` is the integral
/// length scale of component c (u, v, w) along direction d (x, y, z); only L_u^x and L_w^x
/// enter the computations. c_y and c_z decay the coherence over the horizontal and vertical
/// separations across the mean wind of the analysis (`across_wind_separation`).
struct TurbulenceField {
  TurbulenceModel i_u;
  TurbulenceModel i_w;
  std::array<std::array<double, 3>, 3> length_scales{};
  SpectrumModel spectrum = SpectrumModel::VonKarman;
  double c_y = 0.0;
  double c_z = 0.0;
  FrequencyGrid grid;
};

/// Intensities, the nine length scales finite, L_u^x and L_w^x > 0, coherence, grid.
std::expected<void, WindError> validate_turbulence_field(const TurbulenceField& field);

/// The checked wind point at `pos`: the profile's mean speed there and the field's
/// intensities and along-wind length scales.
std::expected<WindPoint, WindError> wind_point_at(const TurbulenceField& field, const WindProfile& profile,
                                                  const model::Vec3& pos);

/// (S_u, 0, S_w) of every point at n, a failed spectrum counting as 0.
std::vector<std::array<double, 3>> cross_spectral_pairs(std::span<const WindPoint> points, SpectrumModel model,
                                                        double n);

/// The non-zero part of a cross-spectral velocity matrix: the u and w cross-spectra between
/// points (N x N each); v carries nothing and components do not correlate.
struct ComponentCrossSpectra {
  Eigen::MatrixXd u;
  Eigen::MatrixXd w;
};

/// The u and w cross-spectra of the points at n under a mean wind along `wind` (the coherence
/// reads the separations across it), after the coherence, frequency and point checks.
std::expected<ComponentCrossSpectra, WindError> component_cross_spectra(std::span<const WindPoint> points,
                                                                        SpectrumModel model, double c_y, double c_z,
                                                                        double n, const model::Vec3& wind);

/// S_vv(n), dense 3N x 3N: row and column 3p + c for point p, component c, under a mean wind
/// along `wind`.
std::expected<Eigen::MatrixXd, WindError> cross_spectral_velocity_matrix(std::span<const WindPoint> points,
                                                                         SpectrumModel model, double c_y,
                                                                         double c_z, double n,
                                                                         const model::Vec3& wind);

}  // namespace ksn::analysis
