// The ages of the concrete of a run's bars: each bar's concrete is read at its own age, the
// run's clock less the bar's age shift. Bars activated on one day share a group, so a Date
// reads the law once per group rather than once per bar.
#pragma once

#include <cstddef>
#include <vector>

#include "ksn/analysis/phasing_state.hpp"

namespace ksn::analysis {

/// Whether the bar at model position `pos` creeps: active and of the law's material.
bool creeps(const PhasageRun& run, std::size_t pos);

/// The age groups of the creeping bars of a run, as its current Date finds them.
struct ConcreteAges {
  struct Group {
    /// `PhasageRun::age_shift` of its bars.
    double shift = 0.0;
    /// The earliest activation day of its bars: none of their forces was recorded before.
    double first_day = 0.0;
  };
  /// Ascending by shift.
  std::vector<Group> groups;
  /// Per model bar, its age shift (0 for a bar never activated).
  std::vector<double> shifts;
  /// Per model bar, the index of its group; meaningful for the creeping bars only.
  std::vector<std::size_t> group_of;

  static ConcreteAges of(const PhasageRun& run);
  /// Per group, the free shrinkage its concrete adds over the run's days [a, b].
  std::vector<double> shrinkage_steps(const model::TimeDependentConcrete& concrete, double a, double b) const;
};

}  // namespace ksn::analysis
