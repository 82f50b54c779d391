// How a creep interval is cut into sub-steps: halved until a bound on the creep each
// sub-step adds holds, so that the forces a restraint collects creep in turn.
#pragma once

#include <vector>

#include "ksn/analysis/phasing_state.hpp"
#include "concrete_ages.hpp"

namespace ksn::analysis {

/// Largest creep strain increment ratio·Δφ of one one_shot sub-step.
inline constexpr double kMaxStepCreep = 0.05;
/// Sub-steps shorter than this (days) are not split further.
inline constexpr double kMinStep = 1e-6;

/// @brief Appends to `ends` the ends of the sub-steps of [a, b]: halves until `fine(a, b)`
/// holds or the step is shorter than kMinStep. `fine` reads only creep coefficients and
/// recorded forces, so the steps are the same at any thread count.
template <class Fine>
void split_interval(double a, double b, const Fine& fine, std::vector<double>& ends) {
  if (b - a < kMinStep || fine(a, b)) {
    ends.push_back(b);
    return;
  }
  const double m = a + 0.5 * (b - a);
  split_interval(a, m, fine, ends);
  split_interval(m, b, fine, ends);
}

/// @brief The hereditary sub-steps of [clock, t] from the force histories as the Date finds
/// them: on every creeping bar the force-weighted mean ratio·Δφ of its recorded steps stays
/// within 0.02 (`date_event.cpp`).
std::vector<double> hereditary_steps(const PhasageRun& run, const ConcreteAges& ages, const HereditaryState& h,
                                     double t, double ratio);

}  // namespace ksn::analysis
