// Reinforced-concrete section queries on the singly reinforced 0.3 × 0.5 beam with a
// 60 × 100 fibre grid: `rc_capacity` along 36 directions and `rc_solve_state` of 36 actions
// inside the capacity, each printed with the strain planes it evaluated and its time
// against that many resultant evaluations timed alone (target: ratio <= 1.3).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>
#include "clock.hpp"

#include "ksn/rc/state.hpp"

namespace {

using namespace ksn::rc;

using ksn::bench::Clock;
using ksn::bench::seconds_since;

// The best of several timings of `fn` repeated `reps` times, per call.
template <class F>
double time_per_call(int reps, F&& fn) {
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = Clock::now();
    for (int i = 0; i < reps; ++i) fn();
    best = std::min(best, seconds_since(t0) / reps);
  }
  return best;
}

volatile double sink = 0.0;

}  // namespace

int main() {
  const RcConcreteSection section{ParabolaRectangle{20e6, 0.002, 0.0035, 2.0}, rectangle_fibres(0.3, 0.5, 60, 100),
                                  200e9};
  const std::vector<RcRebar> bars{{0.0, -0.2, 1.5e-3, 435e6}};
  const WorkingSection working = working_section(section, bars);
  // The capacity's reference: the uniform plane at -eps_c2 / 2 puts every concrete fibre on
  // the parabola, the dearest branch of the law.
  const double one = time_per_call(2000, [&] { sink = sink + section_resultants(working, -0.001, 0.0, 0.0).n; });
  std::printf("one resultant evaluation (%zu fibres, all on the parabola): %.3f us\n", working.fibres.size(),
              one * 1e6);

  double worst_capacity = 0.0;
  double worst_state = 0.0;
  std::printf("%4s %12s %8s %10s %7s | %8s %10s %7s\n", "dir", "angle", "cap.eval", "cap.ms", "ratio", "st.eval",
              "st.ms", "ratio");
  for (int k = 0; k < 36; ++k) {
    const double angle = 2.0 * std::numbers::pi * k / 36.0;
    const RcForces direction{-1e6, 1e5 * std::cos(angle), 1e5 * std::sin(angle)};
    RcEvaluationCount cap_count;
    RcForces cap;
    const double cap_time = time_per_call(3, [&] {
      cap_count = {};
      cap = *rc_capacity(section, bars, direction, cap_count);
    });
    const RcForces action{0.7 * cap.n, 0.7 * cap.my, 0.7 * cap.mz};
    RcEvaluationCount state_count;
    RcSectionState state;
    const double state_time = time_per_call(3, [&] {
      state_count = {};
      state = *rc_solve_state(section, bars, action, state_count);
    });
    // The planes of a state solve lie about its answer, whose compressed fibres are on the
    // parabola: one evaluation there is the reference.
    const double one_state = time_per_call(200, [&] {
      sink = sink + section_resultants(working, state.eps0, state.ky, state.kz).n;
    });
    const double cap_ratio = cap_time / (cap_count.planes * one);
    const double state_ratio = state_time / (state_count.planes * one_state);
    worst_capacity = std::max(worst_capacity, cap_ratio);
    worst_state = std::max(worst_state, state_ratio);
    std::printf("%4d %12.4f %8zu %10.3f %7.3f | %8zu %10.3f %7.3f\n", k, angle, cap_count.planes, cap_time * 1e3,
                cap_ratio, state_count.planes, state_time * 1e3, state_ratio);
  }
  std::printf("worst ratio: capacity %.3f, state %.3f (target <= 1.3)\n", worst_capacity, worst_state);
  return 0;
}
