// Where the flutter branches start and how the sweep's first speed is judged.
#include "sweep_start.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#include "branch_tracking.hpp"
#include "pk_root.hpp"
#include "still_air.hpp"

namespace ksn::analysis::detail {

namespace {

// The lowest mode's reduced frequency at which the branches start, from the modes in still air.
constexpr double start_reduced_frequency = 100.0;

}  // namespace

std::vector<FlutterBranch> start_branches(const PkSweep& pk, StepWalk& steps, double u_min) {
  const std::span<const double> omega_hat = pk.omega_hat();
  const auto meet = [](const FlutterBranch& a, const FlutterBranch& b) { return same_root(b, a, PkSweep::merged); };
  std::vector<FlutterBranch> branches;
  for (std::size_t k = 0; k < omega_hat.size(); ++k) {
    const double o = omega_hat[k];
    branches.push_back({k, {-pk.zeta() * o, o * std::sqrt(std::max(1.0 - pk.zeta() * pk.zeta(), 0.0))}, false, {}});
  }
  double narrowest = std::numeric_limits<double>::infinity();
  for (const AeroStrip& s : pk.strips()) narrowest = std::min(narrowest, s.b);
  const double start = std::min(u_min, narrowest * pk.q() * pk.lowest_mode() / start_reduced_frequency);
  const std::vector<AeroStrip> at_start = at_speed(pk.strips(), start);
  std::vector<FlutterBranch> still =
      still_air_branches(at_start, pk.groups(), pk.derivs(), omega_hat, pk.zeta(), pk.q());
  const bool in_still_air = !still.empty();
  if (in_still_air) {
    for (FlutterBranch& b : still) b.mode = pk.own_mode(b);
    branches = std::move(still);
  }
  const std::vector<FlutterBranch> started = branches;
  pk.follow(branches, start);
  for (std::size_t j = 1; j < branches.size(); ++j) {
    bool taken = false;
    bool twin = false;
    for (std::size_t i = 0; i < j && !taken; ++i) {
      taken = meet(branches[i], branches[j]);
      twin = taken && meets(started[i].root, started[j].root, PkSweep::merged);
    }
    if (!taken) continue;
    // Twin modes start on one value, a double root the air splits to rounding only, and settle
    // on the one shape nearest the shift. The later takes its still-air shape's part across the
    // shapes held at that value, the second root's there; where none is left, the sweep's first
    // speed seeks the second root beside the first. A free root elsewhere is another mode's.
    if (twin && in_still_air) {
      std::vector<std::complex<double>> apart = apart_shape(
          started[j].shape, branches[j].root, std::span<const FlutterBranch>(branches.data(), j), PkSweep::merged);
      if (!apart.empty()) branches[j].shape = std::move(apart);
      continue;
    }
    const std::complex<double> from = started[j].root;
    const FlutterMatrices mats =
        grouped_modal_matrices(at_start, pk.groups(), pk.derivs(), omega_hat, pk.zeta(), pk.q(), from.imag());
    const std::vector<std::complex<double>> roots = state_matrix_roots(mats.k, mats.c);
    const std::complex<double>* pick = nullptr;
    for (const auto& r : roots) {
      if (!(r.imag() > 0.0) || !std::isfinite(r.real())) continue;
      const FlutterBranch candidate{j, r, false, {}};
      if (std::ranges::any_of(branches, [&](const FlutterBranch& b) { return meet(b, candidate); })) continue;
      if (pick == nullptr || std::abs(r - from) < std::abs(*pick - from)) pick = &r;
    }
    if (pick == nullptr) continue;
    branches[j] = frozen_root_start(at_start, pk.groups(), pk.derivs(), omega_hat, pk.zeta(), pk.q(),
                                    pk.lowest_frequency(), {*pick, from.imag()}, branches[j].mode);
    pk.follow(std::span<FlutterBranch>(&branches[j], 1), start);
  }
  if (start < u_min) {
    double u = start;
    steps.h = u_min - start;
    steps.walk(u, branches, u_min, std::numeric_limits<double>::infinity(), nullptr);
  }
  return branches;
}

bool stable_at_lower_bound(const PkSweep& pk, std::vector<FlutterBranch>& branches, double u_min) {
  if (!std::ranges::all_of(branches, damped)) return false;
  for (FlutterBranch& found : pk.lost_roots(u_min, branches, branches, std::nullopt)) {
    if (!damped(found)) return false;
    pk.adopt(branches, std::move(found));
  }
  // The branches reach the roots continued from those they started on; a fold of the roots over
  // the speed may open others, unstable already, that only a census of the band the modes span finds.
  for (FlutterBranch& found : pk.census(u_min, branches)) {
    if (held(found, branches, PkSweep::merged)) continue;
    if (!damped(found)) return false;
    pk.adopt(branches, std::move(found));
  }
  return true;
}

}  // namespace ksn::analysis::detail
