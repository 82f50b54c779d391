// How a step's end is judged and how the first unstable step is bisected.
#include "sweep_crossing.hpp"

#include <algorithm>
#include <cstddef>
#include <span>

#include "branch_tracking.hpp"

namespace ksn::analysis::detail {

namespace {

constexpr int max_bisections = 80;
// Crossing speeds this close (relative) are one speed to within the bisection's rounding.
constexpr double same_crossing = 1e-8;

using Cluster = std::vector<FlutterBranch>;

bool all_damped(const Cluster& c) { return std::ranges::all_of(c, damped); }

// The least damped root of a set: the one that turned undamped.
FlutterBranch& least_damped(Cluster& c) {
  return *std::ranges::max_element(c, {}, [](const FlutterBranch& b) { return b.root.real(); });
}

// Which of the branches that turned undamped names the instability: the one crossing first.
// Branches whose roots close in near flutter may both settle on the one root that goes
// unstable; they then cross at one speed to within rounding and their order would name it,
// so among those the branch whose own mode carries the most of the root's strain energy
// (omega_hat times its modal amplitude) is taken, the lower mode on an exact tie.
std::size_t unstable_branch(const std::vector<FlutterBranch>& crossed, const std::vector<double>& crossings,
                            double first, std::span<const double> omega_hat) {
  const auto energy = [&](const FlutterBranch& b) { return own_energy(b, omega_hat); };
  std::size_t pick = crossed.size();
  for (std::size_t k = 0; k < crossed.size(); ++k) {
    if (!(crossings[k] <= first * (1.0 + same_crossing))) continue;
    if (pick == crossed.size() || energy(crossed[k]) > energy(crossed[pick]) ||
        (energy(crossed[k]) == energy(crossed[pick]) && crossed[k].mode < crossed[pick].mode)) {
      pick = k;
    }
  }
  return pick;
}

}  // namespace

bool StepJudge::operator()(double at, std::vector<FlutterBranch>& set, StateRoots roots) {
  ends.push_back(at);
  bool unstable = !std::ranges::all_of(set, damped);
  for (FlutterBranch& found : pk.lost_roots(at, set, steps.at_lo, std::move(roots))) {
    if (damped(found)) {
      pk.adopt(set, std::move(found));
    } else {
      lost_undamped.push_back(std::move(found));
      unstable = true;
    }
  }
  census_undamped = pk.undamped_elsewhere(at, set, lost_undamped);
  return unstable || !census_undamped.empty();
}

std::optional<Crossing> first_crossing(const PkSweep& pk, const StepWalk& steps, const StepJudge& judge, double hi,
                                       const std::vector<FlutterBranch>& at_hi) {
  std::vector<FlutterBranch> crossed;
  std::vector<double> crossings;
  const auto bisect = [&](double b_lo, double b_hi, Cluster low, Cluster high) {
    for (int i = 0; i < max_bisections; ++i) {
      const double mid = (b_hi + b_lo) * 0.5;
      if (b_lo >= mid || mid >= b_hi) break;
      Cluster trial = low;
      pk.follow(trial, mid);
      if (all_damped(trial)) {
        b_lo = mid;
        low = std::move(trial);
      } else {
        b_hi = mid;
        high = std::move(trial);
      }
    }
    crossed.push_back(std::move(least_damped(high)));
    crossings.push_back(b_hi);
  };
  {
    const std::vector<FlutterBranch>& at_lo = steps.at_lo;
    const std::size_t n = std::min(at_hi.size(), at_lo.size());
    const std::vector<std::size_t> labels = clusters(std::span<const FlutterBranch>(at_lo).first(n), PkSweep::merged);
    for (std::size_t k = 0; k < n; ++k) {
      if (labels[k] != k) continue;
      Cluster low;
      Cluster high;
      for (std::size_t j = k; j < n; ++j) {
        if (labels[j] != k) continue;
        low.push_back(at_lo[j]);
        high.push_back(at_hi[j]);
      }
      if (!all_damped(high)) bisect(steps.lo, hi, std::move(low), std::move(high));
    }
  }
  if (!judge.census_undamped.empty()) {
    double b_lo = steps.lo;
    double b_hi = hi;
    Cluster low = steps.at_lo;
    Cluster turned = judge.census_undamped;
    for (int i = 0; i < max_bisections; ++i) {
      const double mid = (b_hi + b_lo) * 0.5;
      if (b_lo >= mid || mid >= b_hi) break;
      Cluster trial = low;
      pk.follow(trial, mid);
      Cluster found;
      if (all_damped(trial)) found = pk.undamped_elsewhere(mid, trial, judge.lost_undamped);
      if (all_damped(trial) && found.empty()) {
        b_lo = mid;
        low = std::move(trial);
      } else {
        b_hi = mid;
        turned = found.empty() ? std::move(trial) : std::move(found);
      }
    }
    crossed.push_back(std::move(least_damped(turned)));
    crossings.push_back(b_hi);
  }
  const std::vector<double>& ends = judge.ends;
  for (const FlutterBranch& found : judge.lost_undamped) {
    FlutterBranch high = found;
    bool traced = false;
    for (std::size_t i = ends.size() - 1; i-- > 0 && !traced;) {
      FlutterBranch low = high;
      pk.follow(std::span<FlutterBranch>(&low, 1), ends[i]);
      if (damped(low)) {
        bisect(ends[i], ends[i + 1], {std::move(low)}, {std::move(high)});
        traced = true;
      } else {
        high = std::move(low);
      }
    }
    if (!traced) return std::nullopt;
  }
  const double first = *std::ranges::min_element(crossings);
  return Crossing{first, std::move(crossed[unstable_branch(crossed, crossings, first, pk.omega_hat())])};
}

}  // namespace ksn::analysis::detail
