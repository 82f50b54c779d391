// Thermal benchmark: a 0.3 x 0.3 m concrete section exposed on three faces to ISO 834 for
// 120 min, meshed at 0.02, 0.01 and 0.005 m (target: the finest mesh's time per cell-sub-step
// within 1.5x the coarsest's, each sub-step being linear in cells and facets).
#include <cstdio>
#include <vector>

#include "clock.hpp"
#include "ksn/fiber/mesh.hpp"
#include "ksn/fire/thermal.hpp"

namespace {

using ksn::bench::Clock;
using ksn::bench::seconds_since;

double per_cell_substep(double spacing) {
  const std::vector<ksn::fiber::MeshPoint> square{{0, 0}, {0.3, 0}, {0.3, 0.3}, {0, 0.3}};
  const auto mesh = ksn::fiber::mesh_simple_polygon(square, spacing, 0.0);
  const ksn::fiber::FireMaterial concrete{1.5, 2400, 30e9, 30e6, ksn::fiber::Aggregate::Siliceous,
                                          ksn::fiber::ConductivityLimit::Lower};
  std::vector<ksn::fire::EdgeExposure> edges(4);
  for (std::size_t e = 0; e < 3; ++e) edges[e].curve = ksn::fire::ExposureCurve::of_kind(ksn::fire::ExposureCurve::Kind::Standard);
  const auto t0 = Clock::now();
  const auto history = ksn::fire::run_thermal_history(*mesh, concrete, edges, 0.7, 20.0, 120.0, 64);
  const double s = seconds_since(t0);
  if (!history) {
    std::printf("fire_thermal_history failed: %s\n", history.error().message().c_str());
    return 0.0;
  }
  const double cells = static_cast<double>(mesh->germs.size());
  const double per = s / (cells * static_cast<double>(history->total_substeps));
  std::printf("spacing %.3f m: %zu cells, %zu facets, %zu boundary facets, %llu outer steps, %llu sub-steps, %.3f s, "
              "%.1f ns per cell-sub-step\n",
              spacing, mesh->germs.size(), mesh->facets.size(), mesh->boundary_facets.size(),
              static_cast<unsigned long long>(history->n_steps), static_cast<unsigned long long>(history->total_substeps),
              s, 1e9 * per);
  return per;
}

}  // namespace

int main() {
  const double coarse = per_cell_substep(0.02);
  per_cell_substep(0.01);
  const double fine = per_cell_substep(0.005);
  std::printf("finest / coarsest time per cell-sub-step: %.2f (target <= 1.5)\n", fine / coarse);
  return 0;
}
