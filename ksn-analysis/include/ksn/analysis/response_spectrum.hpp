// Response-spectrum analysis of a modal result in one global direction with SRSS or CQC
// combination, the CQC correlation coefficients, and the stand-alone modal and directional
// combinations of given responses.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ksn/analysis/modal_result.hpp"
#include "ksn/analysis/spectrum.hpp"

namespace ksn::analysis {

enum class CombinationRule { Srss, Cqc };

/// @brief The rule a response-spectrum analysis takes when the caller names none: CQC as soon
/// as two modes that carry mass in direction d lie closer than T_j <= 0.9 T_i (EN 1998-1
/// 4.3.3.3.2: only then may their peaks be taken as independent), SRSS otherwise.
///
/// A mode carries mass when its effective mass exceeds `kContributingMassRatio` of the
/// direction's total; rigid-body modes are left out (`rigid_frequency_bound`). With twin
/// frequencies (a circular pier, a square column) the eigen solver splits the mass between
/// the two modes at random, and SRSS would lose up to 1 - 1/sqrt(2) of the response.
CombinationRule default_combination_rule(const ModalResult& modal, std::size_t d);

/// @brief The share of a direction's total mass above which a mode counts as carrying it:
/// far above the rounding of a participation factor, far below any share that moves a peak.
inline constexpr double kContributingMassRatio = 1e-9;

/// @brief The angular frequency up to which a mode of `modal` is zero within the rounding of
/// the eigen solution: omega_max sqrt(n eps), n the mode count (a computed eigenvalue carries
/// an error of about n eps lambda_max); never below the rigid-mode bound 1e-9 rad/s.
double rigid_frequency_bound(const ModalResult& modal);

/// @brief Combined and per-mode peaks of a response-spectrum analysis.
struct ResponseSpectrumResult {
  /// The rule that combined the peaks.
  CombinationRule rule = CombinationRule::Srss;
  double base_shear = 0.0;
  /// V_i = M_eff,i Sa_i per mode (0 for omega <= 1e-9).
  std::vector<double> modal_base_shears;
  /// Combined peak of every full DOF.
  std::vector<double> displacements;
  /// u_i = (Sa_i / omega_i^2 Gamma_i) phi_i per mode.
  std::vector<std::vector<double>> modal_displacements;
};

/// @brief A mode whose spectral acceleration is NaN or infinite (a spectrum built from
/// non-finite parameters): its peaks would be meaningless, and a clamped CQC sum would read 0.
struct NonFiniteSpectralValue {
  std::size_t mode;  ///< zero-based, as `ModalResult::modes`
  double period;
  double value;
  std::string message() const;
};

/// @brief A zero-frequency mode (at most `rigid_frequency_bound`) that carries mass in the
/// excited direction: a motion no support or spring restrains. Its spectral response would
/// read as zero (an infinite period), losing that mass without a word.
struct RigidBodyMode {
  std::size_t mode;       ///< zero-based, as `ModalResult::modes`
  std::size_t direction;  ///< the excited direction 0..5
  double omega;
  double bound;           ///< the rigid frequency bound the mode lies under
  DirectionValues mass_ratio;
  std::string message() const;
};

/// @brief Why a response-spectrum analysis gives no peaks.
struct ResponseSpectrumError {
  std::variant<NonFiniteSpectralValue, RigidBodyMode> value;
  std::string message() const;
};

/// @brief Peaks with one damping ratio for every mode (the CQC correlation's).
/// @param[in] d direction 0..5 (checked by the caller)
std::expected<ResponseSpectrumResult, ResponseSpectrumError> response_spectrum(const ModalResult& modal,
                                                                               std::size_t d,
                                                                               const Spectrum& spectrum, double xi,
                                                                               CombinationRule rule);

/// @brief Peaks with one damping ratio per mode (used by CQC only).
/// @throws std::logic_error when `xis` does not hold one ratio per mode
std::expected<ResponseSpectrumResult, ResponseSpectrumError> response_spectrum_modal_damping(
    const ModalResult& modal, std::size_t d, const Spectrum& spectrum, std::span<const double> xis,
    CombinationRule rule);

/// @brief Der Kiureghian's equal-damping correlation, row by row (n x n).
std::vector<double> cqc_correlation(std::span<const double> omegas, double xi);

/// @brief Der Kiureghian's unequal-damping correlation, row by row: with r = w_i / w_j,
/// 8 sqrt(xi_i xi_j) (xi_j + r xi_i) r^1.5 / [(1 - r^2)^2 + 4 xi_i xi_j r (1 + r^2) + 4 (xi_i^2 + xi_j^2) r^2].
std::vector<double> cqc_correlation_modal_damping(std::span<const double> omegas, std::span<const double> xis);

/// @brief sqrt(max(0, sum_i sum_j r_i rho_ij r_j)) with the equal-damping correlation of the
/// first values.size() frequencies; 0 without values.
double cqc_combination(std::span<const double> values, std::span<const double> omegas, double xi);

/// @brief sqrt(sum r_i^2); 0 without values.
double srss(std::span<const double> values);

/// @brief Rosenblueth's double sum with strong-motion duration t_d (s).
/// @throws std::logic_error when omegas or xis are shorter than values
double double_sum_combination(std::span<const double> values, std::span<const double> omegas,
                              std::span<const double> xis, double t_d);

/// @brief SRSS plus 2 |r_j r_k| for every pair whose frequencies lie within 10 % (US NRC RG 1.92).
double combine_ten_percent(std::span<const double> values, std::span<const double> omegas);

/// @brief The largest of |r_i| + 0.3 sum_{j != i} |r_j| (NaN candidates skipped), from 0.
double combine_directional_30pct(std::span<const double> values);

}  // namespace ksn::analysis
