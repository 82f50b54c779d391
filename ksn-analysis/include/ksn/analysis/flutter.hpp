// The critical flutter speed of a deck: Scanlan self-excited forces of every bar with an
// aerodynamic section projected onto the elastic modes, one p-k branch per mode followed from
// speed to speed to a root of the state matrix at its own frequency, in steps no root can jump,
// and a bisection of the branch whose damping turns negative first.
#pragma once

#include <complex>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include <Eigen/Dense>

#include "ksn/analysis/flutter_tools.hpp"
#include "ksn/analysis/modal_result.hpp"
#include "ksn/analysis/wind_error.hpp"
#include "ksn/analysis/wind_field.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// The swept wind speeds: n_intervals equal steps from u_min to u_max (checked when used).
struct FlutterSweep {
  double u_min = 0.0;
  double u_max = 0.0;
  std::uint64_t n_intervals = 0;
};

/// The finest sweep: the bracket it finds is refined by bisection afterwards, so more intervals
/// only cost time (each one is a converged p-k evaluation of every branch).
inline constexpr std::uint64_t kMaxFlutterIntervals = 1'000'000;

/// 1 <= n_intervals <= kMaxFlutterIntervals, else the sweep error naming n_intervals.
std::expected<void, WindError> check_flutter_intervals(std::uint64_t n_intervals);

/// The instability that bounds the stable speeds: flutter, where a branch's damping crosses
/// zero, or static divergence, where the stiffness at zero frequency turns singular.
enum class Instability { Flutter, Divergence };

struct FlutterResult {
  /// Critical speed, m/s: the lower of the flutter and the divergence speed.
  double u_cr = 0.0;
  /// Circular frequency of the critical coupled mode, rad/s (0 at a divergence).
  double omega = 0.0;
  /// omega / 2 pi, Hz.
  double freq = 0.0;
  /// Index in the whole modal basis, rigid modes included: the mode carrying the most of the
  /// critical root's strain energy in its shape at u_cr (the root alone names it, whatever the
  /// sweep), or the one that dominates the divergence shape.
  std::uint64_t mode = 0;
  /// The critical root's damping ratio (0 at a divergence, whose root passes through zero).
  double damping_ratio = 0.0;
  Instability instability = Instability::Flutter;
};

/// One strip of a contributing bar (two per bar, see `flutter_speed`): per elastic mode its
/// heave along the lift (h) and twist (alpha) there, the wind speed, section width, air density
/// and the length of bar it stands for.
struct AeroStrip {
  std::vector<double> h;
  std::vector<double> alpha;
  double u = 0.0;
  double b = 0.0;
  double rho = 0.0;
  double length = 0.0;
};

/// One p-k branch: the position (among the modes the strips see) of the elastic mode it starts
/// from and its root in normalised units, followed from speed to speed.
struct FlutterBranch {
  std::size_t mode = 0;
  std::complex<double> root;
  /// Whether the last p-k iteration settled (its frequency reproduced to 1e-11).
  bool converged = false;
  /// The root's modal shape (unit norm) where it was refined from the previous one, else empty.
  std::vector<std::complex<double>> shape;
};

/// Normalised modal stiffness and damping (n x n) at the normalised trial frequency w.
struct FlutterMatrices {
  Eigen::MatrixXd k;
  Eigen::MatrixXd c;
};

FlutterMatrices flutter_modal_matrices(std::span<const AeroStrip> strips, const AeroDerivatives& derivs,
                                       std::span<const double> omega_hat, double zeta, double q, double w);

/// Follows each branch to speed `u` (every strip's speed set to it): from the branch's root,
/// the p-k iteration builds the matrices at the trial frequency and takes the root nearest the
/// previous one until the frequency settles. The root is refined on the n x n quadratic
/// eigenproblem from the branch's shape (a factorisation per step of the root); where that does
/// not settle, each frequency pass takes the state matrix's eigenvalues. Branches run on the
/// pool, each alone, so the roots do not depend on the thread count.
void follow_flutter_branches(std::span<const AeroStrip> strips, const AeroDerivatives& derivs,
                                   std::span<const double> omega_hat, double zeta, double q, double u,
                                   std::span<FlutterBranch> branches);

/// The speed at which the still deck diverges: the lowest U at which det(K - U^2 A) = 0, K the
/// normalised modal stiffness and U^2 A the strips' stiffness at zero frequency
/// (`static_flutter_stiffness`), from the eigenvalues of K^-1/2 A K^-1/2; infinite where none is
/// real and positive. `mode` is the position, among the strips' modes, of the largest modal
/// amplitude of the divergence shape.
struct StaticDivergence {
  double u = 0.0;
  std::size_t mode = 0;
};

StaticDivergence static_divergence(std::span<const AeroStrip> strips, const AeroDerivatives& derivs,
                                   std::span<const double> omega_hat, double q);

/// The critical speed over the sweep: the lower of the flutter speed and the static divergence
/// speed, and which of the two it is. The branches start from the modes in still air (the air's
/// mass added to the structure's: a light mode's root lies far below its structural one) where
/// the lowest mode's reduced frequency is 100 (or at u_min, if lower) and are followed in steps no
/// longer than the sweep's, shortened until no root moves by a third of its distance to the
/// state matrix's roots outside its cluster (so that none leaves it; roots equal to rounding, or
/// close together against the rest, are followed as one cluster), no damped branch's damping moves
/// by more than half its distance to zero, and no branch's reduced frequency passes a knot of a
/// tabulated derivative but at a step's end (a table's derivatives bend there, and a window of
/// negative damping can open and close between two damped ends). Every step's end, u_min
/// included, is judged on every root: the branches', and each root of the state matrix (at the
/// least damped branch's frequency) that no branch claims, settled at its own frequency; one no
/// branch holds is followed from there on while damped, and traced back through the steps' ends
/// and bisected where it is not. Every step's end is judged besides on a census of the p-k roots
/// over the band the modes span: a fold of the roots over the speed opens roots that no branch
/// reaches from a structural one. At u_min a root it finds is followed from there on; past it,
/// an undamped one that no branch holds has the step bisected on every root, the branches
/// followed from the step's start and the census taken at each speed. The critical speed is the
/// first zero crossing of any root, so it depends neither on the count of intervals nor on u_min
/// below it, and a root undamped at u_min is unstable at the lower bound. The sweep stops short of the divergence speed, where the
/// branch that goes static has no frequency left for the p-k iteration to follow. The air acts on
/// two strips per bar, at 1/2 -+ 1/sqrt(6) of its length, each over half of it, all in the one
/// uniform speed under test (the profile is only checked at each bar's mid height); a strip reads the heave through the bar's cubic bending shapes (its
/// end rotations, as the consistent mass does, releases aside) and the twist linearly. For a
/// twist linear along the bar the two strips sum to the mean of the consistent and the lumped
/// integrals, whose errors in the square of the bar length cancel against the torsion's own: a
/// clamped deck's divergence speed converges as the fourth power of the bar length (2.0e-5 low
/// in 10 bars, 7.9e-8 in 40). A flutter speed keeps the error of the modes' own frequencies.
/// The branches of a speed run on the pool, each alone, so the result does not depend on the
/// thread count. A branch costs about one
/// factorisation of the n x n modal matrix per speed (n the modes the strips see), and each
/// step's end one eigenvalue solve of the 2n x 2n state matrix more, so a speed costs about two
/// such solves, and the census two or more (it settles a root only where one could be undamped
/// and unheld), and the whole grows as n^4. A coarse sweep costs the steps its branches need
/// (few where the damping changes slowly and no knot lies near, one or two per knot passed), a
/// fine one its own count; the flat plate has no knots. The
/// 179 modes of a 30-bar deck (87 seen) take 2 to 3 s on one thread, its lowest 20 about a
/// twentieth of a second. Strips of one section in one wind speed (a uniform deck in a uniform wind)
/// cost the modal matrix as one strip does. Keep the modes that matter (`leading_modes`).
std::expected<FlutterResult, WindError> flutter_speed(const model::Model& model, const ModalResult& modes,
                                                      const WindField& field, const AeroDerivatives& derivs,
                                                      double zeta, const FlutterSweep& sweep);

}  // namespace ksn::analysis
