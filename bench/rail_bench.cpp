// LM71 in its most adverse arrangement at 1e7 positions on a 2000-point line, beside the
// moving-load extreme of the same four axles on one thread in the same run (target: LM71
// within 2x of it: two running-integral lookups more per position).
#include <cstdio>
#include "clock.hpp"

#include "sine_line.hpp"
#include "ksn/analysis/moving_load.hpp"
#include "ksn/analysis/rail_loads.hpp"
#include "ksn/scheduler/pool.hpp"

int main() {
  using namespace ksn;
  const analysis::InfluenceLine line = bench::sine_line(2000);
  const auto steps = analysis::ScanSteps::of(10'000'000 - 1).value();
  const analysis::PatternAxle axles[] = {{0.0, 250.0}, {1.6, 250.0}, {3.2, 250.0}, {4.8, 250.0}};
  auto t0 = bench::Clock::now();
  const auto reference = pool::with_threads(1, [&] { return analysis::il_axles_extreme(line, axles, steps); });
  const double t_axles = bench::seconds_since(t0);
  t0 = bench::Clock::now();
  const auto lm71 = analysis::lm71_extreme(line, 1.0, steps).value();
  const double t_lm71 = bench::seconds_since(t0);
  std::printf("1e7 positions, 2000 points | il_axles_extreme (4 axles, 1 thread) %.3f s  lm71_extreme %.3f s | "
              "ratio %.2f (target <= 2) | %g %g\n",
              t_axles, t_lm71, t_lm71 / t_axles, reference.first + lm71.first, reference.second + lm71.second);
  return 0;
}
