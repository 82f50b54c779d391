// The p-k problem of one flutter sweep and what the sweep does to its roots at a speed.
#include "pk_sweep.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "branch_tracking.hpp"
#include "pk_census.hpp"
#include "pk_root.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis::detail {

namespace {

// No root is read below this fraction of the lowest mode's frequency: the matrices hold only at
// the frequency they are built for, and a root at or below it (a static divergence) is read
// there, where the aerodynamic stiffness has its finite limit.
constexpr double min_trial_fraction = 1e-3;

// The root's strain energy in mode i, as its square root: omega_hat times the modal amplitude.
double modal_energy_root(const FlutterBranch& b, std::span<const double> omega_hat, std::size_t i) {
  return omega_hat[i] * std::abs(b.shape[i]);
}

}  // namespace

std::vector<AeroStrip> at_speed(std::span<const AeroStrip> strips, double u) {
  std::vector<AeroStrip> out(strips.begin(), strips.end());
  for (AeroStrip& s : out) s.u = u;
  return out;
}

void follow_grouped(std::span<const AeroStrip> strips, const StripGroups& groups, const AeroDerivatives& derivs,
                    std::span<const double> omega_hat, double zeta, double q, double u,
                    std::span<FlutterBranch> branches) {
  const std::vector<AeroStrip> moved = at_speed(strips, u);
  double floor = omega_hat.empty() ? 0.0 : omega_hat[0];
  for (double o : omega_hat) floor = std::min(floor, o);
  floor *= min_trial_fraction;
  // The caller's own poll: only its thread asks the check, the workers read what it saw.
  poll_interrupt();
  FrozenSpectra spectra;
  const auto follow = [&](std::size_t k) {
    return follow_pk_branch(moved, groups, derivs, omega_hat, zeta, q, floor, spectra, branches[k]);
  };
  std::vector<FlutterBranch> followed = pool::par_map(branches.size(), 1, follow);
  std::ranges::move(followed, branches.begin());
}

double own_energy(const FlutterBranch& b, std::span<const double> omega_hat) {
  return b.mode < b.shape.size() ? modal_energy_root(b, omega_hat, b.mode) : 0.0;
}

PkSweep::PkSweep(std::vector<AeroStrip> strips, const AeroDerivatives& derivs, std::vector<double> omega_hat,
                 double zeta, double q)
    : strips_(std::move(strips)),
      derivs_(derivs),
      omega_hat_(std::move(omega_hat)),
      zeta_(zeta),
      q_(q),
      lowest_mode_(*std::ranges::min_element(omega_hat_)),
      lowest_frequency_(min_trial_fraction * lowest_mode_),
      // Every strip is read at the one speed under test, whichever it is.
      groups_(group_strips(at_speed(strips_, 1.0))) {}

void PkSweep::follow(std::span<FlutterBranch> set, double u) const {
  follow_grouped(strips_, groups_, derivs_, omega_hat_, zeta_, q_, u, set);
}

FrozenRoots PkSweep::state_roots(double u, const std::vector<FlutterBranch>& reading) const {
  const auto ratio = [](const FlutterBranch& b) { return -b.root.real() / std::abs(b.root); };
  const FlutterBranch& least = *std::ranges::min_element(reading, {}, ratio);
  const double w = std::max(least.root.imag(), lowest_frequency_);
  const FlutterMatrices mats = grouped_modal_matrices(at_speed(strips_, u), groups_, derivs_, omega_hat_, zeta_, q_, w);
  return FrozenRoots{w, state_matrix_roots(mats.k, mats.c)};
}

std::size_t PkSweep::own_mode(const FlutterBranch& b) const {
  std::size_t pick = 0;
  for (std::size_t i = 1; i < omega_hat_.size(); ++i) {
    const bool better = b.shape.size() == omega_hat_.size()
                            ? modal_energy_root(b, omega_hat_, i) > modal_energy_root(b, omega_hat_, pick)
                            : std::abs(omega_hat_[i] - b.root.imag()) < std::abs(omega_hat_[pick] - b.root.imag());
    if (better) pick = i;
  }
  return pick;
}

std::vector<FlutterBranch> PkSweep::settle(double u, std::span<const FrozenRoot> candidates) const {
  const std::vector<AeroStrip> moved = at_speed(strips_, u);
  const auto start = [&](std::size_t k) {
    const FlutterBranch read{0, candidates[k].root, false, {}};
    return frozen_root_start(moved, groups_, derivs_, omega_hat_, zeta_, q_, lowest_frequency_, candidates[k],
                             own_mode(read));
  };
  poll_interrupt();
  std::vector<FlutterBranch> found = pool::par_map(candidates.size(), 1, start);
  follow(found, u);
  for (FlutterBranch& b : found) b.mode = own_mode(b);
  return found;
}

std::vector<FlutterBranch> PkSweep::lost_roots(double u, const std::vector<FlutterBranch>& set,
                                               const std::vector<FlutterBranch>& reading, StateRoots roots) const {
  if (every_root_claimed(set, omega_hat_.size(), merged)) return {};
  if (!roots) roots = state_roots(u, reading);
  const auto settle_here = [&](std::span<const FrozenRoot> images) { return settle(u, images); };
  // What the images settled to, kept and discarded alike.
  std::vector<FlutterBranch> settled;
  const auto settle_kept = [&](std::span<const FrozenRoot> images) {
    std::vector<FlutterBranch> out = settle(u, images);
    settled.insert(settled.end(), out.begin(), out.end());
    return out;
  };
  std::vector<FlutterBranch> lost = detail::lost_roots(*roots, set, merged, settle_kept);
  if (!lost.empty()) return lost;
  const auto read_at = [&](const FlutterBranch& b) { return state_roots(u, {b}); };
  return shared_partner(set, settled, merged, read_at, settle_here);
}

void PkSweep::adopt(std::vector<FlutterBranch>& set, FlutterBranch found) const {
  const auto energy = [&](const FlutterBranch& b) { return own_energy(b, omega_hat_); };
  std::size_t slot = set.size();
  double nearest = std::numeric_limits<double>::infinity();
  for (std::size_t j = 1; j < set.size(); ++j) {
    for (std::size_t i = 0; i < j; ++i) {
      if (!same_root(set[j], set[i], merged)) continue;
      const double d = std::abs(set[i].root - found.root);
      if (d < nearest) {
        nearest = d;
        slot = energy(set[j]) > energy(set[i]) ? i : j;
      }
    }
  }
  if (slot < set.size()) {
    set[slot] = std::move(found);
  } else {
    set.push_back(std::move(found));
  }
}

std::vector<FlutterBranch> PkSweep::census(double u, const std::vector<FlutterBranch>& set) const {
  const auto settle_here = [&](std::span<const FrozenRoot> images) { return settle(u, images); };
  const std::vector<std::complex<double>> held = distinct_roots(set, merged);
  return pk_census(at_speed(strips_, u), groups_, derivs_, omega_hat_, zeta_, q_, lowest_mode_, 1.0, merged, held,
                   settle_here);
}

std::vector<FlutterBranch> PkSweep::undamped_elsewhere(double u, const std::vector<FlutterBranch>& set,
                                                       std::span<const FlutterBranch> lost) const {
  std::vector<std::complex<double>> held = distinct_roots(set, merged);
  for (const FlutterBranch& b : lost) held.push_back(b.root);
  // The band stretched to the held roots, which the air may carry past the modes' own: a held
  // root outside it cannot vouch for a path of the grid.
  double lo = lowest_mode_;
  double hi = 1.0;
  for (const std::complex<double>& h : held) {
    if (!(h.imag() > 0.0)) continue;
    lo = std::min(lo, h.imag());
    hi = std::max(hi, h.imag());
  }
  const auto settle_here = [&](std::span<const FrozenRoot> images) { return settle(u, images); };
  return pk_census_undamped(at_speed(strips_, u), groups_, derivs_, omega_hat_, zeta_, q_, lo, hi, merged, held,
                            settle_here);
}

}  // namespace ksn::analysis::detail
