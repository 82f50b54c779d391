// Lane extremes and the transverse rules of the lane modes: the cumul partition, the single
// most adverse lane, the numbered-file assignment and the convoys moved abreast.
#include "ksn/analysis/placement.hpp"

#include <cmath>
#include <stdexcept>

#include "ksn/analysis/il_kernels.hpp"
#include "ksn/analysis/lane_assignment.hpp"

namespace ksn::analysis {
namespace {

TrafficError weight_count(std::size_t entries, std::size_t lanes) {
  return TrafficError{TrafficError::WeightCount{entries, lanes}};
}

/// The caller's weights, all 1.0 for `n` lanes when absent.
std::vector<double> weights_or_unit(std::optional<std::span<const double>> weights, std::size_t n) {
  if (!weights) return std::vector<double>(n, 1.0);
  return std::vector<double>(weights->begin(), weights->end());
}

/// max(0, a, b) with NaN passed over (0 when both are NaN).
double adverse_max(double a, double b) {
  const double m = larger_of(a, b);
  return m > 0.0 ? m : 0.0;
}
// Mirrors adverse_max: a NaN or positive value fails the test and gives 0, meaning the lane is
// left unloaded.
double adverse_min(double a, double b) {
  const double m = smaller_of(a, b);
  return m < 0.0 ? m : 0.0;
}

// Each lane is loaded or left empty on its own merit, separately for each sign. Lanes (10, -4) and
// (6, -2) with weights 1 and 0.5 give a maximum of 10 + 3 = 13 and a minimum of -4 - 1 = -5.
GoverningPlacement cumul(std::vector<Extreme> per_lane, std::vector<double> weights) {
  GoverningPlacement out;
  for (std::size_t i = 0; i < per_lane.size(); ++i) {
    const double a = weights[i] * per_lane[i].first;
    const double b = weights[i] * per_lane[i].second;
    // A negative weight swaps the two extremes, so both products compete for each side. NaN fails
    // the tests below and adds nothing.
    const double hi = larger_of(a, b);
    const double lo = smaller_of(a, b);
    if (hi > 0.0) out.max += hi;
    if (lo < 0.0) out.min += lo;
  }
  out.lane_weights = std::move(weights);
  out.per_lane = std::move(per_lane);
  return out;
}

// One lane governs each sign and it need not be the same one: (10, -4) and (6, -7) give 10 and -7.
// The weights reported are 1.0 because none are applied.
GoverningPlacement longitudinal(std::vector<Extreme> per_lane) {
  GoverningPlacement out;
  for (const Extreme& e : per_lane) {
    if (e.first > out.max) out.max = e.first;
    if (e.second < out.min) out.min = e.second;
  }
  out.lane_weights.assign(per_lane.size(), 1.0);
  out.per_lane = std::move(per_lane);
  return out;
}

// Rows are load files and columns are positions: a file keeps its load wherever it goes and takes
// the weight of the position. Files with maxima 10 and 6 on weights 0.5 and 1 give 10 x 1 + 6 x
// 0.5 = 13, not 5 + 6 = 11.
std::expected<GoverningPlacement, TrafficError> numbering(std::vector<Extreme> per_lane, std::vector<double> weights) {
  const std::size_t n = per_lane.size();
  std::vector<std::vector<double>> amax(n, std::vector<double>(n));
  std::vector<std::vector<double>> amin(n, std::vector<double>(n));
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t j = 0; j < n; ++j) {
      const double a = weights[j] * per_lane[r].first;
      const double b = weights[j] * per_lane[r].second;
      amax[r][j] = adverse_max(a, b);
      amin[r][j] = adverse_min(a, b);
    }
  }
  // The two signs are searched separately, so their arrangements may differ. The search refuses
  // more than kMaxLanes positions, and that error is passed on.
  const auto hi = best_lane_assignment(amax, n, n, true);
  if (!hi) return std::unexpected(hi.error());
  const auto lo = best_lane_assignment(amin, n, n, false);
  if (!lo) return std::unexpected(lo.error());
  GoverningPlacement out;
  out.max = hi->value;
  out.min = lo->value;
  out.lane_weights = std::move(weights);
  out.per_lane = std::move(per_lane);
  return out;
}

std::vector<Extreme> lane_extremes(const InfluenceLine& line, std::span<const LaneLoad> lane_loads, ScanSteps steps) {
  std::vector<Extreme> out;
  out.reserve(lane_loads.size());
  for (const LaneLoad& l : lane_loads) out.push_back(lane_load_extreme(l, line, steps));
  return out;
}

/// The line load `u` on the zones of one sign, of area `area`. Where the line has no zone of that
/// sign every finite load gives a zero of its own sign, the lane unloaded there; an infinite one
/// gives the same zero, where the product would be the NaN of inf·0.
double udl_on(double u, double area) {
  // The area is kept in the product so that the sign of its zero survives: an infinite u gives the
  // zero a positive load would, and minus infinity the opposite one.
  if (std::isinf(u) && area == 0.0) return std::copysign(1.0, u) * area;
  return u * area;
}

// Moves all lanes as one convoy: their axles share one origin, so the peaks must occur at the same
// position. In the cumul each lane may reach its peak at its own position.
GoverningPlacement front_abreast(const InfluenceLine& line, std::span<const LaneLoad> lane_loads,
                                 std::vector<double> weights, ScanSteps steps) {
  GoverningPlacement out;
  // Reported for information and unweighted; the governing values below come from the merged
  // pattern instead.
  out.per_lane = lane_extremes(line, lane_loads, steps);
  ConvoyPattern merged;
  double s = 0.0;
  for (std::size_t i = 0; i < lane_loads.size(); ++i) {
    const double w = weights[i];
    for (const PatternAxle& a : lane_loads[i].axles) merged.axles.push_back({a.offset, a.load * w});
    for (const PatternSegment& g : lane_loads[i].segments) merged.segments.push_back({g.start, g.length, g.total * w});
    // The weighted UDLs are netted into one load before the zones are applied, so no lane is
    // dropped for being favourable. UDLs of 27 and 9 with weights 1 and 0.5 give 31.5.
    s += w * lane_loads[i].udl;
  }
  Extreme p{0.0, 0.0};
  if (!merged.axles.empty() || !merged.segments.empty()) p = il_pattern_extreme(line, merged, steps);
  const SignedAreas areas = il_signed_areas(line);
  out.max = p.first + udl_on(s, areas.first);
  out.min = p.second + udl_on(s, areas.second);
  out.lane_weights = std::move(weights);
  return out;
}

TrafficError damier(LaneMode mode) {
  if (mode == LaneMode::ConvoyDamier) {
    return TrafficError{TrafficError::LaneModeNeeds2D{
        "ConvoyDamier", "chargement en damier, GRILL/SPATIALE torsion study (legacy reference)"}};
  }
  return TrafficError{TrafficError::LaneModeNeeds2D{
      "DistributedDamier", "chargement en damier de A(l), GRILL/SPATIALE torsion (legacy reference)"}};
}

}  // namespace

// NaN gives way to the other value, and the result is NaN when both are. Callers rely on this to
// ignore a missing product, then test the sign, which NaN fails.
double larger_of(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a < b ? b : a;
}

double smaller_of(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b < a ? b : a;
}

// The first value goes with the positive zones and the second with the negative ones, which is not
// always larger and smaller. With areas 8 and -3, a UDL of 2 gives (16, -6) but -2 gives (-16, 6),
// so most callers compare both.
Extreme lane_load_extreme(const LaneLoad& lane_load, const InfluenceLine& line, ScanSteps steps) {
  const SignedAreas areas = il_signed_areas(line);
  const double u = lane_load.udl;
  // Without axles or segments the effect is load times area, and the sweep over the line is
  // skipped.
  if (lane_load.axles.empty() && lane_load.segments.empty()) return {udl_on(u, areas.first), udl_on(u, areas.second)};
  const ConvoyPattern pattern{lane_load.axles, lane_load.segments};
  const Extreme p = il_pattern_extreme(line, pattern, steps);
  return {udl_on(u, areas.first) + p.first, udl_on(u, areas.second) + p.second};
}

std::expected<GoverningPlacement, TrafficError> placement_per_lane(const InfluenceLine& line,
                                                                   const Carriageway& carriageway,
                                                                   std::span<const LaneLoad> lane_loads,
                                                                   std::optional<std::span<const double>> weights,
                                                                   ScanSteps steps) {
  return worst_placement_by_lane_mode(line, carriageway, lane_loads, LaneMode::ConvoyFileCumul, weights, steps);
}

std::expected<GoverningPlacement, TrafficError> placement_same_lane_load(const InfluenceLine& line,
                                                                         const Carriageway& carriageway,
                                                                         const LaneLoad& lane_load,
                                                                         std::optional<std::span<const double>> weights,
                                                                         ScanSteps steps) {
  // One copy per lane makes the number of loads match the carriageway, as check_lane_mode
  // requires.
  const std::vector<LaneLoad> copies(carriageway.lanes.size(), lane_load);
  return placement_per_lane(line, carriageway, copies, weights, steps);
}

// Modes that take one governing lane ignore the weights, so the checks do not look at their number
// either. A new mode counts as weighted unless it is listed here.
bool mode_reads_weights(LaneMode mode) {
  return mode != LaneMode::ConvoyLongitudinal && mode != LaneMode::DistributedLongitudinal;
}

// The order decides which error is reported: missing lanes, then the number of loads, then the
// number of weights, and last a mode that needs a 2D study. Nothing is swept until all have
// passed.
std::expected<void, TrafficError> check_lane_mode(const Carriageway& carriageway, std::size_t lane_loads,
                                                  LaneMode mode, std::optional<std::span<const double>> weights) {
  if (auto lanes = carriageway.check_has_lanes(); !lanes) return std::unexpected(lanes.error());
  const std::size_t n = carriageway.lanes.size();
  if (lane_loads != n) return std::unexpected(weight_count(lane_loads, n));
  if (!mode_reads_weights(mode)) return {};
  if (weights && weights->size() != n) return std::unexpected(weight_count(weights->size(), n));
  if (mode == LaneMode::ConvoyDamier || mode == LaneMode::DistributedDamier) return std::unexpected(damier(mode));
  return {};
}

std::expected<GoverningPlacement, TrafficError> worst_placement_by_lane_mode(
    const InfluenceLine& line, const Carriageway& carriageway, std::span<const LaneLoad> lane_loads, LaneMode mode,
    std::optional<std::span<const double>> weights, ScanSteps steps) {
  if (auto checked = check_lane_mode(carriageway, lane_loads.size(), mode, weights); !checked) {
    return std::unexpected(checked.error());
  }
  if (!mode_reads_weights(mode)) return longitudinal(lane_extremes(line, lane_loads, steps));
  std::vector<double> w = weights_or_unit(weights, lane_loads.size());
  // This mode must branch off here, while the lane loads are still at hand: extremes no longer
  // tell where each axle stood, and place_extremes throws for it.
  if (mode == LaneMode::ConvoyFrontAbreast) return front_abreast(line, lane_loads, std::move(w), steps);
  return place_extremes(lane_extremes(line, lane_loads, steps), mode, std::move(w));
}

std::expected<GoverningPlacement, TrafficError> place_extremes(std::vector<Extreme> per_lane, LaneMode mode,
                                                               std::vector<double> weights) {
  // Returns before the size check, so any number of weights is accepted for these modes.
  if (mode == LaneMode::ConvoyLongitudinal || mode == LaneMode::DistributedLongitudinal) {
    return longitudinal(std::move(per_lane));
  }
  if (weights.size() != per_lane.size()) return std::unexpected(weight_count(weights.size(), per_lane.size()));
  switch (mode) {
    case LaneMode::ConvoyLongitudinal:
    case LaneMode::DistributedLongitudinal:
    // Both cumul modes use the same partition; they differ in the loads the caller supplies, not
    // in the transverse rule.
    case LaneMode::ConvoyFileCumul:
    case LaneMode::DistributedVoieCumul:
      return cumul(std::move(per_lane), std::move(weights));
    case LaneMode::ConvoyFileNumbering:
      return numbering(std::move(per_lane), std::move(weights));
    case LaneMode::ConvoyDamier:
    case LaneMode::DistributedDamier:
      return std::unexpected(damier(mode));
    case LaneMode::ConvoyFrontAbreast:
      break;
  }
  // Reaching this is a programming error in the caller, not bad input, hence an exception instead
  // of a TrafficError.
  throw std::logic_error("the front-abreast mode moves the lane loads themselves, not their extremes");
}

}  // namespace ksn::analysis
