// EN 1991-2 railway load models on an influence line: LM71 in its most adverse arrangement
// and as a pattern with finite tails, SW/0, SW/2, the unloaded train, the HSLM-A universal
// trains and the HSLM-B chart, and the dynamic factors. Forces in kN, lengths in m.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <utility>

#include "ksn/analysis/influence_line.hpp"
#include "ksn/analysis/moving_load.hpp"
#include "ksn/analysis/rail_load_error.hpp"

namespace ksn::analysis {

/// The classification factors alpha of EN 1991-2 6.3.2(3)P; any other value is refused
/// (exact equality, no tolerance).
inline constexpr std::array<double, 8> kLm71AlphaClasses = {0.75, 0.83, 0.91, 1.00, 1.10, 1.21, 1.33, 1.46};

/// @brief True when `alpha` equals one of the classification factors.
bool lm71_alpha_admitted(double alpha);

/// One universal train of EN 1991-2 Table 6.3.
struct HslmATrain {
  std::size_t n_coaches = 0;
  double coach_length_d = 0.0;
  double axle_spacing_d = 0.0;
  double point_force_kn = 0.0;
};

/// A1 .. A10 at indices 0 .. 9.
inline constexpr std::array<HslmATrain, 10> kHslmATable = {{{18, 18.0, 2.0, 170.0},
                                                            {17, 19.0, 3.5, 200.0},
                                                            {16, 20.0, 2.0, 180.0},
                                                            {15, 21.0, 3.0, 190.0},
                                                            {14, 22.0, 2.0, 170.0},
                                                            {13, 23.0, 2.0, 180.0},
                                                            {13, 24.0, 2.0, 190.0},
                                                            {12, 25.0, 2.5, 190.0},
                                                            {11, 26.0, 2.0, 210.0},
                                                            {11, 27.0, 2.0, 210.0}}};

/// One row of the digitised HSLM-B chart: span, number of point forces, spacing.
struct HslmBRow {
  double span = 0.0;
  std::size_t n = 0;
  double d = 0.0;
};

inline constexpr std::array<HslmBRow, 26> kHslmBChart = {{
    {1.0, 10, 3.5},   {1.3, 10, 3.5},  {1.6, 10, 3.0},  {2.05, 10, 3.0}, {2.5, 10, 3.0},   {2.65, 10, 3.0},
    {2.8, 15, 3.0},   {3.0, 15, 3.0},  {3.2, 15, 3.0},  {3.35, 20, 3.0}, {3.5, 20, 3.0},   {3.65, 15, 3.25},
    {3.8, 20, 3.25},  {4.0, 20, 3.25}, {4.2, 20, 3.25}, {4.35, 15, 3.5}, {4.5, 15, 3.5},   {4.65, 20, 2.5},
    {4.8, 20, 2.5},   {5.15, 10, 2.5}, {5.5, 10, 2.5},  {5.65, 15, 2.5}, {5.8, 15, 3.5},   {6.15, 10, 3.5},
    {6.5, 10, 3.5},   {6.75, 10, 3.5},
}};

/// Track maintenance: careful gives Phi2, standard Phi3.
enum class Maintenance { Careful, Standard };

/// @brief LM71 slid over the line with relieving axles omitted, plus alpha 80 kN/m on the
/// sign-matched zones outside the group widened by 0.8 m; the distributed load alone is a
/// candidate too. Refuses an alpha outside the class list.
std::expected<Extreme, RailLoadError> lm71_extreme(const InfluenceLine& line, double alpha, ScanSteps steps);

/// @brief Four axles of 250 alpha at 0, 1.6, 3.2, 4.8 and two tails of alpha 80 kN/m over
/// `tail_length`, 0.8 m beyond the end axles. Refuses alpha, then the length.
std::expected<ConvoyPattern, RailLoadError> lm71_convoy_pattern(double alpha, double tail_length);

/// @brief Two 15 m patches of 133 alpha kN/m, 5.3 m apart.
std::expected<ConvoyPattern, RailLoadError> sw0_pattern(double alpha);

/// @brief Two 25 m patches of 150 kN/m, 7 m apart.
ConvoyPattern sw2_pattern();

/// @brief 10 kN/m over `length`.
std::expected<ConvoyPattern, RailLoadError> unloaded_train_pattern(double length);

/// @brief The 2N + 14 axles of universal train A(index + 1), ascending; index 0..9.
ConvoyPattern hslm_a_axles(std::size_t index);

/// @brief (N, d) of the chart row nearest to the span (the lower on a tie); 1 <= span < 7.
std::expected<std::pair<std::size_t, double>, RailLoadError> hslm_b_chart_row(double span);

/// @brief N axles of 170 kN at i d.
std::expected<ConvoyPattern, RailLoadError> hslm_b_pattern(double span);

/// @brief Phi2 (careful) = 1.44 / (sqrt(L) - 0.2) + 0.82 within [1.00, 1.67], or Phi3
/// (standard) = 2.16 / (sqrt(L) - 0.2) + 0.73 within [1.00, 2.0]. Below L = 0.04 m, where the
/// quotient changes sign, the cap holds. Refuses an L that is not finite and > 0.
std::expected<double, RailLoadError> rail_dynamic_factor(double l_phi, Maintenance maintenance);

}  // namespace ksn::analysis
