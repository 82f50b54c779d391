// Fire-solve benchmark: a two-storey, three-span frame whose 12 first bars are heated (0.3 x 0.5 m
// sections meshed at 0.02 m, about 375 fibres and 6 steel bars each, a 60-min ISO 834 field on
// three faces), solved with pure secant iterations. Prints the iterations and, per iteration, the time of the loop beside its parts
// timed alone: the section integrations, one `solve_static` of a model of the same size (the
// kernel) and one pass of hot-law evaluations over all fibres (the recovery). Target: an
// iteration within 1.3x the kernel plus the hot-law pass (nothing is prepared twice).
#include <cstdio>
#include <vector>

#include "bench_frames.hpp"
#include "clock.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/fiber/composite.hpp"
#include "ksn/fire/newton.hpp"
#include "ksn/fire/thermal.hpp"

namespace {

using ksn::bench::Clock;
using ksn::bench::seconds_since;
namespace fiber = ksn::fiber;
namespace fire = ksn::fire;

}  // namespace

int main() {
  const std::vector<fiber::MeshPoint> section{{-0.25, -0.15}, {0.25, -0.15}, {0.25, 0.15}, {-0.25, 0.15}};
  const fiber::FiberMesh mesh = *fiber::mesh_simple_polygon(section, 0.02, 0.0);
  const fiber::FireMaterial concrete{1.5, 2400, 33e9, 30e6, fiber::Aggregate::Siliceous, fiber::ConductivityLimit::Lower};
  std::vector<fire::EdgeExposure> edges(4);
  for (const std::size_t e : {0u, 2u, 3u}) edges[e].curve = fire::ExposureCurve::of_kind(fire::ExposureCurve::Kind::Standard);
  const auto history = fire::run_thermal_history(mesh, concrete, edges, 0.7, 20.0, 60.0, 4);
  if (!history) {
    std::printf("thermal history failed: %s\n", history.error().message().c_str());
    return 1;
  }
  const fiber::SteelFireMaterial steel{200e9, 500e6, 0.15, 0.20, fiber::SteelFireKind::Reinforcing, 0, false, false};
  std::vector<fire::RebarFiber> rebar;
  for (const double y : {-0.2, 0.2}) {
    for (const double z : {-0.1, 0.0, 0.1}) rebar.push_back({y, z, 3.14e-4, y < 0 ? 500.0 : 150.0, steel});
  }

  const ksn::model::Model model = ksn::bench::building(3, 0, 2, 1);
  std::vector<fire::FireBar> bars;
  for (std::size_t k = 0; k < 12; ++k) bars.push_back({model.bars[k].id, &mesh, &concrete, history->final_temps, rebar});

  const auto t0 = Clock::now();
  // Pure secant iterations, so that every iteration timed runs the same work.
  fire::NewtonOptions opts;
  opts.periode = 1;
  const auto solved = fire::solve_fire(model, bars, opts);
  const double total = seconds_since(t0);
  if (!solved) {
    std::printf("fire_solve failed: %s\n", solved.error().message().c_str());
    return 1;
  }
  const double per_iteration = total / static_cast<double>(solved->iterations);

  // The parts timed alone.
  std::vector<fiber::CompositeFiber> fibers;
  for (std::size_t j = 0; j < mesh.germs.size(); ++j) fibers.push_back({mesh.germs[j].y, mesh.germs[j].z, mesh.areas[j], 1e10, 1e-3});
  for (const auto& r : rebar) fibers.push_back({r.y, r.z, r.area, 2e11, 1e-3});
  auto t1 = Clock::now();
  double checksum = 0.0;
  for (std::size_t k = 0; k < bars.size(); ++k) checksum += fiber::integrate_composite_section(fibers)->es;
  const double integrations = seconds_since(t1);

  t1 = Clock::now();
  const auto kernel = ksn::analysis::solve_static(model);
  const double kernel_s = seconds_since(t1);

  t1 = Clock::now();
  for (std::size_t k = 0; k < bars.size(); ++k) {
    for (std::size_t j = 0; j < mesh.germs.size(); ++j) {
      const double t = history->final_temps[j];
      const double eps = -1e-3 - 1e-6 * static_cast<double>(j);
      checksum += fiber::hot_concrete_stress(concrete, t, eps) + fiber::hot_concrete_secant(concrete, t, eps) +
                  fiber::hot_concrete_tangent(concrete, t, eps);
    }
    for (const auto& r : rebar) {
      const auto law = fiber::steel_fire_law_at(r.material, r.temp_c);
      checksum += law.stress(1e-3) + law.secant(1e-3) + law.tangent(1e-3);
    }
  }
  const double laws = seconds_since(t1);

  std::printf("fire_solve: %zu fire bars, %zu fibres and %zu steel bars each, %llu iterations, %.4f s\n", bars.size(),
              mesh.germs.size(), rebar.size(), static_cast<unsigned long long>(solved->iterations), total);
  std::printf("per iteration: %.3f ms\n", 1e3 * per_iteration);
  std::printf("alone: section integrations %.3f ms, kernel solve_static %.3f ms%s, hot-law pass %.3f ms\n",
              1e3 * integrations, 1e3 * kernel_s, kernel ? "" : " (failed)", 1e3 * laws);
  std::printf("iteration / (kernel + hot-law pass): %.2f (target <= 1.3)   [checksum %.3g]\n",
              per_iteration / (kernel_s + laws), checksum);
  return 0;
}
