// In-span terms of a bar: the loads on part of a bar or at one point of it (concentrated
// forces, partial-span line loads, non-uniform imposed strains, dislocations) and the
// pressure of a Winkler bed, whose effect between the ends neither the end forces nor the
// span-load polynomial carries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ksn::analysis {

/// What one channel of a `SpanTerm` acts on, in the bar's local frame.
enum class SpanChannel : std::uint8_t {
  Fx = 0,  ///< force along local x (N/m, or N at a point)
  Fy,      ///< force along local y
  Fz,      ///< force along local z
  Eps,     ///< imposed axial strain (or an axial gap, m, at a point)
  Kx,      ///< imposed twist rate (or a twist jump, rad, at a point)
  Ky,      ///< imposed curvature with w'' (or a jump of w', at a point)
  Kz,      ///< imposed curvature with v'' (or a jump of v', at a point)
  Gy,      ///< transverse slip in v (point only, m)
  Gz,      ///< transverse slip in w (point only, m)
  // Strains shaped like the forces of a load: the density integrated once from the origin
  // (as a normal force is) or twice (as a bending moment is). They carry a creep strain
  // proportional to the forces an in-span load causes, which no polynomial of the span holds.
  EpsInt,  ///< imposed axial strain, the single integral of this density
  KyInt,   ///< imposed curvature with w'', the double integral of this density
  KzInt,   ///< imposed curvature with v'', the double integral of this density
  Tx,      ///< torque about local x (N·m/m); it enters Mx, not the twist
  My,      ///< moment about local y (N·m/m, or N·m at a point)
  Mz,      ///< moment about local z (N·m/m, or N·m at a point)
};
inline constexpr std::size_t kSpanChannels = 15;

/// Coefficients of a segment's density per channel: up to the cubic of a bed's pressure.
inline constexpr std::size_t kSpanPowers = 4;

/// One in-span term of a bar in one state. A term is linear in its values, so a
/// combination of states carries each state's terms scaled by its coefficient.
struct SpanTerm {
  /// True for a term concentrated at `a`; false for a density on [a, b].
  bool point = false;
  /// Relative abscissae of the point, or of the segment (a ≤ b).
  double a = 0.0;
  double b = 0.0;
  /// Per channel: a point term's value in [0]; a segment's density as
  /// c0 + c1·(ξ − a) + c2·(ξ − a)² + c3·(ξ − a)³, per metre of bar.
  std::array<std::array<double, kSpanPowers>, kSpanChannels> c{};

  /// The same term with every value multiplied by `s`.
  SpanTerm scaled(double s) const;
};

/// @brief Correction to the internal force `comp` (0..5: N, Ty, Tz, Mx, My, Mz, N
/// tension-positive) at `xi` that the terms add to the interpolation of the end forces (to
/// the origin value −Mx for the torque).
/// @param[in] length bar length L (m)
double span_terms_force(std::span<const SpanTerm> terms, std::size_t comp, double xi,
                        double length);

/// Rigidities of a bar that the displacement terms read (0 switches a term off).
struct SpanRigidities {
  double eiy = 0.0;
  double eiz = 0.0;
  double gasy = 0.0;
  double gasz = 0.0;
  double ea = 0.0;
};

/// @brief Corrections to the six local displacements u, v, w, θx, θy, θz at `xi`: the
/// clamped-end response of each term beyond what the end interpolation, the uniform
/// span-load deflection and the shear terms of the end forces already hold. A distributed
/// torque leaves the twist to the end interpolation (no torsional rigidity is held here); a
/// moment bends the bar as a slender one (the shear its clamped ends take is not slipped).
std::array<double, 6> span_terms_disp(std::span<const SpanTerm> terms, double xi, double length,
                                      const SpanRigidities& rig);

/// True when the term puts a load on the bar (a force or moment channel is not zero).
bool carries_force(const SpanTerm& term);

/// A generalised strain [εx, κx, κy, κz] at three relative abscissae ξ = 0, 0.5, 1.
using StrainStations = std::array<std::array<double, 4>, 3>;

/// @brief The strain the load-shaped channels (`EpsInt`, `KyInt`, `KzInt`) of `terms` impose:
/// at ξ = 0, 0.5, 1 (`at_stations`), and the quadratic in ξ closest to it over the bar in the
/// least-squares sense, given by its values there (`parabola`). The parabola has the same
/// integral and first moment along the bar as the strain itself, and these two are all that
/// the end forces of an imposed strain on a prismatic bar read.
struct LoadStrainFit {
  StrainStations at_stations{};
  StrainStations parabola{};
};
LoadStrainFit load_strain_fit(std::span<const SpanTerm> terms, double length);

}  // namespace ksn::analysis
