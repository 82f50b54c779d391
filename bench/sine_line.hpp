// The sampled influence line the traffic benchmarks slide their loads over.
#pragma once

#include <cmath>

#include "ksn/analysis/influence_line.hpp"

namespace ksn::bench {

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
