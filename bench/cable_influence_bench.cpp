// Cable influence line about a saved cable equilibrium on the generated cable deck: the whole
// line over up to 1e3 load nodes of one floor, printed beside one symbolic analysis,
// factorisation and single solve of the same saved operator alone, in the same run (target:
// within 1.2x of it, whatever the number of load nodes: one solve serves the whole line).
//
// Usage: ksn_cable_influence_bench [nx ny storeys cables]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_frames.hpp"
#include "clock.hpp"
#include "ksn/analysis/cable_about.hpp"
#include "ksn/analysis/cable_static.hpp"
#include "ksn/solver/sparse_ldlt.hpp"

namespace {

using namespace ksn;
using namespace ksn::bench;

}  // namespace

int main(int argc, char** argv) {
  const bool custom = argc > 4;
  const model::Model m = frame_with_cables(custom ? std::atoi(argv[1]) : 30, custom ? std::atoi(argv[2]) : 30,
                                           custom ? std::atoi(argv[3]) : 4, custom ? std::atoi(argv[4]) : 500);
  const auto solved = analysis::solve_cable_static(m, {});
  if (!solved) {
    std::printf("cable statics failed: %s\n", solved.error().message().c_str());
    return 1;
  }
  const auto tangent = analysis::TangentState::of_cable_state(m, *solved, {}).value();
  // The first floor's nodes row after row, every other row run backwards: one line in plan,
  // which turns by right angles only.
  const int nx = custom ? std::atoi(argv[1]) : 30;
  const int ny = custom ? std::atoi(argv[2]) : 30;
  std::vector<std::int64_t> load_nodes;
  for (int j = 0; j <= ny && load_nodes.size() < 1000; ++j) {
    for (int k = 0; k <= nx && load_nodes.size() < 1000; ++k) {
      const int i = j % 2 == 0 ? k : nx - k;
      load_nodes.push_back(1 + i + (nx + 1) * (j + (ny + 1)));
    }
  }
  const std::int64_t observed = load_nodes[load_nodes.size() / 2];
  double sink = 0.0;
  const double t_line = best_seconds(3, [&] {
    sink += analysis::cable_influence_about(m, tangent, observed, 2, load_nodes, 2)->values.back();
  });
  const double t_ref = best_seconds(3, [&] {
    const auto symbolic = solver::LdltSymbolic::analyze(tangent.op).value();
    const auto factor = solver::LdltFactor::factorize(symbolic, tangent.op).value();
    std::vector<double> rhs(tangent.op.n(), 1.0);
    factor.solve(rhs.data(), rhs.size(), 1);
    sink += rhs[0];
  });
  std::printf("cable_influence_about: %zu free DOFs, %zu cables, %zu load nodes | line %8.4f s  analysis + "
              "factorisation + one solve %8.4f s | ratio %.3f (target <= 1.2)  [%g]\n",
              tangent.op.n(), m.cables.size(), load_nodes.size(), t_line, t_ref, t_line / t_ref, sink);
  return 0;
}
