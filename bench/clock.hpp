// The clock every benchmark times with.
#pragma once

#include <chrono>

namespace ksn::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

/// The shortest of `runs` timed calls of `run`, in seconds, against the noise of a shared machine.
template <class Run>
double best_seconds(int runs, const Run& run) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = Clock::now();
    run();
    const double t = seconds_since(t0);
    if (t < best) best = t;
  }
  return best;
}

}  // namespace ksn::bench
