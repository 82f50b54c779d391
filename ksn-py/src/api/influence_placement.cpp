// `InfluenceLine` road placements: LM2 by class, the EN notional-lane LM1 placement, and the
// governing placements of a lane load, of LM1, of LM4 and of per-lane loads on a carriageway.
#include <span>
#include <string>
#include <string_view>

#include "api/influence_line_methods.hpp"
#include "api/keywords.hpp"
#include "api/traffic_refusals.hpp"

namespace ksn::py::influence_api {

namespace {

// Views the caller's list without copying it and keeps an omitted list (nullopt) apart from an
// empty one. The span points into the vector, so that vector must outlive the engine call the span
// is handed to.
std::optional<std::span<const double>> span_of(const std::optional<std::vector<double>>& weights) {
  if (!weights) return std::nullopt;
  return std::span<const double>(*weights);
}

/// The lane mode of a placement (the named one, else `fallback`) once the placement's own checks
/// have passed; then the caller's weights are judged where the mode reads them.
analysis::LaneMode checked_mode(std::string_view callable, const PyCarriageway& carriageway, std::size_t loads,
                                const std::optional<std::vector<double>>& resolved,
                                const std::optional<std::vector<double>>& given,
                                const std::optional<std::string>& lane_mode, analysis::LaneMode fallback) {
  // A named mode wins over the method's default. Without a name, `lm1_worst_placement` falls back
  // to ConvoyFileNumbering and the other callers to ConvoyFileCumul.
  const analysis::LaneMode mode = lane_mode ? parse_lane_mode(*lane_mode) : fallback;
  // Two weight lists are in play. The engine's check sees the resolved one, the list the placement
  // will really use, which may come from a degressivity keyword. The next line judges the list the
  // caller typed, so that a refusal speaks of the caller's own input. Swapping the two would check
  // one list and place with another.
  value_or_raise(analysis::check_lane_mode(carriageway.record, loads, mode, span_of(resolved)));
  if (analysis::mode_reads_weights(mode)) judge_weights(callable, given);
  return mode;
}

// Last step shared by the carriageway placements. It checks nothing itself: the mode and weights
// must already have passed `checked_mode`, and `loads` must be in the carriageway's lane order. An
// engine refusal leaves through `value_or_raise`.
PyGoverningPlacement place(const PyInfluenceLine& self, const PyCarriageway& carriageway,
                           const std::vector<analysis::LaneLoad>& loads, const std::optional<std::vector<double>>& weights,
                           analysis::ScanSteps steps, analysis::LaneMode mode) {
  return PyGoverningPlacement{value_or_raise(analysis::worst_placement_by_lane_mode(
      self.record, carriageway.record, loads, mode, span_of(weights), steps))};
}

}  // namespace

// The class number picks the alpha factors, of which only `beta_q` is used here. The load is then
// a single point force, so no step count is needed, unlike the vehicle scans.
std::pair<double, double> lm2_class(const PyInfluenceLine& self, std::uint8_t number, Omittable<bool> one_wheel) {
  const analysis::TrafficClass c = traffic_class_arg(number);
  const auto alphas = value_or_raise(analysis::EurocodeAlpha::of_class(c));
  // One wheel carries half of the axle. With a `beta_q` of 0.8 the load is 0.8 * 400 = 320 for the
  // axle and 0.8 * 200 = 160 for the wheel.
  const double p = alphas.beta_q * (one_wheel.value_or(false) ? 200.0 : 400.0);
  return analysis::point_load_extreme(self.record, p);
}

// Works from a roadway width instead of a `PyCarriageway`, so it takes no lane mode and goes
// through neither `checked_mode` nor `place`. Its checks run in a fixed order: steps, class,
// width, weights against the lanes, then the weight values.
PyEnLm1Placement lm1_en_worst_placement(const PyInfluenceLine& self, Unchecked roulable_width, std::uint8_t number,
                                        WeightsArg weights, Omittable<std::uint64_t> steps) {
  const analysis::ScanSteps s = scan_steps(steps.value_or(1000));
  const analysis::TrafficClass c = traffic_class_arg(number);
  const auto lanes = value_or_raise(analysis::NotionalLanes::create(roulable_width));
  // The result is dropped: the call is made for its refusals alone, so that they come before the
  // judgement of the single weight values below.
  value_or_raise(analysis::en_placement_loads(lanes, c, span_of(weights)));
  judge_weights("lm1_en_worst_placement", weights);
  // The notional lanes are dealt to the files by their weighted effects: an infinite weight ties
  // every lane to inf and deals them out of order, a placement that reads as a real one.
  if (weights) require_each<domain::BelowInfinity>("lm1_en_worst_placement", "weights", *weights);
  return PyEnLm1Placement{value_or_raise(analysis::lm1_en_placement(self.record, lanes, c, span_of(weights), s))};
}

// Puts one and the same load on every lane. Each part of the load may be left out; with none
// given, the lanes carry no axles, no segments and a uniform load of 0.
PyGoverningPlacement worst_placement(const PyInfluenceLine& self, const PyCarriageway& carriageway,
                                     Omittable<double> udl, Omittable<std::vector<AxleArg>> axles,
                                     Omittable<std::vector<SegmentArg>> segments,
                                     WeightsArg weights, Omittable<std::uint64_t> steps,
                                     std::optional<std::string> lane_mode, std::optional<std::string> degressivity) {
  const analysis::ScanSteps s = scan_steps(steps.value_or(1000));
  // Kept under its own name because it is read twice: here to build the pattern, and further down
  // by `judge_blocks`, which must see the segments as the caller gave them.
  const std::vector<SegmentArg> blocks = segments.value_or(std::vector<SegmentArg>{});
  analysis::ConvoyPattern pattern = pattern_of(axles.value_or(std::vector<AxleArg>{}), blocks);
  const analysis::LaneLoad load{std::move(pattern.axles), std::move(pattern.segments), udl.value_or(0.0)};
  const std::size_t n = carriageway.record.lanes.size();
  // Stops a carriageway without lanes before weights are resolved for `n` lanes, since a list for
  // zero lanes would mean nothing.
  value_or_raise(carriageway.record.check_has_lanes());
  // No traffic class is passed, as this load belongs to none. `lm1_worst_placement` hands over its
  // class at the same place.
  const auto resolved = resolve_transverse_weights(weights, degressivity, n, carriageway.record.bridge_class,
                                                   std::nullopt, false);
  const analysis::LaneMode mode = checked_mode("worst_placement", carriageway, n, resolved, weights, lane_mode,
                                               analysis::LaneMode::ConvoyFileCumul);
  // Only NaN is refused for the uniform load, and only after the mode and weight checks. Moving
  // this line up would change which refusal a caller with several bad arguments gets.
  require<domain::NotNaN>("worst_placement", "udl", load.udl);
  judge_blocks("worst_placement", "segments", blocks);
  // Repeats the load `n` times. On three lanes the engine gets three equal entries, and
  // differences between lanes come from the weights and the mode.
  return place(self, carriageway, std::vector<analysis::LaneLoad>(n, load), resolved, s, mode);
}

// Unlike `worst_placement`, the lanes carry different loads, derived from the class and the lane
// widths, so it matters which lane gets which number. The default mode is chosen for that.
PyGoverningPlacement lm1_worst_placement(const PyInfluenceLine& self, const PyCarriageway& carriageway,
                                         std::uint8_t number, WeightsArg weights,
                                         Omittable<std::uint64_t> steps, std::optional<std::string> lane_mode,
                                         std::optional<std::string> degressivity) {
  const analysis::ScanSteps s = scan_steps(steps.value_or(1000));
  const analysis::TrafficClass c = traffic_class_arg(number);
  std::vector<double> widths;
  for (const analysis::Lane& l : carriageway.record.lanes) widths.push_back(l.width);
  // The widths are in lane order. The loads are built before the check for lanes, so a refusal
  // from this call is the one reported first.
  const auto loads = value_or_raise(analysis::lm1_lane_loads_for_class(c, widths, carriageway.record.chargeable_width));
  value_or_raise(carriageway.record.check_has_lanes());
  const auto resolved = resolve_transverse_weights(weights, degressivity, widths.size(),
                                                   carriageway.record.bridge_class, c, true);
  // The lane numbers go where they are most adverse: the deck drawn from its other side must
  // not lose the heavy lanes to its light edge.
  const analysis::LaneMode mode = checked_mode("lm1_worst_placement", carriageway, loads.size(), resolved, weights,
                                               lane_mode, analysis::LaneMode::ConvoyFileNumbering);
  return place(self, carriageway, loads, resolved, s, mode);
}

// Has no step, mode or degressivity keyword. The caller's weights are therefore also the resolved
// ones, and the same list is passed for both to `checked_mode`.
PyGoverningPlacement lm4_worst_placement(const PyInfluenceLine& self, const PyCarriageway& carriageway,
                                         WeightsArg weights) {
  std::vector<analysis::LaneLoad> loads;
  // Uniform load per unit length, from 5 per unit area times the lane's own width: a lane 3.5 wide
  // carries 17.5. There are no axles and no segments.
  for (const analysis::Lane& l : carriageway.record.lanes) loads.push_back({{}, {}, 5.0 * l.width});
  const analysis::LaneMode mode = checked_mode("lm4_worst_placement", carriageway, loads.size(), weights, weights,
                                               std::nullopt, analysis::LaneMode::ConvoyFileCumul);
  // One step is enough: the loads have only a uniform part, so no vehicle has to be moved along
  // the line.
  return place(self, carriageway, loads, weights, scan_steps(1), mode);
}

// The caller gives each lane its own uniform load and axles, in lane order. The number of entries
// goes to the engine's mode check together with the carriageway.
PyGoverningPlacement worst_placement_per_lane(const PyInfluenceLine& self, const PyCarriageway& carriageway,
                                              std::vector<LaneLoadArg> lane_loads,
                                              WeightsArg weights,
                                              Omittable<std::uint64_t> steps) {
  const analysis::ScanSteps s = scan_steps(steps.value_or(1000));
  std::vector<analysis::LaneLoad> loads;
  loads.reserve(lane_loads.size());
  // The pattern is built with no segments and only its axles are kept, so an entry has no way to
  // carry segment loads.
  for (const auto& [udl, axles] : lane_loads) loads.push_back({pattern_of(axles, {}).axles, {}, udl});
  const analysis::LaneMode mode = checked_mode("worst_placement_per_lane", carriageway, loads.size(), weights, weights,
                                               std::nullopt, analysis::LaneMode::ConvoyFileCumul);
  // Done per entry so that the refusal can point at it: a NaN in the third entry is reported with
  // "[2] udl", counting from 0.
  for (std::size_t i = 0; i < loads.size(); ++i) {
    require<domain::NotNaN>("worst_placement_per_lane", "lane_loads", loads[i].udl, "[" + std::to_string(i) + "] udl");
  }
  return place(self, carriageway, loads, weights, s, mode);
}

}  // namespace ksn::py::influence_api
