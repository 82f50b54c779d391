// The march of a whole fire: gas edges rebuilt from their curves at every outer step, a fixed
// outer step from the cold field's stable step, and sampled fields.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ksn/fire/thermal.hpp"

namespace ksn::fire {

namespace {

std::vector<EdgeBc> edges_at(std::span<const EdgeExposure> edges, double emissivity, double t_min) {
  std::vector<EdgeBc> bcs;
  bcs.reserve(edges.size());
  for (const EdgeExposure& e : edges) {
    if (e.curve) {
      bcs.push_back(EdgeBc{EdgeBc::Gas{e.curve->gas_temperature(t_min), e.curve->alpha_conv(), emissivity, e.resistance}});
    } else {
      bcs.push_back(EdgeBc{EdgeBc::Adiabatic{}});
    }
  }
  return bcs;
}

}  // namespace

std::expected<ThermalHistory, ThermalError> run_thermal_history(const fiber::FiberMesh& mesh,
                                                                const fiber::FireMaterial& material,
                                                                std::span<const EdgeExposure> edges,
                                                                double emissivity, double initial_temp_c,
                                                                double duration_min, std::uint64_t max_samples) {
  std::vector<double> field(mesh.germs.size(), initial_temp_c);
  auto first = ThermalSolver::make(mesh, material, edges_at(edges, emissivity, 0.0));
  if (!first) return std::unexpected(first.error());
  const auto cold_step = first->stable_time_step(field);
  if (!cold_step) return std::unexpected(cold_step.error());
  // A fire of no length, or of a negative one, is the initial field alone; a NaN length would
  // read as such a fire, which it is not, and an infinite one would only fail on a time step the
  // caller never gave, so both are refused, naming the duration, once the edges and the field pass.
  if (std::isnan(duration_min) || duration_min == std::numeric_limits<double>::infinity()) {
    return std::unexpected(ThermalError{ThermalError::Duration{duration_min}});
  }

  ThermalHistory h;
  h.sample_times_min.push_back(0.0);
  h.samples.push_back(field);
  const double d = duration_min > 0.0 ? 60.0 * duration_min : 0.0;
  if (d == 0.0) {
    h.final_temps = field;
    return h;
  }
  const double k = *cold_step;
  const double dt0 = k > 0.0 && std::isfinite(k) ? std::min(k, d / 400.0) : d / 400.0;
  const double steps = std::clamp(std::ceil(d / dt0), 1.0, 8000.0);
  const auto n = static_cast<std::uint64_t>(std::isnan(steps) ? 1.0 : steps);
  h.dt = d / static_cast<double>(n);
  const std::uint64_t m = std::max<std::uint64_t>(max_samples, 1);
  const std::uint64_t stride = n >= m ? n / m : 1;

  for (std::uint64_t j = 0; j < n; ++j) {
    const double t = static_cast<double>(j) * h.dt / 60.0;
    auto solver = ThermalSolver::make(mesh, material, edges_at(edges, emissivity, t));
    if (!solver) return std::unexpected(solver.error());
    const auto report = solver->step(field, h.dt);
    if (!report) return std::unexpected(report.error());
    h.total_substeps += report->substeps;
    if (j + 1 < n && (j + 1) % stride == 0) {
      h.sample_times_min.push_back(static_cast<double>(j + 1) * h.dt / 60.0);
      h.samples.push_back(field);
    }
  }
  h.sample_times_min.push_back(static_cast<double>(n) * h.dt / 60.0);
  h.samples.push_back(field);
  h.final_temps = std::move(field);
  h.n_steps = n;
  return h;
}

}  // namespace ksn::fire
