// Modal analysis (all modes) of generated 3-D building frames of about 1,000, 2,000 and 4,000
// free DOFs: the whole analysis on one thread beside LAPACK's generalised eigen solve (dsygvd,
// values and vectors) of the same K and M on the same serial OpenBLAS, and the ratio; then the
// analysis's dense stages timed alone: our factor, reduction and back-substitution, and the
// symmetric decomposition. Each time is the best of three runs.
//
// Usage: ksn_modal_bench [max_dofs]
#include <cstdio>
#include <cstdlib>

#include "bench_frames.hpp"
#include "dense_matrices.hpp"
#include "ksn/analysis/modal.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/text/format.hpp"
#include "lapack_reference.hpp"

namespace {

using namespace ksn;

using ksn::bench::Clock;
using ksn::bench::seconds_since;

struct Size {
  int nx, ny, storeys;
};

void run(const Size& s) {
  const model::Model m = bench::building(s.nx, s.ny, s.storeys, 0);
  const double t_whole = bench::best_of(3, [&] {
    const auto t0 = Clock::now();
    const auto whole = pool::with_threads(1, [&] { return analysis::modal_analysis(m, {}); });
    const double t = seconds_since(t0);
    if (!whole) {
      std::fputs(whole.error().message().c_str(), stdout);
      std::exit(1);
    }
    return t;
  });
  const bench::DenseMatrices dense = bench::dense_matrices(m);
  const double t_lapack =
      bench::best_of(3, [&] { return bench::lapack_generalized_seconds(dense.k, dense.m, true); });
  const bench::DenseStageTimes t = bench::best_dense_stages(3, dense.k, dense.m);
  std::fputs(text::format("{} DOFs | modal_analysis (1 thread) {:.3f} s | LAPACK dsygvd {:.3f} s | ratio {:.2f} | "
                          "factor {:.3f}  reduce {:.3f}  back {:.3f}  decomposition {:.3f} s\n",
                          dense.dofs.n_free, t_whole, t_lapack, t_whole / t_lapack, t.factor, t.reduce, t.back,
                          t.decomposition)
                 .c_str(),
             stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double max_dofs = argc > 1 ? std::atof(argv[1]) : 1e9;
  std::fputs("modal analysis, all modes, against LAPACK's dsygvd on the same K and M (target: ratio <= 1.5 from "
             "2,000 DOFs)\n",
             stdout);
  const Size sizes[] = {{5, 5, 5}, {6, 6, 7}, {8, 8, 8}};
  for (const Size& s : sizes) {
    if (6.0 * (s.nx + 1) * (s.ny + 1) * s.storeys > max_dofs) continue;
    run(s);
  }
  return 0;
}
