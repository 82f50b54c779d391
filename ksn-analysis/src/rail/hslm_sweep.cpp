// The HSLM resonance sweep over a list of speeds: each speed a full, independent force
// history and time integration, nothing kept between speeds but the (speed, peak) pair.
#include "ksn/analysis/hslm_sweep.hpp"

#include <cmath>
#include <utility>

#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis {
namespace {

AnalysisError unsupported(std::string text) {
  return AnalysisError(assembly::AssemblyError{assembly::AssemblyError::Unsupported{std::move(text)}});
}

/// The largest |u_k[dof]| over the samples, from 0; a row too short for `dof` counts 0 and a
/// NaN never replaces the running value.
double peak_of(const std::vector<std::vector<double>>& displacements, std::uint64_t dof) {
  double peak = 0.0;
  for (const std::vector<double>& row : displacements) {
    const double a = dof < row.size() ? std::abs(row[dof]) : 0.0;
    if (a > peak) peak = a;
  }
  return peak;
}

}  // namespace

ConvoyLoads convoy_loads(const ConvoyPattern& convoy) {
  ConvoyLoads out;
  out.axles.reserve(convoy.axles.size());
  for (const PatternAxle& a : convoy.axles) out.axles.emplace_back(a.offset, a.load);
  out.blocks.reserve(convoy.segments.size());
  for (const PatternSegment& s : convoy.segments) out.blocks.push_back({s.start, s.length, s.total});
  return out;
}

double axle_extent(const ConvoyPattern& convoy) {
  double hi = 0.0;
  double lo = 0.0;
  for (const PatternAxle& a : convoy.axles) {
    if (a.offset > hi) hi = a.offset;
    if (a.offset < lo) lo = a.offset;
  }
  return hi - lo;
}

std::expected<std::vector<SpeedPeak>, AnalysisError> hslm_resonance_sweep_dynamic(
    const model::Model& model, std::span<const std::pair<model::Id, double>> path, const ConvoyPattern& convoy,
    std::uint64_t comp, std::uint64_t privileged_free_dof, std::span<const double> speeds, double rayleigh_a,
    double rayleigh_b, const NewmarkScheme& scheme, double r0, ScanSteps steps) {
  if (path.empty()) return std::unexpected(unsupported("hslm_resonance_sweep_dynamic: empty deck path"));
  const std::uint64_t n = steps.increments();
  const double length = path.back().second - path.front().second;
  const double extent = axle_extent(convoy);
  const ConvoyLoads loads = convoy_loads(convoy);

  std::vector<SpeedPeak> out;
  out.reserve(speeds.size());
  for (const double v : speeds) {
    poll_interrupt();
    if (!(std::isfinite(v) && v > 0.0)) {
      return std::unexpected(unsupported(text::format("hslm_resonance_sweep_dynamic: speed {} must be > 0", v)));
    }
    const double dt = ((extent + length) / v) / static_cast<double>(n);
    auto force = moving_convoy_force_history(model, path, loads.axles, loads.blocks, v, comp, r0, dt, n);
    if (!force) return std::unexpected(std::move(force.error()));
    // A crossing of no length (one station, axles all at 0) has no time step to integrate with.
    if (!(std::isfinite(dt) && dt > 0.0)) {
      return std::unexpected(unsupported(text::format(
          "hslm_resonance_sweep_dynamic: time step {} for speed {} must be finite and > 0 (axle extent {} m, path "
          "length {} m)",
          dt, v, extent, length)));
    }
    const auto response = time_integrate(model, dt, *force, {}, {}, rayleigh_a, rayleigh_b, scheme);
    if (!response) return std::unexpected(response.error());
    out.emplace_back(v, peak_of(response->displacements, privileged_free_dof));
  }
  return out;
}

}  // namespace ksn::analysis
