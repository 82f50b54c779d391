// Best lane assignment of numbered files: 10 lanes memoised beside the exhaustive search in
// the same run (same totals; target: memoised at least 100x faster), then 16 lanes memoised.
#include <cstdio>
#include <random>
#include <vector>
#include "clock.hpp"

#include "ksn/analysis/lane_assignment.hpp"

namespace {

using ksn::bench::Clock;
using ksn::bench::seconds_since;

std::vector<std::vector<double>> matrix(std::size_t n) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> value(-50.0, 200.0);
  std::vector<std::vector<double>> v(n, std::vector<double>(n));
  for (auto& row : v) {
    for (double& x : row) x = value(rng);
  }
  return v;
}

}  // namespace

int main() {
  using namespace ksn::analysis;
  const auto v10 = matrix(10);
  auto t0 = Clock::now();
  const LaneAssignment fast = best_lane_assignment(v10, 10, 10, true).value();
  const double t_fast = seconds_since(t0);
  t0 = Clock::now();
  const LaneAssignment slow = best_lane_assignment_exhaustive(v10, 10, 10, true);
  const double t_slow = seconds_since(t0);
  std::printf("10 lanes | memoised %.6f s  exhaustive %.3f s | speed-up %.0f (target >= 100) | totals %s\n", t_fast,
              t_slow, t_slow / t_fast, fast.value == slow.value && fast.positions == slow.positions ? "equal" : "DIFFER");
  const auto v16 = matrix(16);
  t0 = Clock::now();
  const LaneAssignment big = best_lane_assignment(v16, 16, 16, true).value();
  std::printf("16 lanes | memoised %.3f s (total %.3f)\n", seconds_since(t0), big.value);
  return 0;
}
