// Second-order stage increment on a generated staged frame of about 1e5 DOFs whose
// accumulated state holds gravity compression in the columns: the time per fixed-point pass
// beside one numeric refactorisation plus one solve of the same K_e - KG alone, in one run.
// Target: a pass within 1.5x of that reference.
//
// Usage: ksn_gnl_increment_bench [nx ny storeys]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_frames.hpp"
#include "bench_timing.hpp"
#include "phasage_bench_util.hpp"
#include "ksn/analysis/csc_triplets.hpp"
#include "ksn/analysis/gnl_stage_increment.hpp"
#include "ksn/analysis/phasing_state.hpp"
#include "ksn/analysis/prepared_system.hpp"
#include "ksn/assembly/geometric.hpp"
#include "ksn/scheduler/pool.hpp"

using namespace ksn;
using bench::or_exit;
using ksn::bench::Clock;
using ksn::bench::seconds_since;

int main(int argc, char** argv) {
  const int nx = argc > 3 ? std::atoi(argv[1]) : 45;
  const int ny = argc > 3 ? std::atoi(argv[2]) : 45;
  const int storeys = argc > 3 ? std::atoi(argv[3]) : 8;
  // Case 0: self weight; case 1: the lateral loads of the generated frame.
  model::Model m = bench::building(nx, ny, storeys, 2);
  m.materials[0].rho = 1.0e4;
  const std::vector<model::Load> gravity{model::SelfWeight{}};
  const std::vector<model::Load> lateral = m.load_cases[1].loads;
  m.load_cases.clear();
  model::TimeDependentConcrete concrete;
  concrete.fck = 40.0;
  analysis::PhasageRun run = or_exit(analysis::PhasageRun::create(m, concrete, 28.0, {}));
  for (const model::Bar& b : m.bars) run.active_bars.insert(b.id);
  for (const model::Support& s : m.supports) run.active_supports.insert(s.node);
  std::printf("second-order stage increment on %zu threads, %zu DOFs\n", pool::thread_count(), 6 * m.nodes.size());

  // The accumulated state: the gravity stage, solved linearly.
  analysis::accumulate(run.acc, or_exit(run.solve_increment(run.stage_view(), run.acc.u_full, gravity)));

  // Reference: K_e - KG(N_acc) factorised numerically on a kept analysis, one solve.
  const analysis::PreparedSystem sys = or_exit(analysis::prepare_linear_system(m, m.validate().value()));
  std::vector<double> n;
  for (const auto& b : run.acc.bar_forces) n.push_back(-b.f_local[0]);
  const auto kg = assembly::assemble_geometric_stiffness(sys.elements, sys.dof_map, n, sys.frames).value();
  std::vector<solver::Triplet> list = analysis::csc_to_triplets(sys.stiffness, 1.0);
  for (const auto& t : analysis::csc_to_triplets(kg, -1.0)) list.push_back(t);
  const auto a = solver::CscMatrix::from_triplets(sys.dof_map.n_free, sys.dof_map.n_free, list).value();
  const double t_ref = bench::refactor_and_solve_seconds(a);

  // The linear increment of the same loads on a fresh stage: preparation, factor and solve,
  // which the second-order increment also pays once before its passes.
  run.stage_cache.entry.reset();
  auto t0 = Clock::now();
  or_exit(run.solve_increment(run.stage_view(), run.acc.u_full, lateral));
  const double t_linear = seconds_since(t0);

  analysis::GnlIncrementCost cost;
  t0 = Clock::now();
  or_exit(analysis::gnl_stage_increment(run, run.stage_view(), run.acc, analysis::AnalysisRegime::SecondOrder,
                                        lateral, {}, &cost));
  const double t_gnl = seconds_since(t0);
  const double per_pass = (t_gnl - t_linear) / static_cast<double>(cost.passes);
  std::printf("reference: one refactorisation + one solve of K_e - KG  %8.3f s\n", t_ref);
  std::printf("linear increment %8.3f s | second-order increment %8.3f s, %zu passes, %8.3f s per pass  "
              "ratio %.2f (target 1.5)\n",
              t_linear, t_gnl, cost.passes, per_pass, per_pass / t_ref);
  return 0;
}
