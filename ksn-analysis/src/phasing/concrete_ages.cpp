// Grouping the creeping bars of a run by the age of their concrete.
#include <algorithm>

#include "concrete_ages.hpp"

namespace ksn::analysis {

// Sorts the creeping bars into groups of equal age shift and reads shrinkage per group.
// ConcreteAges::of first collects the groups, then looks up each bar's index; inactive bars and
// bars of another material join no group, while a law that names no material applies to every
// active bar.
bool creeps(const PhasageRun& run, std::size_t pos) {
  const model::Bar& bar = run.model->bars[pos];
  if (!run.active_bars.contains(bar.id)) return false;
  return !run.concrete->material || *run.concrete->material == bar.material;
}

ConcreteAges ConcreteAges::of(const PhasageRun& run) {
  const std::size_t n = run.model->bars.size();
  ConcreteAges out;
  out.shifts.assign(n, 0.0);
  out.group_of.assign(n, 0);
  for (std::size_t p = 0; p < n; ++p) {
    const model::Id id = run.model->bars[p].id;
    out.shifts[p] = run.age_shift(id);
    if (!creeps(run, p)) continue;
    const auto day = run.bar_t0.find(id);
    const double first = day == run.bar_t0.end() ? run.t0_start : day->second;
    const auto at = std::ranges::lower_bound(out.groups, out.shifts[p], {}, &Group::shift);
    if (at == out.groups.end() || !(at->shift == out.shifts[p])) {
      out.groups.insert(at, Group{out.shifts[p], first});
    } else {
      at->first_day = std::min(at->first_day, first);
    }
  }
  // Indices wait until the list is final, because an insert moves later groups: shift 28 found
  // first sits at 0, then moves to 1 once shift 0 arrives.
  for (std::size_t p = 0; p < n; ++p) {
    if (!creeps(run, p)) continue;
    out.group_of[p] = static_cast<std::size_t>(
        std::ranges::lower_bound(out.groups, out.shifts[p], {}, &Group::shift) - out.groups.begin());
  }
  return out;
}

std::vector<double> ConcreteAges::shrinkage_steps(const model::TimeDependentConcrete& concrete, double a,
                                                  double b) const {
  std::vector<double> out;
  out.reserve(groups.size());
  // With shift 28, the days 30 to 40 read the law at ages 2 and 12.
  for (const Group& g : groups) out.push_back(concrete.shrinkage(b - g.shift) - concrete.shrinkage(a - g.shift));
  return out;
}

}  // namespace ksn::analysis
