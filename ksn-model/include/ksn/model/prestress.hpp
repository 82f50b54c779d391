// Prestress laws: steel relaxation and its equivalent time, deviation forces of a polyline
// tendon, passage-point eccentricity profiles, pretension bond transfer and anchorage
// draw-in. Stresses in MPa, lengths in metres, relaxation times in hours.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ksn/model/loads.hpp"

namespace ksn::model {

/// Relaxation class of prestressing steel: "1" ordinary wire or strand, "2" low
/// relaxation, "3" bars.
enum class RelaxationClass : std::uint8_t {
  Class1 = 0,
  Class2 = 1,
  Class3 = 2,
};

/// Relaxation loss after `t_hours` (EN 1992-1-1 3.3.2) of steel stressed at `sigma_pi`
/// with characteristic strength `fpk`; 0 for t <= 0.
double relaxation_loss(RelaxationClass cls, double sigma_pi, double fpk, double t_hours);

/// Time, in hours, at which the relaxation loss reaches `loss`, found by bisection below
/// the cap: `t_cap` when given and > 0, 500000 when given but not > 0, 1e9 when absent.
double relaxation_equivalent_time(RelaxationClass cls, double sigma_pi, double fpk, double loss,
                                  std::optional<double> t_cap);

/// A deviation force of a polyline tendon at one interior point, in the trace's axes.
struct DeviationForce {
  std::array<double, 3> point{};
  std::array<double, 3> force{};
};

/// Polyline tendon in a host bar's local axes (x along the bar), with its effective force.
struct CableTrace {
  /// Host bar id.
  std::int64_t bar = 0;
  /// Ordered points (x, y, z), metres.
  std::vector<std::array<double, 3>> points;
  /// Effective tendon force P, N.
  double force = 0.0;

  /// P (u_out - u_in) at every interior point, in point order.
  std::vector<DeviationForce> deviation_forces() const;
  /// The deviation forces as local concentrated loads on the host bar of the given length.
  std::vector<Load> equivalent_bar_loads(double length) const;
};

/// One parabolic piece e(x) = a x^2 + b x + c of a passage-point profile (local +y).
struct ParabolaSegment {
  double x_start = 0.0;
  double x_end = 0.0;
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
};

/// Refusal of a passage-point profile.
struct PassageProfileError {
  enum class Kind : std::uint8_t { TooFewPoints, NotIncreasing, TooSteep };
  Kind kind = Kind::TooFewPoints;
  /// The offending absolute slope (TooSteep).
  double slope = 0.0;

  /// The text the user sees.
  std::string message() const;
};

/// Largest slope |e'| a passage-point profile may reach.
inline constexpr double kPassageSlopeLimit = 0.4;

/// Tendon eccentricity through passage points: parabolas with continuous value and slope.
struct PassageProfile {
  std::vector<ParabolaSegment> segments;

  /// Builds the profile through the (x, e) points.
  static std::expected<PassageProfile, PassageProfileError> from_points(
      const std::vector<std::pair<double, double>>& points);
};

/// Shape of the bond build-up of a pre-tensioned strand.
enum class BondShape : std::uint8_t {
  Lineaire = 0,
  Parabol = 1,
  Bilineaire = 2,
};

/// A bond profile that its law cannot describe.
struct BondProfileError {
  /// `OriginOffset` and `ExtremityOffset`: the offset of an end on a transmission zone is NaN.
  enum class Kind : std::uint8_t { TransmissionLength, Breakpoint, Ratio, OriginOffset, ExtremityOffset };
  Kind kind = Kind::TransmissionLength;
  double l_bt = 0.0;
  double lg1 = 0.0;
  double alpha = 0.0;
  double offset = 0.0;

  /// The text the user sees.
  std::string message() const;
};

/// Bond law: its shape and, for "bilineaire", the breakpoint distance `lg1` from the free
/// end and the developed fraction `alpha` reached there.
struct BondLaw {
  BondShape shape = BondShape::Lineaire;
  double lg1 = 0.0;
  double alpha = 0.0;

  /// Developed fraction f(s) in [0, 1] at distance `s` from a free end; 0 when `s` or
  /// `l_bt` is not positive.
  double developed_fraction(double s, double l_bt) const;
  /// df/ds, per metre; 0 outside the open zone (0, l_bt).
  double shear_density(double s, double l_bt) const;
  /// df/ds at `s` by the formula of the piece of the law that holds `s_piece` (0 when
  /// `s_piece` is outside (0, l_bt)): the one-sided value at a piece's end.
  double piece_density(double s, double s_piece, double l_bt) const;
  /// The distances from the free end where the law changes its formula: 0, `lg1` for
  /// "bilineaire", `l_bt`. Between two of them df/ds is constant or linear in s.
  std::vector<double> breakpoints(double l_bt) const;
  /// `l_bt` finite and positive; for "bilineaire" also 0 < `lg1` < `l_bt` (finite) and
  /// 0 <= `alpha` <= 1, checked in that order.
  std::expected<void, BondProfileError> validate(double l_bt) const;
};

/// Bench state of a pre-tensioned strand.
enum class BenchState : std::uint8_t {
  OnBench = 0,
  Transferred = 1,
};

/// Bond profile of a pre-tensioned strand over one bar.
struct PretensionBond {
  BondLaw law;
  /// Transmission length, m.
  double l_bt = 0.0;
  BenchState state = BenchState::Transferred;
  /// The origin lies in a transmission zone starting at a free end.
  bool origin_transfer = false;
  /// Distance of the origin from that free end, m.
  double origin_offset = 0.0;
  /// The extremity lies in a transmission zone starting at a free end.
  bool extremity_transfer = false;
  /// Distance of the extremity from that free end, m.
  double extremity_offset = 0.0;

  /// The law's checks with the stored `l_bt`, then the offset of each end on a transmission
  /// zone, which must be a number: a NaN one would read as a fully developed end.
  std::expected<void, BondProfileError> validate() const;
  /// Developed fraction of the force at abscissa x of a bar of the given length.
  double transfer_fraction(double x, double length) const;
  /// d(transfer_fraction)/dx, per metre, from the governing end.
  double shear_density(double x, double length) const;
  /// d(transfer_fraction)/dx at `x` by the formula that governs at `x_piece` (end and piece
  /// of the law): the one-sided value at the end of a stretch between two breakpoints.
  double piece_density(double x, double x_piece, double length) const;
  /// The ends of the bar, 0 and `length`, and every abscissa inside it where the developed
  /// fraction changes its formula (a piece of the law ends, or the governing free end
  /// changes), ascending. Between two of them df/dx is constant or linear in x.
  std::vector<double> breakpoints(double length) const;
};

/// Loss-chain inputs of one tensioned tendon; every default is the no-loss value.
struct TendonLosses {
  /// Jacking force P0; a value <= 0 is "not set" (the tendon's own force is used).
  double p0 = 0.0;
  /// Curvature friction coefficient, per rad.
  double mu = 0.0;
  /// Cumulative angular deviation from the anchor, rad.
  double alpha = 0.0;
  /// Wobble friction coefficient, per m.
  double k = 0.0;
  /// Curvilinear distance from the anchor, m.
  double s = 0.0;
  /// Anchorage set-back (draw-in), m.
  double delta = 0.0;
  /// Tendon steel modulus.
  double ep = 0.0;
  /// Tendon steel area; the jacking stress is P0 / ap.
  double ap = 0.0;
  std::optional<RelaxationClass> relaxation{};
  /// Initial stress of the relaxation law, MPa.
  double sigma_pi = 0.0;
  /// Characteristic tensile strength of the steel, MPa.
  double fpk = 0.0;
  /// Sectional bonded coupling (true) or the unbonded mean over the free length (false).
  bool bonded = true;
  /// The bond profile of a pre-tensioned strand; none for a post-tensioned one.
  std::optional<PretensionBond> pretension{};
  /// The tendon's own length from the anchor to its dead end, m; 0 when not given (the
  /// tendon is then taken as longer than the set-back zone).
  double length = 0.0;

  /// `p0` when it is positive, else `fallback`.
  double jacking_force(double fallback) const { return 0.0 < p0 ? p0 : fallback; }
  /// Friction loss of stress per unit length at the anchor, the angular deviation taken as
  /// spread evenly from the anchor to `s`: sigma0 (mu |alpha| + k s) / s; sigma0 k when
  /// `s` <= 0.
  double anchor_stress_slope(double sigma0) const;
};

/// Tensioned ends of a tendon; "or_ex" locks the origin off first, "ex_or" the extremity.
enum class AnchorageEnds : std::uint8_t {
  Or = 0,
  Ex = 1,
  OrEx = 2,
  ExOr = 3,
};

/// Draw-in loss at each anchor: stress loss (MPa) and affected length (m) per end, and
/// whether the two affected zones overlap.
struct AnchorageSetback {
  double dsigma_origin = 0.0;
  double omega_origin = 0.0;
  double dsigma_extremity = 0.0;
  double omega_extremity = 0.0;
  bool overlap = false;
};

/// A draw-in requested on a tendon without length.
struct AnchorageError {
  double delta = 0.0;
  double l = 0.0;

  /// The text the user sees.
  std::string message() const;
};

/// The wedge-regime loss 2·p·ω at the anchor of a slipped zone of length `omega` under the
/// friction slope `p`. Under an infinite slope the zone shrinks to 0 while the loss grows as
/// sqrt(p) without bound: the limit is +inf, where the product would give the NaN of inf·0.
double anchorage_wedge_loss(double p, double omega);

/// Draw-in loss of a tendon of length `l` (m) with steel modulus `ep` (MPa), draw-in
/// `delta` per anchor (m) and friction stress-loss gradient `p_slope` (MPa/m).
std::expected<AnchorageSetback, AnchorageError> anchorage_setback_bounded(double ep, double delta,
                                                                          double p_slope, double l,
                                                                          AnchorageEnds ends);

}  // namespace ksn::model
