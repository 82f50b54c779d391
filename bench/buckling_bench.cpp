// Linear buckling of the generated building frames of the modal benchmark (about 1,000, 2,000
// and 4,000 free DOFs) under their self-weight case, on one thread: the critical factors alone
// (`buckling_loads`) beside LAPACK's values-only generalised eigen solve (dsygvd, "N") of the
// same KG and K on the same serial OpenBLAS, and the ratio; then the modes with their shapes
// (`buckling_modes`) beside dsygvd with vectors. Each time is the best of three runs.
//
// Usage: ksn_buckling_bench [max_dofs]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_frames.hpp"
#include "lapack_reference.hpp"
#include "ksn/analysis/buckling.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/assembly/geometric.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/solver/dense_copy.hpp"
#include "ksn/text/format.hpp"

namespace {

using namespace ksn;

using ksn::bench::Clock;
using ksn::bench::seconds_since;

struct Size {
  int nx, ny, storeys;
};

/// The best of three one-thread runs of `analysis`, which must succeed.
template <class Analysis>
double best_whole(Analysis analysis) {
  return bench::best_of(3, [&] {
    const auto t0 = Clock::now();
    const auto r = pool::with_threads(1, analysis);
    const double t = seconds_since(t0);
    if (!r) {
      std::fputs(r.error().message().c_str(), stdout);
      std::exit(1);
    }
    return t;
  });
}

void run(const Size& s) {
  const model::Model m = bench::building(s.nx, s.ny, s.storeys, 1);
  const double t_loads = best_whole([&] { return analysis::buckling_loads(m, 0); });
  const double t_modes = best_whole([&] { return analysis::buckling_modes(m, std::nullopt, 0); });
  const analysis::SolvedSystem solved = analysis::solve_static_system(m).value();
  const analysis::PreparedSystem& sys = solved.system;
  std::vector<double> n;
  for (const analysis::BarForces& f : solved.cases[0].bar_forces) n.push_back(-f.f_local[0]);
  const Eigen::MatrixXd kg =
      solver::to_dense(assembly::assemble_geometric_stiffness(sys.elements, sys.dof_map, n, sys.frames).value());
  const Eigen::MatrixXd k = solver::to_dense(sys.stiffness);
  const double t_values = bench::best_of(3, [&] { return bench::lapack_generalized_seconds(kg, k, false); });
  const double t_pairs = bench::best_of(3, [&] { return bench::lapack_generalized_seconds(kg, k, true); });
  std::fputs(text::format("{} DOFs | buckling_loads (1 thread) {:.3f} s | LAPACK dsygvd values {:.3f} s | ratio "
                          "{:.2f} || buckling_modes {:.3f} s | dsygvd with vectors {:.3f} s | ratio {:.2f}\n",
                          sys.dof_map.n_free, t_loads, t_values, t_loads / t_values, t_modes, t_pairs,
                          t_modes / t_pairs)
                 .c_str(),
             stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double max_dofs = argc > 1 ? std::atof(argv[1]) : 1e9;
  std::fputs("linear buckling, all modes, self-weight reference, against LAPACK's dsygvd on the same KG and K "
             "(target: values-only ratio <= 1.5 from 2,000 DOFs)\n",
             stdout);
  const Size sizes[] = {{5, 5, 5}, {6, 6, 7}, {8, 8, 8}};
  for (const Size& s : sizes) {
    if (6.0 * (s.nx + 1) * (s.ny + 1) * s.storeys > max_dofs) continue;
    run(s);
  }
  return 0;
}
