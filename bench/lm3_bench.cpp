// LM3 with the accompanying load: 1e7 positions of a 4-axle vehicle on a 2000-point line, on
// one thread and on the whole pool (target: a speed-up of at least half the core count).
#include <cstdio>

#include "clock.hpp"
#include "sine_line.hpp"
#include "ksn/analysis/lm3.hpp"
#include "ksn/scheduler/pool.hpp"

int main() {
  using namespace ksn;
  const analysis::InfluenceLine line = bench::sine_line(2000);
  const auto steps = analysis::ScanSteps::of(10'000'000 - 1).value();
  const analysis::PatternAxle axles[] = {{0.0, 235.44}, {1.65, 235.44}, {3.68, 235.44}, {5.33, 235.44}};
  auto t0 = bench::Clock::now();
  const auto one =
      pool::with_threads(1, [&] { return analysis::il_lm3_with_lm1_extreme(line, axles, 2.0, 10.8, steps); });
  const double t_one = bench::seconds_since(t0);
  t0 = bench::Clock::now();
  const auto all = analysis::il_lm3_with_lm1_extreme(line, axles, 2.0, 10.8, steps);
  const double t_all = bench::seconds_since(t0);
  const std::size_t threads = pool::thread_count();
  std::printf("il_lm3_with_lm1_extreme 4 axles, 2000 points, 1e7 positions | 1 thread %.3f s  %zu threads %.3f s | "
              "speed-up %.2f (target >= %.1f)%s\n",
              t_one, threads, t_all, t_one / t_all, 0.5 * static_cast<double>(threads),
              one == all ? "" : "  RESULTS DIFFER");
  return 0;
}
