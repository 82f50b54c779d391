// The p-k problem of one flutter sweep: the strips of the modes the air sees, with what the sweep
// does to its roots at a speed (follow the branches, read the state matrix, settle and take in
// the roots no branch holds, take a census of the band).
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "ksn/analysis/flutter.hpp"
#include "strip_groups.hpp"
#include "sweep_guards.hpp"
#include "sweep_steps.hpp"

namespace ksn::analysis::detail {

/// The strips moved to the speed u.
std::vector<AeroStrip> at_speed(std::span<const AeroStrip> strips, double u);

/// `follow_flutter_branches` given the groups of the strips at a common speed, which are the
/// same at every speed.
void follow_grouped(std::span<const AeroStrip> strips, const StripGroups& groups, const AeroDerivatives& derivs,
                    std::span<const double> omega_hat, double zeta, double q, double u,
                    std::span<FlutterBranch> branches);

/// Whether the branch's root is damped: its real part below zero.
inline bool damped(const FlutterBranch& b) { return b.root.real() < 0.0; }

/// The root's strain energy in the branch's own mode (its square root: omega_hat times the modal
/// amplitude), 0 without a shape.
double own_energy(const FlutterBranch& b, std::span<const double> omega_hat);

class PkSweep {
 public:
  /// Two roots closer than this (relative) are one: two branches on it have lost one of the roots.
  static constexpr double merged = 1e-7;

  /// `strips` at any speed, reading the modes of normalised frequencies `omega_hat` (the highest
  /// is 1, q in rad/s), each damped by `zeta`.
  PkSweep(std::vector<AeroStrip> strips, const AeroDerivatives& derivs, std::vector<double> omega_hat, double zeta,
          double q);

  std::span<const AeroStrip> strips() const { return strips_; }
  const StripGroups& groups() const { return groups_; }
  const AeroDerivatives& derivs() const { return derivs_; }
  std::span<const double> omega_hat() const { return omega_hat_; }
  double zeta() const { return zeta_; }
  double q() const { return q_; }
  /// The lowest mode's normalised frequency.
  double lowest_mode() const { return lowest_mode_; }
  /// No root is read at a frequency below this.
  double lowest_frequency() const { return lowest_frequency_; }

  /// Follows the branches to the speed u, in place.
  void follow(std::span<FlutterBranch> set, double u) const;
  /// The roots of the state matrix at speed u, its matrices taken at the frequency of the least
  /// damped of `reading`'s branches, where the roots that matter most are read at their own.
  FrozenRoots state_roots(double u, const std::vector<FlutterBranch>& reading) const;
  /// The position of the mode carrying the most of a branch's strain energy, else the mode
  /// nearest its frequency.
  std::size_t own_mode(const FlutterBranch& b) const;
  /// Roots of the state matrix settled at speed u, each a branch of its own at the frequency it
  /// settles to, started from its shape where it was read (`frozen_root_start`), named by its shape.
  std::vector<FlutterBranch> settle(double u, std::span<const FrozenRoot> candidates) const;
  /// The p-k roots at speed u that no branch of `set` holds, from the state matrix's `roots`
  /// there (`state_roots` read at `reading` where not given). Two branches that took one root
  /// leave such a root unfollowed (the one risen from the real axis among them); where none did,
  /// every root is claimed and the matrix is not solved. Where no image settles to a lost root but
  /// one settled onto a root two branches share, the partner beside that root is sought there.
  std::vector<FlutterBranch> lost_roots(double u, const std::vector<FlutterBranch>& set,
                                        const std::vector<FlutterBranch>& reading, StateRoots roots) const;
  /// Takes a lost root still damped into `set`, to be followed from here on: by one of the two
  /// branches that share the root nearest it, the one whose own mode carries the less of that
  /// root's strain energy (the later on a tie), else as a branch of its own. The pair sharing a
  /// root is what marks where a root went missing: taken from another pair, the lost root it
  /// stands for would be marked nowhere.
  void adopt(std::vector<FlutterBranch>& set, FlutterBranch found) const;
  /// Every p-k root at speed u in the band the modes span that `set` does not hold (`pk_census`).
  std::vector<FlutterBranch> census(double u, const std::vector<FlutterBranch>& set) const;
  /// The undamped p-k roots over the band at speed u that neither `set` nor `lost` holds
  /// (`pk_census_undamped`): a fold of the roots over the speed opens roots that no branch follows
  /// and that the state matrix at one frequency does not show.
  std::vector<FlutterBranch> undamped_elsewhere(double u, const std::vector<FlutterBranch>& set,
                                                std::span<const FlutterBranch> lost) const;

 private:
  std::vector<AeroStrip> strips_;
  const AeroDerivatives& derivs_;
  std::vector<double> omega_hat_;
  double zeta_;
  double q_;
  double lowest_mode_;
  double lowest_frequency_;
  // Which strips share their aerodynamics is found once: it does not change with the speed.
  StripGroups groups_;
};

}  // namespace ksn::analysis::detail
