// JRA Part V single-column seismic checks of a pier on a per-step response history: the
// ductility demand and check, the residual displacement and its check, the residual read
// once the motion has settled, and the calculation-report rows of both checks.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ksn/analysis/report.hpp"

namespace ksn::analysis {

/// The citation of both checks' capacity rows: the capacities are the user's, never defaulted.
inline constexpr std::string_view kJraNote =
    "NOTE: JRA Part V capacity (ductility mu_a = delta_ls2/(alpha*delta_y); residual allowable delta_Ra) - "
    "primary datum not held; user-supplied per the no-default rule. Demand is computed from the "
    "time-history response.";

/// Why a seismic check refused; `message()` is the text the user reads.
struct SeismicCheckError {
  /// `name` is the quantity: "displacement", "curvature" or "velocity".
  struct EmptyHistory { std::string name; };
  struct NonPositiveYield { std::string name; double value = 0.0; };
  /// `name` is the capacity: "mu_a", "delta_Ra" or "tol".
  struct InvalidCapacity { std::string name; double value = 0.0; };
  struct NonFiniteSample { std::string name; std::size_t step = 0; };
  /// `ratio` prints with three decimals.
  struct NotSettled { double ratio = 0.0; double tol = 0.0; };
  struct LengthMismatch { std::size_t displacement = 0; std::size_t velocity = 0; };

  std::variant<EmptyHistory, NonPositiveYield, InvalidCapacity, NonFiniteSample, NotSettled, LengthMismatch> value;

  std::string message() const;
};

/// @brief "displacement" for displacement / depla / delta, "curvature" for curvature / phi
/// (ASCII case ignored); none otherwise.
std::optional<std::string_view> parse_ductility_quantity(std::string_view word);

/// @brief mu = peak |response| / yield, with the peak and the first step it occurs at.
struct DuctilityDemand {
  double mu = 0.0;
  double peak_abs = 0.0;
  std::size_t peak_step = 0;
};

/// @brief The demand of `history`: yield > 0 and finite, a non-empty history, finite samples
/// up to the scan's end (refusals in that order).
std::expected<DuctilityDemand, SeismicCheckError> ductility_demand(std::span<const double> history,
                                                                   double yield_value, std::string_view quantity);

/// @brief A ductility check: demand against the user's capacity mu_a.
struct DuctilityCheck {
  double peak_abs = 0.0;
  std::size_t peak_step = 0;
  double yield_value = 0.0;
  double mu = 0.0;
  double mu_capacity = 0.0;
  /// 1 - mu / mu_a.
  double margin = 0.0;
  /// mu_a >= mu (a NaN comparison fails).
  bool ok = false;
};

/// @brief Checks mu_a first, then the demand.
std::expected<DuctilityCheck, SeismicCheckError> ductility_check(std::span<const double> history,
                                                                 double yield_value, double mu_capacity,
                                                                 std::string_view quantity);

/// @brief The signed final sample, once it and then every earlier sample are found finite (the
/// first that is not is refused, as the ductility scan refuses it).
std::expected<double, SeismicCheckError> residual_displacement(std::span<const double> history);

/// @brief A residual check: |delta_R| against the user's allowable delta_Ra.
struct ResidualCheck {
  double residual = 0.0;
  double allowable = 0.0;
  /// 1 - |delta_R| / delta_Ra.
  double margin = 0.0;
  bool ok = false;
};

/// @brief Checks delta_Ra first, then the residual as `residual_displacement` does.
std::expected<ResidualCheck, SeismicCheckError> residual_displacement_check(std::span<const double> history,
                                                                            double delta_ra);

/// @brief The final displacement once the final speed is at most `tol` of the peak speed; a
/// displacement history holding a NaN or infinite sample is then refused naming the first.
std::expected<double, SeismicCheckError> residual_displacement_settled(std::span<const double> disp,
                                                                       std::span<const double> vel, double tol);

/// @brief Demand row, then the allowable row citing `kJraNote` with the verdict and margin.
std::vector<ReportRow> residual_check_report_rows(const ResidualCheck& check, std::string_view entity,
                                                  std::string_view unit);

/// @brief Demand row (entity "{entity}, peak |delta| = {peak} @ step {step}"), then the
/// capacity row citing `kJraNote` with the verdict and margin.
std::vector<ReportRow> ductility_check_report_rows(const DuctilityCheck& check, std::string_view entity);

}  // namespace ksn::analysis
