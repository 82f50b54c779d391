// Reglage set-up costs. Linear path: on a generated frame of about 1e5 DOFs with 256 template
// cases and 1024 targets, the set-up (validation, one multi-case solve, the superposition rows)
// printed beside solve_static of the same model alone (target 1.1x). Cable path: on the cable
// deck with 256 length unknowns, the sensitivities at the base state printed beside one
// factorisation of the same coupled tangent plus one 256-column solve (target 1.5x).
//
// Usage: ksn_reglage_bench [nx ny storeys]
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "bench_frames.hpp"
#include "ksn/analysis/cable_tangent.hpp"
#include "ksn/analysis/reglage_paths.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/solver/sparse_ldlt.hpp"

namespace {

using namespace ksn;
using analysis::ReglageTarget;
using analysis::ReglageUnknown;
using bench::Clock;
using bench::seconds_since;

constexpr double kOpen = std::numeric_limits<double>::infinity();

int fail(const std::string& text) {
  std::printf("failed: %s\n", text.c_str());
  return 1;
}

/// `count` horizontal displacement ranges on nodes spread over the upper half of the frame,
/// clear of the fixed bases.
std::vector<ReglageTarget> spread_targets(const model::Model& m, std::size_t count) {
  std::vector<ReglageTarget> out;
  const std::size_t stride = std::max<std::size_t>(1, m.nodes.size() / 2 / count);
  for (std::size_t p = m.nodes.size() - 1; out.size() < count; p -= stride) {
    out.push_back({analysis::Range{-0.05, 0.05}, analysis::Displacement{m.nodes[p].id, out.size() % 2}});
  }
  return out;
}

int linear_path(int nx, int ny, int storeys) {
  const model::Model m = bench::building(nx, ny, storeys, 256);
  std::vector<ReglageUnknown> unknowns;
  for (const model::LoadCase& c : m.load_cases) unknowns.push_back({analysis::CaseFactor{c.id}, 1.0, -kOpen, kOpen});
  const std::vector<ReglageTarget> targets = spread_targets(m, 1024);

  // Both timings include releasing what the call built.
  const std::size_t dofs = 6 * m.nodes.size();
  auto t0 = Clock::now();
  {
    const auto solved = analysis::solve_static(m);
    if (!solved) return fail(solved.error().message());
  }
  const double t_static = seconds_since(t0);

  t0 = Clock::now();
  const analysis::ReglageOptions options;
  auto problem = analysis::reglage::resolve_reglage(m, unknowns, targets, options);
  if (!problem) return fail(problem.error().message());
  auto path = analysis::reglage::build_linear_path(m, *problem);
  if (!path) return fail(path.error().message());
  path = {};
  const double t_setup = seconds_since(t0);
  std::printf("linear path, %zu DOFs, 256 cases, 1024 targets: set-up %8.3f s, solve_static alone %8.3f s  ratio %.3f "
              "(target 1.1)\n",
              dofs, t_setup, t_static, t_setup / t_static);
  return 0;
}

int cable_path(int nx, int ny, int storeys) {
  const model::Model m = bench::frame_with_cables(nx, ny, storeys, 1000);
  std::vector<ReglageUnknown> unknowns;
  for (std::size_t c = 0; c < 256; ++c) unknowns.push_back({analysis::CableL0{m.cables[c].id}, 1.0, -kOpen, kOpen});
  const std::vector<ReglageTarget> targets = spread_targets(m, 1024);
  const analysis::ReglageOptions options;
  auto problem = analysis::reglage::resolve_reglage(m, unknowns, targets, options);
  if (!problem) return fail(problem.error().message());
  auto path = analysis::reglage::build_cable_path(m, *problem, options);
  if (!path) return fail(path.error().message());
  auto at = path->measure(std::vector<double>(unknowns.size(), 0.0));
  if (!at) return fail(at.error().message());

  auto t0 = Clock::now();
  auto rows = path->sensitivities(*at);
  const double t_rows = seconds_since(t0);
  if (!rows) return fail(rows.error().message());

  const bench::AssembledFrame f = bench::assemble_frame(m);
  const std::size_t n = f.dofs.n_free;
  const auto states = analysis::cable_states_at(m.cables, f.index.nodes, analysis::model_node_positions(m.nodes),
                                                at->state->results.cases[0].u_full, {})
                          .value();
  const auto kt =
      solver::CscMatrix::from_triplets(n, n, analysis::coupled_tangent_triplets(f.k, states, f.frames, f.dofs)).value();
  std::vector<double> rhs(n * unknowns.size(), 1.0);
  t0 = Clock::now();
  auto factor = solver::LdltFactor::analyze_factorize(kt).value();
  factor.solve(rhs.data(), n, unknowns.size());
  const double t_ref = seconds_since(t0);
  std::printf("cable path, %zu free DOFs, %zu cables, 256 unknowns: cable_sensitivities %8.3f s, factorisation + "
              "256-column solve alone %8.3f s  ratio %.2f (target 1.5)\n",
              n, m.cables.size(), t_rows, t_ref, t_rows / t_ref);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool custom = argc > 3;
  const int nx = custom ? std::atoi(argv[1]) : 40;
  const int ny = custom ? std::atoi(argv[2]) : 40;
  const int storeys = custom ? std::atoi(argv[3]) : 10;
  std::printf("reglage on %zu threads\n", pool::thread_count());
  if (int rc = linear_path(nx, ny, storeys)) return rc;
  std::fflush(stdout);
  return cable_path(custom ? nx : 45, custom ? ny : 45, custom ? storeys : 8);
}
