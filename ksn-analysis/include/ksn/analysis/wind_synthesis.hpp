// Stochastic synthesis of correlated turbulent wind histories (u and w) at wind stations by
// the spectral-representation method: per-frequency lower factors of the cross-spectra and
// phases from a stateless SplitMix64 counter, so the histories depend only on the inputs.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include <Eigen/Dense>

#include "ksn/analysis/wind_error.hpp"
#include "ksn/analysis/wind_spectra.hpp"

namespace ksn::analysis {

/// The target of a synthesis: stations, spectrum model, coherence, cut-off n_up (Hz) and the
/// number of frequency intervals N (frequencies k n_up / N, k = 1..N).
struct StochasticWindField {
  std::vector<WindPoint> points;
  SpectrumModel spectrum = SpectrumModel::VonKarman;
  double c_y = 0.0;
  double c_z = 0.0;
  double n_up = 0.0;
  std::uint64_t n_freq = 0;
  /// The mean-wind direction: the coherence reads the separations across it.
  model::Vec3 direction{1.0, 0.0, 0.0};

  /// n_up / N.
  double dn() const;
  /// k dn for k = 1..N; throws std::bad_alloc when N values cannot be held.
  std::vector<double> frequencies() const;
};

/// Zero-mean fluctuations u and w per station ([station][step], sample i at i dt).
struct WindHistories {
  std::vector<double> frequencies;
  std::vector<std::vector<double>> u;
  std::vector<std::vector<double>> w;
  std::vector<model::Vec3> positions;
  double dt = 0.0;
  std::uint64_t n_steps = 0;
  double dn = 0.0;
};

/// Points present and valid, coherence, direction, n_up > 0, n_freq >= 1; the first failure.
std::expected<void, WindError> validate_stochastic_wind_field(const StochasticWindField& field);

/// B[i][j] = matrix[offset + 3i][offset + 3j] (offset 0: u, 2: w) of a 3n x 3n matrix.
Eigen::MatrixXd component_sub_block(const Eigen::MatrixXd& matrix, Eigen::Index offset, Eigen::Index n);

/// The lower factor of a symmetric positive semi-definite matrix (lower triangle read); a
/// column whose reduced pivot is at most 1e-12 |A[k][k]| stays zero. Never fails.
Eigen::MatrixXd psd_cholesky_factor(const Eigen::MatrixXd& a);

/// The phase in [0, 2 pi) of (seed, component 0 = u or 1 = w, station, frequency index).
double synthesis_phase(std::uint64_t seed, int component, std::uint64_t station, std::uint64_t frequency);

/// dt finite and > 0, then n_steps >= 1 (`SynthesisGrid`).
std::expected<void, WindError> validate_time_grid(double dt, std::uint64_t n_steps);

/// Histories of every station of the field; the station loop runs on the worker pool and the
/// result does not depend on the thread count. Throws std::bad_alloc, before any phase is
/// drawn, when the factors, phases or histories cannot be held.
std::expected<WindHistories, WindError> synthesize_wind_histories(const StochasticWindField& field,
                                                                  std::uint64_t seed, double dt,
                                                                  std::uint64_t n_steps);

/// Target and estimated auto-spectra of u and w per station at the field's frequencies.
struct PsdCheck {
  std::vector<double> frequencies;
  std::vector<std::vector<double>> target_u;
  std::vector<std::vector<double>> estimate_u;
  std::vector<std::vector<double>> target_w;
  std::vector<std::vector<double>> estimate_w;
};

/// The check of histories against the field they were drawn from.
std::expected<PsdCheck, WindError> check_synthesized_psd_report(const WindHistories& hist,
                                                                const StochasticWindField& field);

/// Largest |E/T - 1| over frequencies whose target exceeds `floor`; 0 when none. The station
/// must be below the station count.
double max_rel_error(std::span<const double> target, std::span<const double> estimate, double floor);
/// Sum of estimates over sum of targets; 0 when the target sum is not > 0.
double variance_ratio(std::span<const double> target, std::span<const double> estimate);

/// One-sided periodogram (f_i, S_i), i = 0..n/2: f_i = i / (n dt), S_i = c |X_i|² / n with X
/// the discrete Fourier transform of x (by FFT, in O(n log n) for every n) and c = dt at the zero
/// and Nyquist frequencies, 2 dt elsewhere; empty for no samples or a dt that is not finite and
/// > 0. Throws memory::NoRoom when the transform's work arrays cannot be held.
std::vector<std::pair<double, double>> one_sided_periodogram(std::span<const double> x, double dt);

}  // namespace ksn::analysis
