// The EN 1992-1-2 and EN 1993-1-2 reduction tables over the 13 temperature rows 20, 100, 200, …,
// 1200 °C, and their linear interpolation.
#pragma once

#include <array>

namespace ksn::fiber {

/// One tabulated quantity at the 13 temperature rows.
using FireColumn = std::array<double, 13>;

/// The temperature rows (°C).
inline constexpr FireColumn kFireRows{20, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200};

/// A column's value at θ (°C): θ clamped to [20, 1200], then linear within its segment
/// (segment 0 serves θ ≤ 100, segment k serves row k < θ ≤ row k + 1). NaN stays NaN.
double fire_table_value(const FireColumn& column, double theta);

namespace fire_table {

// EN 1992-1-2 Table 3.1: f_c,θ/f_ck by aggregate, ε_c1,θ and ε_cu1,θ (1200 °C repeats 1100 °C).
inline constexpr FireColumn kc_siliceous{1.00, 1.00, 0.95, 0.85, 0.75, 0.60, 0.45, 0.30, 0.15, 0.08, 0.04, 0.01, 0.00};
inline constexpr FireColumn kc_calcareous{1.00, 1.00, 0.97, 0.91, 0.85, 0.74, 0.60, 0.43, 0.27, 0.15, 0.06, 0.02, 0.00};
inline constexpr FireColumn eps_c1{0.0025, 0.0040, 0.0055, 0.0070, 0.0100, 0.0150, 0.0250,
                                   0.0250, 0.0250, 0.0250, 0.0250, 0.0250, 0.0250};
inline constexpr FireColumn eps_cu1{0.0200, 0.0225, 0.0250, 0.0275, 0.0300, 0.0325, 0.0350,
                                    0.0375, 0.0400, 0.0425, 0.0450, 0.0475, 0.0475};

// EN 1992-1-2 Table 3.2a: reinforcing steel class N, hot rolled and cold worked.
inline constexpr FireColumn rebar_hot_ky{1.00, 1.00, 1.00, 1.00, 1.00, 0.78, 0.47, 0.23, 0.11, 0.06, 0.04, 0.02, 0.00};
inline constexpr FireColumn rebar_hot_kp{1.00, 1.00, 0.81, 0.61, 0.42, 0.36, 0.18, 0.07, 0.05, 0.04, 0.02, 0.01, 0.00};
inline constexpr FireColumn rebar_hot_ke{1.00, 1.00, 0.90, 0.80, 0.70, 0.60, 0.31, 0.13, 0.09, 0.07, 0.04, 0.02, 0.00};
inline constexpr FireColumn rebar_cold_ky{1.00, 1.00, 1.00, 1.00, 0.94, 0.67, 0.40, 0.12, 0.11, 0.08, 0.05, 0.03, 0.00};
inline constexpr FireColumn rebar_cold_kp{1.00, 0.96, 0.92, 0.81, 0.63, 0.44, 0.26, 0.08, 0.06, 0.05, 0.03, 0.02, 0.00};
inline constexpr FireColumn rebar_cold_ke{1.00, 1.00, 0.87, 0.72, 0.56, 0.40, 0.24, 0.08, 0.06, 0.05, 0.03, 0.02, 0.00};

// EN 1992-1-2 Table 3.2b: reinforcing steel class X.
inline constexpr FireColumn rebar_x_ky{1.00, 1.00, 1.00, 1.00, 0.90, 0.70, 0.47, 0.23, 0.11, 0.06, 0.04, 0.02, 0.00};
inline constexpr FireColumn rebar_x_kp{1.00, 1.00, 0.87, 0.74, 0.70, 0.51, 0.18, 0.07, 0.05, 0.04, 0.02, 0.01, 0.00};
inline constexpr FireColumn rebar_x_ke{1.00, 1.00, 0.95, 0.90, 0.75, 0.60, 0.31, 0.13, 0.09, 0.07, 0.04, 0.02, 0.00};

// EN 1992-1-2 Table 3.3: prestressing steel (0 from 1000 °C); the cold-worked classes share the
// proportional-limit and modulus columns.
inline constexpr FireColumn prestress_cw_a_ky{1.00, 1.00, 0.87, 0.70, 0.50, 0.30, 0.14, 0.06, 0.04, 0.02, 0, 0, 0};
inline constexpr FireColumn prestress_cw_b_ky{1.00, 0.99, 0.87, 0.72, 0.46, 0.22, 0.10, 0.08, 0.05, 0.03, 0, 0, 0};
inline constexpr FireColumn prestress_qt_ky{1.00, 0.98, 0.92, 0.86, 0.69, 0.26, 0.21, 0.15, 0.09, 0.04, 0, 0, 0};
inline constexpr FireColumn prestress_cw_kp{1.00, 0.68, 0.51, 0.32, 0.13, 0.07, 0.05, 0.03, 0.02, 0.01, 0, 0, 0};
inline constexpr FireColumn prestress_qt_kp{1.00, 0.77, 0.62, 0.58, 0.52, 0.14, 0.11, 0.09, 0.06, 0.03, 0, 0, 0};
inline constexpr FireColumn prestress_cw_ke{1.00, 0.98, 0.95, 0.88, 0.81, 0.54, 0.41, 0.10, 0.07, 0.03, 0, 0, 0};
inline constexpr FireColumn prestress_qt_ke{1.00, 0.76, 0.61, 0.52, 0.41, 0.20, 0.15, 0.10, 0.06, 0.03, 0, 0, 0};
// ε_pt,θ and ε_pu,θ of Table 3.3, for every prestressing class.
inline constexpr FireColumn prestress_eps_t{0.05, 0.05, 0.05, 0.055, 0.06, 0.065, 0.07,
                                            0.075, 0.08, 0.085, 0.09, 0.095, 0.10};
inline constexpr FireColumn prestress_eps_u{0.10, 0.10, 0.10, 0.105, 0.11, 0.115, 0.12,
                                            0.125, 0.13, 0.135, 0.14, 0.145, 0.15};

// EN 1993-1-2 Table 3.1: structural carbon steel.
inline constexpr FireColumn carbon_ky{1.000, 1.000, 1.000, 1.000, 1.000, 0.780, 0.470,
                                      0.230, 0.110, 0.060, 0.040, 0.020, 0.000};
inline constexpr FireColumn carbon_kp{1.000, 1.000, 0.807, 0.613, 0.420, 0.360, 0.180,
                                      0.075, 0.050, 0.0375, 0.0250, 0.0125, 0.000};
inline constexpr FireColumn carbon_ke{1.000, 1.000, 0.900, 0.800, 0.700, 0.600, 0.310,
                                      0.130, 0.090, 0.0675, 0.0450, 0.0225, 0.000};

}  // namespace fire_table

}  // namespace ksn::fiber
