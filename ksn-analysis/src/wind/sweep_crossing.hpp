// The flutter sweep past its first speed: each step's end judged on every root, and the first
// unstable step bisected down to the speed at which a root turns undamped.
#pragma once

#include <optional>
#include <vector>

#include "ksn/analysis/flutter.hpp"
#include "pk_sweep.hpp"
#include "sweep_steps.hpp"

namespace ksn::analysis::detail {

/// Judges the steps' ends (the walk's `JudgeStep`): a step's end is unstable where a branch is
/// undamped, or a root no branch holds (`PkSweep::lost_roots`, read at the step's start's
/// frequency) or a census of the band (`PkSweep::undamped_elsewhere`) finds one undamped. A lost
/// root found damped is taken into the branches.
struct StepJudge {
  const PkSweep& pk;
  /// The walk whose steps are judged: its step's start gives the frequency the state matrix is read at.
  const StepWalk& steps;
  /// Every step's end judged, the sweep's first speed first.
  std::vector<double> ends;
  /// The roots no branch held found undamped, at the last end judged.
  std::vector<FlutterBranch> lost_undamped;
  /// The undamped roots the census found at the last end judged.
  std::vector<FlutterBranch> census_undamped;

  bool operator()(double at, std::vector<FlutterBranch>& set, StateRoots roots);
};

/// The first speed at which a root turns undamped and that root.
struct Crossing {
  double u = 0.0;
  FlutterBranch root;
};

/// The first crossing within the unstable step from `steps.lo` (its branches `steps.at_lo`) to
/// `hi` (`at_hi`) that `judge` found. Each cluster of branches (one branch, or roots close together
/// that may trade places) with a root undamped at the step's end is bisected alone to where one
/// of its roots turns undamped; a root the census found undamped has the step bisected on every
/// root, the census taken at each speed (a fold within the step may open it, where no root at its
/// start continues to it); a root no branch held is traced back alone through the steps' ends to
/// the last at which it was damped and bisected there. Two branches that settled on one root
/// cross at one speed to within rounding: the one whose own mode carries the most of the root's
/// strain energy is read. Empty where a lost root is undamped back to the sweep's first speed.
std::optional<Crossing> first_crossing(const PkSweep& pk, const StepWalk& steps, const StepJudge& judge, double hi,
                                       const std::vector<FlutterBranch>& at_hi);

}  // namespace ksn::analysis::detail
