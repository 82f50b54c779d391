// Planar elastic catenary: the closed-form relation between the end forces and the chord of a
// cable hanging in its vertical plane, and the solves built on it (end forces for a chord,
// unstrained length for a horizontal tension, unstrained length for a target tension).
//
// Frame: x horizontal from end 1 toward end 2, z up, weight along -z. H is the constant
// horizontal tension, V1 the vertical tension component at end 1, V2 = V1 + w l0 at end 2.
// The cable exerts (H, V1) on anchor 1 and (-H, -V2) on anchor 2.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "ksn/elements/cable_error.hpp"

namespace ksn::elements {

/// Provenance of a solved cable state.
enum class CableRegime : std::uint8_t {
  /// Solved by the exact catenary kernel.
  Exact,
  /// Derived from the linear (Ernst) surrogate stiffness.
  LinearSurrogate,
};

/// Keyword of a regime: "exact" or "linear_surrogate".
std::string_view cable_regime_name(CableRegime regime);

/// A solved planar catenary.
struct CableEndForces {
  /// Horizontal tension H (> 0).
  double h = 0.0;
  /// Vertical tension component at end 1.
  double v1 = 0.0;
  /// Unstrained length.
  double l0 = 0.0;
  /// Axial rigidity.
  double ea = 0.0;
  /// Weight per unit unstrained length.
  double w = 0.0;
  /// Horizontal chord projection (> 0).
  double dx = 0.0;
  /// Vertical chord projection, up positive.
  double dz = 0.0;
  /// Newton iterations used (0 when the starting point already met the tolerance).
  std::uint64_t iters = 0;
  /// Provenance; the kernel always produces `Exact`.
  CableRegime regime = CableRegime::Exact;
  /// Whether the last closure evaluation at the returned point used the taut-limit series.
  bool taut_series = false;

  /// Length of the loaded cable: l0 plus the elastic elongation of every element ds.
  double stretched_length() const;

  bool operator==(const CableEndForces&) const = default;
};

/// Solver settings of the catenary solves.
struct CatenaryOptions {
  /// Newton iteration cap of `solve_catenary` and `solve_catenary_l0`.
  std::uint64_t max_iterations = 100;
  /// Newton tolerance relative to the length scale of the solve.
  double tol_rel = 1e-12;
  /// Brent iteration cap of `tension_control_l0`.
  std::uint64_t brent_max_iterations = 200;
  /// Brent tolerance on l0 relative to the chord length.
  double brent_tol_rel = 1e-13;
};

/// Chord projections of a cable with given end forces, with their derivatives.
struct CatenaryClosure {
  /// Horizontal projection of the chord.
  double dx = 0.0;
  /// Vertical projection of the chord.
  double dz = 0.0;
  /// d dx / d H.
  double f11 = 0.0;
  /// d dx / d V1, also taken as d dz / d H (symmetric flexibility).
  double f12 = 0.0;
  /// d dz / d V1.
  double f22 = 0.0;
  /// d dx / d l0 at fixed H and V1 (the x slope of the cable at its end 2).
  double dx_dl0 = 0.0;
  /// d dz / d l0 at fixed H and V1 (the z slope of the cable at its end 2).
  double dz_dl0 = 0.0;
  /// Whether the taut-limit series replaced the closed form.
  bool taut_series = false;
};

/// Chord projections and flexibility of a cable with horizontal tension `h` and end-1
/// vertical component `v1`. Also gives the position of the point at unstrained coordinate s
/// when called with l0 = s. No checks: meaningful for h > 0, l0 > 0, ea > 0, w >= 0.
CatenaryClosure catenary_closure(double h, double v1, double l0, double ea, double w);

/// Starting end forces (H, V1) for a cable of unstrained length `l0` over the chord (dx, dz).
struct CatenaryGuess {
  double h = 0.0;
  double v1 = 0.0;
};

/// Newton starting point: the elastic bar for a taut chord, the inextensible catenary otherwise.
CatenaryGuess catenary_initial_guess(double dx, double dz, double l0, double ea, double w);

/// End forces of a cable of unstrained length `l0` anchored over the chord (dx, dz).
std::expected<CableEndForces, CableError> solve_catenary(double dx, double dz, double l0, double ea,
                                                         double w, const CatenaryOptions& options);

/// Unstrained length (and end forces) of the cable over the chord (dx, dz) whose horizontal
/// tension is `h`.
std::expected<CableEndForces, CableError> solve_catenary_l0(double dx, double dz, double h,
                                                            double ea, double w,
                                                            const CatenaryOptions& options);

/// A prescribed tension: which measure it fixes and its value.
struct TensionTarget {
  enum class Measure : std::uint8_t {
    /// Horizontal tension.
    H,
    /// Tension magnitude at end 1.
    T1,
    /// Tension magnitude at end 2.
    T2,
  };
  Measure measure = Measure::H;
  double value = 0.0;
};

/// Unstrained length found by tension control, with the cable state it gives.
struct TensionControlResult {
  double l0 = 0.0;
  CableEndForces forces;
};

/// Unstrained length, on the taut branch, for which the cable over (dx, dz) carries the target
/// tension.
std::expected<TensionControlResult, CableError> tension_control_l0(double dx, double dz,
                                                                   const TensionTarget& target,
                                                                   double ea, double w,
                                                                   const CatenaryOptions& options);

}  // namespace ksn::elements
