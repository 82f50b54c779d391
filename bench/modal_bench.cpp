// Modal analysis (all modes) of generated 3-D building frames of about 100 to 500 nodes:
// the whole analysis on one thread, then its stages timed alone on the same matrices:
// assembly, our dense stages (Cholesky factor of M, reduction to standard form,
// back-substitution of the eigenvectors) and, as the reference, Eigen's decomposition.
//
// Usage: ksn_modal_bench [max_dofs]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench_frames.hpp"
#include "dense_matrices.hpp"
#include "ksn/analysis/dense_eigen.hpp"
#include "ksn/analysis/modal.hpp"
#include "ksn/scheduler/pool.hpp"

namespace {

using namespace ksn;

using ksn::bench::Clock;
using ksn::bench::seconds_since;

struct Size {
  int nx, ny, storeys;
};

void run(const Size& s) {
  const model::Model m = bench::building(s.nx, s.ny, s.storeys, 0);
  auto t0 = Clock::now();
  const auto whole = pool::with_threads(1, [&] { return analysis::modal_analysis(m, {}); });
  const double t_whole = seconds_since(t0);
  if (!whole) {
    std::printf("modal analysis failed: %s\n", whole.error().message().c_str());
    std::exit(1);
  }
  t0 = Clock::now();
  const bench::DenseMatrices dense = bench::dense_matrices(m);
  const assembly::DofMap& dofs = dense.dofs;
  const Eigen::MatrixXd& k = dense.k;
  const Eigen::MatrixXd& mass = dense.m;
  const double t_assembly = seconds_since(t0);

  const bench::DenseStageTimes t = bench::time_dense_stages(k, mass);
  std::printf("%5zu nodes %5zu DOFs | whole (1 thread) %7.3f s | assembly %7.3f s | factor %7.3f  reduce %7.3f  "
              "back %7.3f = ours %7.3f s | Eigen decomposition %7.3f s | ours/decomposition %.2f\n",
              m.nodes.size(), dofs.n_free, t_whole, t_assembly, t.factor, t.reduce, t.back, t.ours(),
              t.decomposition, t.ours() / t.decomposition);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double max_dofs = argc > 1 ? std::atof(argv[1]) : 1e9;
  std::printf("modal analysis, all modes (targets: 100 nodes < 0.5 s on one core; ours <= decomposition "
              "from 600 DOFs)\n");
  const Size sizes[] = {{4, 4, 3}, {4, 4, 4}, {6, 4, 6}, {9, 4, 9}};
  for (const Size& s : sizes) {
    if (6.0 * (s.nx + 1) * (s.ny + 1) * s.storeys > max_dofs) continue;
    run(s);
  }
  return 0;
}
