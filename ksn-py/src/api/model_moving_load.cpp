// `Model.moving_convoy_force` and `Model.hslm_resonance_sweep`: a convoy crossing a deck path
// as a dynamic force history, and the resonance sweep of such crossings over a list of speeds.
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
  // The sweep checks its speeds and path per speed, as it runs; a block of no length would vanish
  // from every crossing, so it is refused before the first.
  judge_blocks("hslm_resonance_sweep", "segments", segments);
  const analysis::ConvoyPattern convoy = pattern_of(axles, segments);
  const auto [ra, rb] = rayleigh_pair(rayleigh);
  const std::optional<double> start = r0 ? std::optional<double>(*r0) : std::nullopt;
  return take_or_raise(analysis::hslm_resonance_sweep_dynamic(self.record, path_of(path), convoy, comp,
                                                              privileged_free_dof, speeds, ra, rb, parsed,
                                                              start, steps),
                       "HSLM resonance sweep failed: ");
}

}  // namespace ksn::py::model_api
