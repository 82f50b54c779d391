// `Model.moving_convoy_force` and `Model.hslm_resonance_sweep`: a convoy crossing a deck path
// as a dynamic force history, and the resonance sweep of such crossings over a list of speeds.
#include <cmath>
#include <string_view>
#include <utility>

#include "api/model_methods.hpp"
#include "api/scheme.hpp"
#include "api/traffic_refusals.hpp"
#include "core/error.hpp"
#include "ksn/analysis/hslm_sweep.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py::model_api {
namespace {

std::vector<std::pair<model::Id, double>> path_of(const std::vector<PathStationArg>& path) {
  std::vector<std::pair<model::Id, double>> out;
  out.reserve(path.size());
  for (const auto& [node, s] : path) out.emplace_back(node, s);
  return out;
}

/// A convoy number at fault: "{callable}: {argument}[{index}] {field} must be {rule}, got {value}".
[[noreturn]] void refuse_convoy(std::string_view callable, std::string_view argument, std::size_t index,
                                std::string_view field, std::string_view rule, double value) {
  raise_value_error(text::format("{}: {}[{}] {} must be {}, got {}", callable, argument, index, field, rule, value));
}

// In a force history an axle or a block infinitely far along the path never reaches it, as any
// far enough one; a NaN position puts the load nowhere, a history that reads as the convoy's.
// Block lengths are judged apart (`judge_blocks`).
void check_convoy_positions(std::string_view callable, const std::vector<AxleArg>& axles,
                            const std::vector<SegmentArg>& segments) {
  for (std::size_t i = 0; i < axles.size(); ++i) {
    const double offset = std::get<0>(axles[i]);
    if (std::isnan(offset)) refuse_convoy(callable, "axles", i, "offset", "a number", offset);
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const double start = std::get<0>(segments[i]);
    if (std::isnan(start)) refuse_convoy(callable, "segments", i, "start", "a number", start);
  }
}

// A sweep integrates every crossing: a non-finite number of the convoy would surface as the
// non-finite force of some free DOF, or drop its load, so each is refused by name before it runs.
void check_convoy_finite(std::string_view callable, const std::vector<AxleArg>& axles,
                         const std::vector<SegmentArg>& segments) {
  judge_blocks(callable, "segments", segments);
  for (std::size_t i = 0; i < axles.size(); ++i) {
    const auto& [offset, load] = axles[i];
    if (!std::isfinite(offset)) refuse_convoy(callable, "axles", i, "offset", "a finite number", offset);
    if (!std::isfinite(load)) refuse_convoy(callable, "axles", i, "load", "a finite number", load);
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto& [start, length, total] = segments[i];
    if (!std::isfinite(start)) refuse_convoy(callable, "segments", i, "start", "a finite number", start);
    if (!std::isfinite(length)) refuse_convoy(callable, "segments", i, "length", "a finite number", length);
    if (!std::isfinite(total)) refuse_convoy(callable, "segments", i, "total", "a finite number", total);
  }
}

}  // namespace

// A speed of 0 holds the convoy at r0 and a negative one runs it backwards; a NaN or infinite
// speed, step or start puts every axle off the path, a zero history a caller cannot tell from a
// convoy beside the deck, so those are refused by name. A block of no length carries nothing and
// would vanish from the history: it is refused by name once the history's own checks pass.
Rows moving_convoy_force(const PyModel& self, std::vector<PathStationArg> path, std::vector<AxleArg> axles,
                         std::vector<SegmentArg> segments, Finite speed, std::uint64_t comp, Finite r0, Finite dt,
                         std::uint64_t nsteps) {
  const analysis::ConvoyLoads convoy = analysis::convoy_loads(pattern_of(axles, segments));
  const auto stations = path_of(path);
  const analysis::ConvoyForceRows rows =
      take_or_raise(analysis::ConvoyForceRows::prepare(self.record, stations, convoy.axles, convoy.blocks, speed, comp,
                                                       r0, dt),
                    "moving convoy force failed: ");
  check_convoy_positions("moving_convoy_force", axles, segments);
  judge_blocks("moving_convoy_force", "segments", segments);
  return rows.history(nsteps);
}

std::vector<std::pair<double, double>> hslm_resonance_sweep(
    const PyModel& self, std::vector<PathStationArg> path, std::vector<AxleArg> axles,
    std::vector<SegmentArg> segments, std::uint64_t comp, std::uint64_t privileged_free_dof, Uncheckeds speeds,
    Omittable<RayleighArg> rayleigh, Omittable<std::string> scheme, Omittable<double> alpha,
    std::optional<Finite> r0, std::optional<std::uint64_t> nsteps_per_crossing) {
  const analysis::NewmarkScheme parsed =
      newmark_scheme("hslm_resonance_sweep", scheme.value_or("average"), alpha.value_or(0.0));
  std::optional<analysis::ScanSteps> steps;
  if (nsteps_per_crossing) {
    const std::uint64_t n = *nsteps_per_crossing;
    auto given = analysis::ScanSteps::of(n);
    if (!given) {
      raise_value_error(text::format(
          "nsteps_per_crossing = {} exceeds the limit of {} increments per moving-load scan", n,
          analysis::kMaxScanSteps));
    }
    steps = *given;
  }
  check_convoy_finite("hslm_resonance_sweep", axles, segments);
  const analysis::ConvoyPattern convoy = pattern_of(axles, segments);
  const auto [ra, rb] = rayleigh_pair(rayleigh);
  const std::optional<double> start = r0 ? std::optional<double>(*r0) : std::nullopt;
  return take_or_raise(analysis::hslm_resonance_sweep_dynamic(self.record, path_of(path), convoy, comp,
                                                              privileged_free_dof, speeds, ra, rb, parsed,
                                                              start, steps),
                       "HSLM resonance sweep failed: ");
}

}  // namespace ksn::py::model_api
