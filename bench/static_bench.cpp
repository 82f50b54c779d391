// Whole linear static solve of generated 3-D building frames (about 1e4 to 5e5 DOFs, one
// and twenty load cases), printed next to the time of the factorisation alone and of one
// multi-column solve against it, on the default pool. Then, with three load cases and on
// the 41 x 41 x 10 frame too, the whole solve beside a bare CHOLMOD call on the same system
// with every element's 12 x 12 block kept in the pattern (the library's default control values
// with AMD as the ordering, supernodal analyse + factor + solve, its default allocator, one
// thread), with the factor's flops and entries on both sides, under a line naming the CPU and
// OpenBLAS's kernel. Target: whole solve / bare call <= 1.00, with no more factor flops than the
// bare call.
//
// Usage: ksn_static_bench [max_dofs [min_dofs]]   (sizes outside the range are skipped)
#include <cholmod.h>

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
#include "ksn/assembly/node_graph.hpp"
#include "ksn/assembly/stiffness.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/model/model.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/solver/sparse_llt.hpp"
#include "bare_cholmod.hpp"
#include "cholmod_session.hpp"
#include "machine_line.hpp"

namespace {

using namespace ksn;
using namespace ksn::bench;

/// The stiffness of a model and the right-hand sides of its cases, built outside any timing.
struct Assembled {
  model::ModelIndex index;
  assembly::DofMap dofs;
  assembly::SupportFrames frames;
  std::vector<assembly::BarElement> elements;
  std::vector<solver::Triplet> springs;
  solver::CscMatrix k;
  /// Column-major, one column per case.
  std::vector<double> rhs;
};

Assembled assemble(const model::Model& m) {
  Assembled a{m.validate().value(), {}, {}, {}, {}, {}, {}};
  a.dofs = assembly::DofMap::build(m, a.index).value();
  a.frames = assembly::support_frames(m, a.index);
  a.elements = assembly::element_stiffnesses(m, a.index, a.frames).value();
  a.springs = assembly::support_spring_triplets(m, a.index).value();
  a.k = assembly::assemble_stiffness(a.elements, a.dofs, a.springs).value();
  const std::size_t n = a.dofs.n_free;
  a.rhs.assign(n * m.load_cases.size(), 0.0);
  for (std::size_t c = 0; c < m.load_cases.size(); ++c) {
    const auto loads =
        assembly::assemble_load_vector(m.load_cases[c].loads, a.index, a.elements, a.dofs, a.frames).value();
    std::copy(loads.free.begin(), loads.free.end(), a.rhs.begin() + static_cast<std::ptrdiff_t>(n * c));
  }
  return a;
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

/// Flops and stored entries of a CHOLMOD analysis, and seconds of analyse + factor + solve
/// where timed.
struct Factoring {
  double flops = 0.0;
  double entries = 0.0;
  double seconds = 0.0;
};

/// The factor operations and entries of the system's analysis of `k` on its node graph.
Factoring system_counts(const solver::CscMatrix& k, const solver::NodeGraph& nodes) {
  solver::CholmodSession session;
  cholmod_common* c = session.get();
  cholmod_sparse view = solver::symmetric_view(k);
  cholmod_factor* l = solver::analyze(view, &nodes, session);
  const Factoring out{c->fl, c->lnz, 0.0};
  cholmod_l_free_factor(&l, c);
  return out;
}

/// Seconds of a bare CHOLMOD call (analyse, factor and solve `block`) on `k`, with its flops and
/// entries.
Factoring bare_run(const solver::CscMatrix& k, std::vector<double> block, std::size_t ncols) {
  const DefaultCholmodAllocator plain;
  DefaultCholmodSession session;
  cholmod_common* c = session.get();
  cholmod_sparse view = solver::symmetric_view(k);
  const auto t0 = Clock::now();
  cholmod_factor* l = cholmod_l_analyze(&view, c);
  Factoring out{c->fl, c->lnz, 0.0};
  cholmod_l_factorize(&view, l, c);
  cholmod_dense b = solver::dense_view(block.data(), k.n(), ncols);
  cholmod_dense* x = cholmod_l_solve(CHOLMOD_A, l, &b, c);
  out.seconds = seconds_since(t0);
  cholmod_l_free_dense(&x, c);
  cholmod_l_free_factor(&l, c);
  return out;
}

/// The whole solve beside a bare CHOLMOD call with the element blocks kept in the pattern.
void compare(const Size& s, int n_cases) {
  const model::Model m = building(s.nx, s.ny, s.storeys, n_cases);
  auto t0 = Clock::now();
  const auto results = analysis::solve_static(m);
  const double t_whole = seconds_since(t0);
  if (!results) {
    std::printf("solve failed: %s\n", results.error().message().c_str());
    std::exit(1);
  }
  const Assembled a = assemble(m);
  const solver::CscMatrix& k = a.k;
  const solver::NodeGraph nodes = assembly::stiffness_node_graph(a.elements, a.dofs, a.springs);
  // Every element's block over its free equations, exact zeros included.
  std::vector<solver::Triplet> blocks;
  for (const assembly::BarElement& el : a.elements) {
    const auto eq = a.dofs.element_equations(el.node_or, el.node_ex);
    for (std::size_t i = 0; i < 12; ++i) {
      for (std::size_t j = 0; j < 12; ++j) {
        if (eq[i] && eq[j]) blocks.push_back({*eq[i], *eq[j], el.k_global(i, j)});
      }
    }
  }
  for (const solver::Triplet& t : a.springs) {
    const auto row = a.dofs.eq[t.row];
    const auto col = a.dofs.eq[t.col];
    if (row && col) blocks.push_back({*row, *col, t.value});
  }
  const auto k_blocks = solver::CscMatrix::from_triplets(k.n(), k.n(), blocks).value();
  const std::size_t n = k.n();
  const Factoring direct = bare_run(k_blocks, a.rhs, m.load_cases.size());
  const Factoring ours = system_counts(k, nodes);
  std::printf("%9zu DOFs %3d cases | whole %7.3f s | bare CHOLMOD (element blocks) %7.3f s | "
              "whole/bare %.2f (target <= 1.00: %s) | flops %.3e vs bare %.3e (%.2f) | entries %.3e vs bare %.3e (%.2f)\n",
              n, n_cases, t_whole, direct.seconds, t_whole / direct.seconds,
              t_whole <= direct.seconds ? "met" : "MISSED", ours.flops, direct.flops,
              ours.flops / direct.flops, ours.entries, direct.entries, ours.entries / direct.entries);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double max_dofs = argc > 1 ? std::atof(argv[1]) : 1e9;
  const double min_dofs = argc > 2 ? std::atof(argv[2]) : 0.0;
  std::printf("%s\nstatic solve on %zu threads\n", machine_line().c_str(), ksn::pool::thread_count());
  const Size sizes[] = {{20, 20, 4}, {45, 45, 8}, {200, 50, 8}};
  for (const Size& s : sizes) {
    const double dofs = 6.0 * (s.nx + 1) * (s.ny + 1) * s.storeys;
    if (dofs > max_dofs || dofs < min_dofs) continue;
    for (int cases : {1, 20}) run(s, cases);
  }
  const Size compared[] = {{20, 20, 4}, {45, 45, 8}, {41, 41, 10}, {200, 50, 8}};
  for (const Size& s : compared) {
    const double dofs = 6.0 * (s.nx + 1) * (s.ny + 1) * s.storeys;
    if (dofs > max_dofs || dofs < min_dofs) continue;
    compare(s, 3);
  }
  return 0;
}
