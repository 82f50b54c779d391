// Form finding on the generated cable deck (about 1e5 frame DOFs, 1e3 cables): an initial-state
// solve with 100 cable unknowns and 100 targets, the sensitivity columns of one Gauss-Newton
// iteration printed beside one factorisation plus one 100-column solve of the same coupled
// tangent alone; and the Jacobi SVD at 256 and 1024 columns, for the record.
//
// Usage: ksn_form_finding_bench [nx ny storeys]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench_frames.hpp"
#include "bench_timing.hpp"
#include "ksn/analysis/cable_static.hpp"
#include "ksn/analysis/cable_tangent.hpp"
#include "ksn/analysis/form_finding.hpp"
#include "ksn/analysis/jacobi_svd.hpp"
#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/stiffness.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/scheduler/pool.hpp"

namespace {

using namespace ksn;
using bench::Clock;
using bench::seconds_since;

constexpr std::size_t kUnknowns = 100;

/// Factorisation of the coupled tangent, then its 100 right-hand sides built from the cable
/// length loads and solved in one call; returns (factorisation + solve alone, whole columns).
std::pair<double, double> sensitivity_columns(const model::Model& m, const std::vector<double>& u_full,
                                              const std::vector<std::size_t>& cables) {
  const bench::AssembledFrame f = bench::assemble_frame(m);
  const auto& [index, dofs, frames, elements, springs, k] = f;
  const std::size_t n = dofs.n_free;

  auto t0 = Clock::now();
  const auto states =
      analysis::cable_states_at(m.cables, index.nodes, analysis::model_node_positions(m.nodes), u_full, {}).value();
  const auto kt = solver::CscMatrix::from_triplets(n, n, analysis::coupled_tangent_triplets(k, states, frames, dofs)).value();
  auto factor = solver::LdltFactor::analyze_factorize(kt).value();
  std::vector<double> block(n * cables.size(), 0.0), v(6 * m.nodes.size());
  for (std::size_t j = 0; j < cables.size(); ++j) {
    const auto& s = states[cables[j]];
    analysis::cable_l0_load(v, m.cables[cables[j]].w, s.anchor1, s.anchor2, s.solution, frames);
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i] != 0.0 && dofs.eq[i]) block[j * n + *dofs.eq[i]] = v[i];
    }
  }
  factor.solve(block.data(), n, cables.size());
  const double t_columns = seconds_since(t0);

  std::vector<double> rhs(n * cables.size(), 1.0);
  t0 = Clock::now();
  auto alone = solver::LdltFactor::analyze_factorize(kt).value();
  alone.solve(rhs.data(), n, cables.size());
  return {seconds_since(t0), t_columns};
}

double svd_seconds(std::size_t n) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<std::vector<double>> a(n, std::vector<double>(n)), v;
  for (auto& col : a) {
    for (double& x : col) x = u(rng);
  }
  const auto t0 = Clock::now();
  const auto sigma = analysis::jacobi_svd(a, v);
  const double t = seconds_since(t0);
  if (!sigma) std::printf("jacobi_svd %zu: no convergence in %zu sweeps\n", n, sigma.error().sweeps);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const bool custom = argc > 3;
  const model::Model m = bench::frame_with_cables(custom ? std::atoi(argv[1]) : 45, custom ? std::atoi(argv[2]) : 45,
                                                  custom ? std::atoi(argv[3]) : 8, 1000);
  std::printf("form finding on %zu threads, %zu bars, %zu cables\n", pool::thread_count(), m.bars.size(),
              m.cables.size());
  const auto base = analysis::solve_cable_static(m, {});
  if (!base) {
    std::printf("failed: %s\n", base.error().message().c_str());
    return 1;
  }
  const std::vector<double>& u = base->results.cases[0].u_full;
  // Every other cable of the first rows is an unknown and the x of its far anchor a target,
  // placed where the equilibrium with those cables 0.5 % shorter puts it (a reachable form).
  std::vector<std::size_t> cables;
  for (std::size_t c = 0; c < m.cables.size() && cables.size() < kUnknowns; c += 2) cables.push_back(c);
  model::Model shorter = m;
  for (std::size_t c : cables) shorter.cables[c].l0 *= 0.995;
  const auto goal = analysis::solve_cable_static(shorter, {});
  if (!goal) {
    std::printf("failed: %s\n", goal.error().message().c_str());
    return 1;
  }
  std::vector<analysis::FormFindingUnknown> unknowns;
  std::vector<analysis::FormFindingTarget> targets;
  std::vector<double> init;
  for (std::size_t c : cables) {
    const auto& cable = m.cables[c];
    std::size_t p = 0;
    while (m.nodes[p].id != cable.n2) ++p;
    unknowns.push_back({analysis::FormFindingKind::Cable, cable.id});
    targets.push_back({cable.n2, 0, m.nodes[p].pos.x + goal->results.cases[0].u_full[6 * p]});
    init.push_back(cable.l0);
  }
  const auto [t_ref, t_columns] = sensitivity_columns(m, u, cables);
  std::printf("sensitivity columns %8.3f s, factorisation + %zu-column solve alone %8.3f s  ratio %.2f (target 1.5)\n",
              t_columns, cables.size(), t_ref, t_columns / t_ref);
  std::fflush(stdout);

  analysis::FormFindingOptions options;
  options.tol_dev_rel = 1e-9;
  const auto t0 = Clock::now();
  const auto r = analysis::solve_initial_state(m, unknowns, targets, init, options);
  const double t_all = seconds_since(t0);
  if (!r) {
    std::printf("initial state failed: %s\n", r.error().message().c_str());
  } else {
    std::printf("initial state: %zu iterations in %8.3f s (max deviation %.3e, sigma ratio %.3e)\n", r->iterations,
                t_all, r->max_deviation, r->sigma_ratio);
  }
  for (std::size_t n : {std::size_t{256}, std::size_t{1024}}) {
    std::printf("jacobi_svd %4zu columns: %8.3f s\n", n, svd_seconds(n));
    std::fflush(stdout);
  }
  return 0;
}
