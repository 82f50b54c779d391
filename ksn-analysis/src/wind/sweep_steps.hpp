// The flutter sweep's step walk: branches carried from speed to speed by the longest steps on
// which their roots stay continuous, each step's end handed to the sweep to judge.
#pragma once

#include <complex>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "ksn/analysis/flutter.hpp"
#include "ksn/scheduler/function_ref.hpp"
#include "sweep_guards.hpp"

namespace ksn::analysis::detail {

/// The state matrix's roots at one speed, where the walk solved them beside the follow.
using StateRoots = std::optional<FrozenRoots>;

/// Follows the branches to a speed, in place.
using FollowTo = pool::FunctionRef<void(std::span<FlutterBranch>, double)>;
/// The state matrix's roots at a speed, its matrices taken at the frequency the given branches
/// read (the least damped one's).
using ReadStateRoots = pool::FunctionRef<FrozenRoots(double, const std::vector<FlutterBranch>&)>;
/// Told a step's end (its speed, the branches there, the state matrix's roots where solved
/// beside), says whether the walk ends there; it may add branches.
using JudgeStep = pool::FunctionRef<bool(double, std::vector<FlutterBranch>&, StateRoots)>;

/// Walks branches over the speed in steps; `h` (the next step's length) carries from one walk to
/// the next, and `lo`, `at_lo` are the last step's start and its branches.
struct StepWalk {
  FollowTo follow;
  ReadStateRoots state_roots;
  const ReducedFrequencyKnots& knots;
  std::size_t n_modes = 0;
  /// Roots closer than this (relative) are one.
  double merged = 0.0;
  /// No step is shorter, whatever it passes.
  double shortest = 0.0;
  double h = 0.0;
  double lo = 0.0;
  std::vector<FlutterBranch> at_lo;

  /// Steps `set` from speed `u` toward `to`: each step the longest of h, shortened, on which the
  /// roots stay continuous, no branch passes a knot of a tabulated derivative but at an end, and
  /// no damped branch's damping moves by more than half its distance to zero (or `shortest`), h
  /// doubling after each full step whose roots took at most half their room, up to `longest`. A
  /// table's derivatives bend at their knots, where a window of negative damping can open and
  /// close within one long step whose ends are damped.
  /// Where `judge` is given it is told of each step's end and the walk stops (returning true)
  /// where it says so; `lo` and `at_lo` are then the step's start. A step from branches that
  /// share a root is judged on the state matrix at the frequency its start reads, so that on more
  /// than one thread it is solved beside the branches' follow and handed to `judge`.
  bool walk(double& u, std::vector<FlutterBranch>& set, double to, double longest, const JudgeStep* judge);
};

}  // namespace ksn::analysis::detail
