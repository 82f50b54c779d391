// The HSLM resonance sweep over a list of speeds: each speed a full, independent force
// history and time integration, nothing kept between speeds but the (speed, peak) pair, and
// within a speed neither the history nor the response: each force row is made when read and
// each sample leaves only its share of the peak.
#include "ksn/analysis/hslm_sweep.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "ksn/analysis/modal.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis {
namespace {

AnalysisError unsupported(std::string text) {
  return AnalysisError(assembly::AssemblyError{assembly::AssemblyError::Unsupported{std::move(text)}});
}

/// The rearmost point any load of the convoy reaches behind the reference (0 for no load).
double convoy_trail(const ConvoyPattern& convoy) {
  double trail = std::numeric_limits<double>::infinity();
  for (const PatternAxle& a : convoy.axles) trail = std::fmin(trail, a.offset);
  for (const PatternSegment& s : convoy.segments) trail = std::fmin(trail, std::fmin(s.start, s.length + s.start));
  return std::isinf(trail) ? 0.0 : trail;
}

/// Increments of a crossing lasting `duration` s: `kSweepCrossingSteps`, or more so that each
/// fundamental period gets `kSweepStepsPerPeriod`; a count beyond the scan limit is left to the
/// limit's own refusal of the free vibration after it.
std::uint64_t default_crossing_steps(double duration, double period) {
  const double per_period = std::ceil(kSweepStepsPerPeriod * (duration / period));
  if (!(per_period > static_cast<double>(kSweepCrossingSteps))) return kSweepCrossingSteps;
  return per_period < static_cast<double>(kMaxScanSteps) ? static_cast<std::uint64_t>(per_period) : kMaxScanSteps;
}

/// The angular frequency the default step resolves: the highest of the modes up to
/// `kSweepHarmonics` times the lowest one that moves the swept component along the path, a mode
/// moving it when at the path's stations at least half the square of its motion lies in `comp`.
/// Those are the modes a convoy sets resonating at its first harmonics, not a sway of the deck on
/// its bearings below them. `fallback` when no mode moves it.
double swept_omega(const model::Model& model, std::span<const std::pair<model::Id, double>> path, std::uint64_t comp,
                   const ModalResult& modal, double fallback) {
  std::vector<std::size_t> stations;
  for (const auto& [id, s] : path) {
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
      if (model.nodes[i].id == id) stations.push_back(i);
    }
  }
  double lowest = 0.0;
  double highest = fallback;
  for (const ModalMode& mode : modal.modes) {
    const std::vector<double>& shape = mode.shape;
    double swept = 0.0;
    double all = 0.0;
    for (const std::size_t i : stations) {
      for (std::size_t d = 0; d < 3; ++d) {
        const double u = shape[6 * i + d];
        all += u * u;
        if (d == comp) swept += u * u;
      }
    }
    if (!(all > 0.0 && swept >= 0.5 * all && mode.omega > 0.0)) continue;
    if (lowest == 0.0) lowest = mode.omega;
    if (mode.omega > kSweepHarmonics * lowest) break;
    highest = mode.omega;
  }
  return highest;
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

double convoy_lead(const ConvoyPattern& convoy) {
  double lead = -std::numeric_limits<double>::infinity();
  for (const PatternAxle& a : convoy.axles) lead = std::fmax(lead, a.offset);
  for (const PatternSegment& s : convoy.segments) lead = std::fmax(lead, std::fmax(s.start, s.length + s.start));
  return std::isinf(lead) ? 0.0 : lead;
}

std::expected<std::vector<SpeedPeak>, AnalysisError> hslm_resonance_sweep_dynamic(
    const model::Model& model, std::span<const std::pair<model::Id, double>> path, const ConvoyPattern& convoy,
    std::uint64_t comp, std::uint64_t privileged_free_dof, std::span<const double> speeds, double rayleigh_a,
    double rayleigh_b, const NewmarkScheme& scheme, std::optional<double> r0, std::optional<ScanSteps> steps) {
  if (path.empty()) return std::unexpected(unsupported("hslm_resonance_sweep_dynamic: empty deck path"));
  if (r0 && !std::isfinite(*r0)) {
    return std::unexpected(unsupported(text::format("hslm_resonance_sweep_dynamic: r0 must be finite, got {}", *r0)));
  }
  if (speeds.empty()) return std::vector<SpeedPeak>{};
  const double first = path.front().second;
  const double length = path.back().second - first;
  const double extent = axle_extent(convoy);
  const ConvoyLoads loads = convoy_loads(convoy);
  const double start = r0.value_or(first - convoy_lead(convoy));
  // The reference runs on until the rearmost load has left the path, however far behind the
  // entry an explicit start places it.
  const double travel = std::fmax(extent + length, (path.back().second - start) - convoy_trail(convoy));
  auto omegas = modal_frequencies(model);
  if (!omegas) return std::unexpected(std::move(omegas.error()));
  const double omega1 = omegas->empty() ? 0.0 : omegas->front();
  if (!(std::isfinite(omega1) && omega1 > 0.0)) {
    return std::unexpected(unsupported(text::format(
        "hslm_resonance_sweep_dynamic: the fundamental angular frequency {} rad/s must be > 0 for the free "
        "vibration after the crossing",
        omega1)));
  }
  const double period = kTwoPi / omega1;
  const double tail_time = kSweepTailPeriods * period;
  // The default step resolves the modes that resonate under the convoy, which on elastomeric
  // bearings lie well above the deck's horizontal sway on them.
  double swept_period = period;
  if (!steps) {
    auto modal = modal_analysis(model, {});
    if (!modal) return std::unexpected(std::move(modal.error()));
    swept_period = kTwoPi / swept_omega(model, path, comp, *modal, omega1);
  }

  std::vector<SpeedPeak> out;
  out.reserve(speeds.size());
  for (const double v : speeds) {
    poll_interrupt();
    if (!(std::isfinite(v) && v > 0.0)) {
      return std::unexpected(unsupported(text::format("hslm_resonance_sweep_dynamic: speed {} must be > 0", v)));
    }
    const std::uint64_t n = steps ? steps->increments() : default_crossing_steps(travel / v, swept_period);
    const double dt = (travel / v) / static_cast<double>(n);
    const bool dt_valid = std::isfinite(dt) && dt > 0.0;
    const double tail_steps = dt_valid ? std::ceil(tail_time / dt) : 0.0;
    if (!(tail_steps <= static_cast<double>(kMaxScanSteps - n))) {
      return std::unexpected(unsupported(text::format(
          "hslm_resonance_sweep_dynamic: the free vibration after the crossing ({} fundamental periods of {} s) "
          "needs {} steps of {} s at speed {}, beyond the limit of {} increments",
          kSweepTailPeriods, kTwoPi / omega1, tail_steps, dt, v, kMaxScanSteps)));
    }
    const std::uint64_t total = n + static_cast<std::uint64_t>(tail_steps);
    auto force = ConvoyForceRows::prepare(model, path, loads.axles, loads.blocks, v, comp, start, dt);
    if (!force) return std::unexpected(std::move(force.error()));
    // A mistyped index would read no displacement and report a zero peak.
    if (const std::size_t n_free = force->n_free(); privileged_free_dof >= n_free) {
      return std::unexpected(unsupported(text::format(
          "hslm_resonance_sweep_dynamic: privileged_free_dof {} is not a free DOF of the model (0..{})",
          privileged_free_dof, n_free == 0 ? 0 : n_free - 1)));
    }
    // A crossing of no length (one station, axles all at 0) has no time step to integrate with.
    if (!dt_valid) {
      return std::unexpected(unsupported(text::format(
          "hslm_resonance_sweep_dynamic: time step {} for speed {} must be finite and > 0 (axle extent {} m, path "
          "length {} m)",
          dt, v, extent, length)));
    }
    // The largest |u_k[dof]| over the samples, from 0; a NaN never replaces the running value.
    double peak = 0.0;
    const auto rows = [&](std::size_t k, std::vector<double>& row) { row = force->row(k); };
    const auto keep_peak = [&](std::size_t, const IntegrationMatrices&, std::span<const double> u,
                               std::span<const double>, std::span<const double>) {
      const double a = std::abs(u[privileged_free_dof]);
      if (a > peak) peak = a;
    };
    const auto response = time_integrate_streamed(model, dt, static_cast<std::size_t>(total) + 1, rows, {}, {},
                                                  rayleigh_a, rayleigh_b, scheme, {}, keep_peak);
    if (!response) return std::unexpected(response.error());
    out.emplace_back(v, peak);
  }
  return out;
}

}  // namespace ksn::analysis
