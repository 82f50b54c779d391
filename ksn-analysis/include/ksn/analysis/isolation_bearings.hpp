// Seismic isolation devices queried on their own: the bilinear lead-rubber bearing (AASHTO /
// EN 15129) with its equivalent-linear values and exact hysteresis, and the strain-dependent
// high-damping-rubber bearing defined by a manufacturer's G(gamma) / xi(gamma) table.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace ksn::analysis {

/// Why an isolation device refused; `message()` is the text the user reads.
struct IsolationError {
  /// A parameter rule broken, e.g. "Qd (characteristic strength) must be finite and > 0".
  struct InvalidParameter {
    std::string rule;
  };
  /// A strain outside the device's table (no extrapolation).
  struct StrainOutOfRange {
    double gamma = 0.0;
    double first = 0.0;
    double last = 0.0;
  };
  /// Full nonlinear device coupling into the step-by-step corrector, refused by design.
  struct FullCouplingRejected {
    std::string device;
  };

  std::variant<InvalidParameter, StrainOutOfRange, FullCouplingRejected> value;

  std::string message() const;
};

/// @brief The response of a bilinear bearing to a displacement path.
struct HysteresisHistory {
  /// Device force F = k2 x + q at every sample, N.
  std::vector<double> forces;
  /// Hysteretic force q at every sample, N.
  std::vector<double> q;
  /// Work of the device force along the piecewise-linear path given, J, each step split where it
  /// reaches the strength: over a closed cycle, the energy dissipated, whatever the sampling.
  double area = 0.0;
};

/// @brief Bilinear lead-rubber bearing: elastic stiffness k1 > post-yield stiffness k2 >= 0,
/// characteristic strength Qd > 0 (N/m, N/m, N).
struct BilinearLrb {
  double k1 = 0.0;
  double k2 = 0.0;
  double qd = 0.0;

  /// Yield displacement Qd / (k1 - k2).
  double dy() const;
  /// Yield force dy k1.
  double fy() const;
  /// Energy dissipated per cycle of amplitude d: 0 up to dy, else 4 Qd (d - dy).
  std::expected<double, IsolationError> edc(double d) const;
  /// Secant stiffness at amplitude d: k1 up to dy (the elastic branch), Qd / d + k2 above.
  std::expected<double, IsolationError> k_eff(double d) const;
  /// Equivalent damping EDC / (2 pi k_eff d^2): 0 up to dy, where the loop has no area.
  std::expected<double, IsolationError> xi_eff(double d) const;
  /// The exact bilinear response (a k2 spring beside an elastic-perfectly-plastic k1 - k2
  /// spring of strength Qd) from q0 (0 when absent) clamped to [-Qd, Qd], an infinite one
  /// included. A NaN q0 and a non-finite sample flow into what follows them; a path of finite
  /// samples whose force or work passes the largest number is refused, naming the sample.
  std::expected<HysteresisHistory, IsolationError> history(std::span<const double> disp,
                                                           std::optional<double> q0) const;
};

/// @brief The bearing (k1, k2, Qd), checking k2, then k1, then Qd.
std::expected<BilinearLrb, IsolationError> new_bilinear_lrb(double k1, double k2, double qd);

/// @brief The bearing of (k2, Fy, dy): checks dy, Fy, then builds (Fy / dy, k2, Fy - dy k2).
std::expected<BilinearLrb, IsolationError> new_bilinear_lrb_from_yield(double k2, double fy, double dy);

/// One row of a high-damping-rubber table: shear strain, shear modulus (Pa), damping ratio.
using HdrRow = std::tuple<double, double, double>;

/// @brief High-damping-rubber bearing: bonded area A (m2), rubber thickness Tr (m) and a
/// non-empty table strictly ascending in strain.
struct Hdr {
  std::vector<HdrRow> table;
  double area = 0.0;
  double tr = 0.0;

  /// gamma = d / Tr, unchecked.
  double shear_strain(double d) const;
  /// G(gamma) interpolated in the table; no extrapolation.
  std::expected<double, IsolationError> g_at(double gamma) const;
  /// xi(gamma) interpolated in the table; no extrapolation.
  std::expected<double, IsolationError> xi_at(double gamma) const;
};

/// @brief The bearing, checking A, Tr, a non-empty table, then each row's gamma, order, G, xi.
std::expected<Hdr, IsolationError> new_hdr_bearing(double area, double tr, std::vector<HdrRow> table);

/// @brief G(d / Tr) A / Tr at design displacement d > 0.
std::expected<double, IsolationError> hdr_k_eff_at(const Hdr& hdr, double d);
/// @brief xi(d / Tr) at design displacement d > 0.
std::expected<double, IsolationError> hdr_xi_eff_at(const Hdr& hdr, double d);
/// @brief EDC = k_eff (xi_eff 2 pi) d^2, k_eff checked first.
std::expected<double, IsolationError> hdr_edc_at(const Hdr& hdr, double d);

}  // namespace ksn::analysis
