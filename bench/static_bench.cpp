// Whole linear static solve of generated 3-D building frames (about 1e4 to 5e5 DOFs, one
// and twenty load cases), printed next to the time of the factorisation alone and of one
// multi-column solve against it, on the default pool.
//
// Usage: ksn_static_bench [max_dofs [min_dofs]]   (sizes outside the range are skipped)
#include <cstdio>
#include <cstdlib>

#include "bench_frames.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/scheduler/pool.hpp"

namespace {

using namespace ksn;
using namespace ksn::bench;

void run(const Size& s, int n_cases) {
  const model::Model m = building(s.nx, s.ny, s.storeys, n_cases);
  std::size_t n = 0;
  const auto [t_factor, t_solve] = factor_and_solve(m, n);
  const auto t0 = Clock::now();
  const double t_whole = [&] {
    const auto results = analysis::solve_static(m);
    const double t = seconds_since(t0);
    if (!results) {
      std::printf("solve failed: %s\n", results.error().message().c_str());
      std::exit(1);
    }
    return t;
  }();
  std::printf("%9zu DOFs %8zu bars %3d cases | factor %8.3f s  solve %8.3f s | whole %8.3f s  "
              "whole/(factor+solve) %.2f\n",
              n, m.bars.size(), n_cases, t_factor, t_solve, t_whole,
              t_whole / (t_factor + t_solve));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double max_dofs = argc > 1 ? std::atof(argv[1]) : 1e9;
  const double min_dofs = argc > 2 ? std::atof(argv[2]) : 0.0;
  std::printf("static solve on %zu threads\n", ksn::pool::thread_count());
  const Size sizes[] = {{20, 20, 4}, {45, 45, 8}, {200, 50, 8}};
  for (const Size& s : sizes) {
    const double dofs = 6.0 * (s.nx + 1) * (s.ny + 1) * s.storeys;
    if (dofs > max_dofs || dofs < min_dofs) continue;
    for (int cases : {1, 20}) run(s, cases);
  }
  return 0;
}
