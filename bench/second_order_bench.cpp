// Second-order (P-Delta) passes and critical-multiplier probes on a generated 3-D building
// frame of about 1e5 DOFs whose columns carry gravity compression, each printed beside one
// numeric refactorisation plus one solve of the same K_e − KG alone, in the same run.
//
// Usage: ksn_second_order_bench [nx ny storeys]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_frames.hpp"
#include "bench_timing.hpp"
#include "ksn/analysis/csc_triplets.hpp"
#include "ksn/analysis/prepared_system.hpp"
#include "ksn/analysis/second_order.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/assembly/geometric.hpp"
#include "ksn/scheduler/pool.hpp"

namespace {

using namespace ksn;
using ksn::bench::Clock;
using ksn::bench::seconds_since;

template <class T>
T must(std::expected<T, analysis::SecondOrderError> r) {
  if (!r) {
    std::printf("failed: %s\n", r.error().message().c_str());
    std::exit(1);
  }
  return std::move(*r);
}

/// Case 1: self weight scaled up to a realistic storey gravity, with a lateral push so the
/// P-Delta fixed point has something to amplify.
model::Model frame(int nx, int ny, int storeys) {
  model::Model m = bench::building(nx, ny, storeys, 2);
  m.materials[0].rho = 1.0e4;
  m.load_cases[0].loads = m.load_cases[1].loads;
  m.load_cases[0].loads.push_back(model::SelfWeight{});
  m.load_cases.resize(1);
  return m;
}

/// One refactorisation plus one solve of K_e − KG(N) on a kept analysis (the best of three).
double refactor_and_solve(const model::Model& m) {
  const analysis::PreparedSystem sys = analysis::prepare_linear_system(m, m.validate().value()).value();
  const auto cases = analysis::solve_all_cases(sys, m, m.load_cases).value();
  std::vector<double> n;
  for (const auto& b : cases[0].bar_forces) n.push_back(-b.f_local[0]);
  const auto kg = assembly::assemble_geometric_stiffness(sys.elements, sys.dof_map, n, sys.frames).value();
  std::vector<solver::Triplet> list = analysis::csc_to_triplets(sys.stiffness, 1.0);
  for (const auto& t : analysis::csc_to_triplets(kg, -1.0)) list.push_back(t);
  const auto a = solver::CscMatrix::from_triplets(sys.dof_map.n_free, sys.dof_map.n_free, list).value();
  return bench::refactor_and_solve_seconds(a);
}

}  // namespace

int main(int argc, char** argv) {
  const int nx = argc > 3 ? std::atoi(argv[1]) : 45;
  const int ny = argc > 3 ? std::atoi(argv[2]) : 45;
  const int storeys = argc > 3 ? std::atoi(argv[3]) : 8;
  const model::Model m = frame(nx, ny, storeys);
  std::printf("second order on %zu threads, %zu bars\n", pool::thread_count(), m.bars.size());

  const double t_ref = refactor_and_solve(m);

  auto t0 = Clock::now();
  if (!analysis::solve_static(m)) std::exit(1);
  const double t_linear = seconds_since(t0);
  t0 = Clock::now();
  const auto pdelta = must(analysis::solve_second_order(m, 0, analysis::SecondOrderOptions{}));
  const double t_pdelta = seconds_since(t0);
  const double per_pass = (t_pdelta - t_linear) / static_cast<double>(pdelta.iterations);

  t0 = Clock::now();
  const auto search = must(analysis::buckling_lambda_search(m, 0, std::nullopt, analysis::SecondOrderOptions{}));
  const double t_search = seconds_since(t0);
  const double per_probe = (t_search - t_linear) / static_cast<double>(search.probes);

  std::printf("reference: one refactorisation + one solve of K_e - KG  %8.3f s\n", t_ref);
  std::printf("P-Delta: %zu passes, %8.3f s per pass  ratio %.2f (target 1.5)\n", pdelta.iterations,
              per_pass, per_pass / t_ref);
  std::printf("bisection: lambda %.6g, %zu probes, %zu analyses, %8.3f s per probe  ratio %.2f "
              "(target 1.3)\n",
              search.lambda, search.probes, search.analyses, per_probe, per_probe / t_ref);
  return 0;
}
