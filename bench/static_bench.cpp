// Whole linear static solve of generated 3-D building frames (about 1e4 to 5e5 DOFs, one
// and twenty load cases), printed next to the time of the factorisation alone and of one
// multi-column solve against it, on the default pool.
//
// Usage: ksn_static_bench [max_dofs [min_dofs]]   (sizes outside the range are skipped)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench_frames.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/assembly/stiffness.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/model/model.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/solver/sparse_llt.hpp"

namespace {

using namespace ksn;
using Clock = std::chrono::steady_clock;
using bench::building;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Size {
  int nx, ny, storeys;
};

/// Factorisation alone and one multi-column solve of the cases' right-hand sides, on a
/// stiffness assembled outside the timing; everything is released before returning.
std::pair<double, double> factor_and_solve(const model::Model& m, std::size_t& n_free) {
  const bench::AssembledFrame f = bench::assemble_frame(m);
  const auto& [index, dofs, frames, elements, k] = f;
  const std::size_t n = dofs.n_free;
  const std::size_t n_cases = m.load_cases.size();
  std::vector<double> block(n * n_cases, 0.0);
  for (std::size_t c = 0; c < n_cases; ++c) {
    const auto loads =
        assembly::assemble_load_vector(m.load_cases[c].loads, index, elements, dofs, frames).value();
    std::copy(loads.free.begin(), loads.free.end(), block.begin() + static_cast<std::ptrdiff_t>(n * c));
  }
  auto t0 = Clock::now();
  const auto factor = solver::SparseLlt::factorize(k);
  const double t_factor = seconds_since(t0);
  if (!factor) {
    std::printf("factorisation failed: %s\n", factor.error().message().c_str());
    std::exit(1);
  }
  t0 = Clock::now();
  factor->solve(block.data(), n, n_cases);
  n_free = n;
  return {t_factor, seconds_since(t0)};
}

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
