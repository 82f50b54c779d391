// Linear buckling (all modes) of the generated building frames of the modal benchmark under
// their self-weight case: the whole `buckling_modes` on one thread, then its stages timed
// alone: the static solve, the geometric-stiffness assembly, our dense stages (Cholesky
// factor of K, reduction of KG to standard form, back-substitution of the eigenvectors) and,
// as the reference, Eigen's decomposition.
//
// Usage: ksn_buckling_bench [max_dofs]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_frames.hpp"
#include "dense_matrices.hpp"
#include "ksn/analysis/buckling.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/assembly/geometric.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/solver/dense_copy.hpp"

namespace {

using namespace ksn;

using ksn::bench::Clock;
using ksn::bench::seconds_since;

struct Size {
  int nx, ny, storeys;
};

void run(const Size& s) {
  const model::Model m = bench::building(s.nx, s.ny, s.storeys, 1);
  auto t0 = Clock::now();
  const auto whole = pool::with_threads(1, [&] { return analysis::buckling_modes(m, std::nullopt, 0); });
  const double t_whole = seconds_since(t0);
  if (!whole) {
    std::printf("buckling failed: %s\n", whole.error().message().c_str());
    std::exit(1);
  }
  t0 = Clock::now();
  const analysis::SolvedSystem solved = analysis::solve_static_system(m).value();
  const analysis::PreparedSystem& sys = solved.system;
  const double t_static = seconds_since(t0);
  t0 = Clock::now();
  std::vector<double> n;
  for (const analysis::BarForces& f : solved.cases[0].bar_forces) n.push_back(-f.f_local[0]);
  const Eigen::MatrixXd kg =
      solver::to_dense(assembly::assemble_geometric_stiffness(sys.elements, sys.dof_map, n, sys.frames).value());
  const double t_kg = seconds_since(t0);
  const bench::DenseStageTimes t = bench::time_dense_stages(kg, solver::to_dense(sys.stiffness));
  std::printf("%5zu nodes %5zu DOFs %4zu modes | whole (1 thread) %7.3f s | static %7.3f s | KG %7.3f s | "
              "factor %7.3f  reduce %7.3f  back %7.3f = ours %7.3f s | Eigen decomposition %7.3f s | "
              "ours/decomposition %.2f\n",
              m.nodes.size(), sys.dof_map.n_free, whole->size(), t_whole, t_static, t_kg, t.factor, t.reduce,
              t.back, t.ours(), t.decomposition, t.ours() / t.decomposition);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double max_dofs = argc > 1 ? std::atof(argv[1]) : 1e9;
  std::printf("linear buckling, all modes, self-weight reference (target: ours <= decomposition from 600 DOFs)\n");
  const Size sizes[] = {{4, 4, 3}, {4, 4, 4}, {6, 4, 6}, {9, 4, 9}};
  for (const Size& s : sizes) {
    if (6.0 * (s.nx + 1) * (s.ny + 1) * s.storeys > max_dofs) continue;
    run(s);
  }
  return 0;
}
