// Wall-clock timing shared by the benchmarks, and the sampled influence line the traffic
// benchmarks slide their loads over.
#pragma once

#include <chrono>
#include <cmath>

#include "ksn/analysis/influence_line.hpp"

namespace ksn::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

/// `points` ordinates sin(x / 7) (1 + growth x) every 0.05 m from x = 0.
inline analysis::InfluenceLine sine_line(int points, double growth = 0.0) {
  analysis::InfluenceLine line;
  for (int i = 0; i < points; ++i) {
    const double x = 0.05 * i;
    line.load_nodes.push_back(i + 1);
    line.x.push_back(x);
    line.values.push_back(std::sin(x / 7.0) * (1.0 + growth * x));
  }
  return line;
}

}  // namespace ksn::bench
