// LM3 special-vehicle sweeps and the carriageway placement with the frequent LM1.
#include "ksn/analysis/lm3.hpp"

#include "ksn/analysis/il_kernels.hpp"
#include "ksn/analysis/placement.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis {
namespace {

/// [lo, hi] of a pattern about its origin: folds from 0 skipping NaN.
std::pair<double, double> footprint(std::span<const PatternAxle> axles, std::span<const PatternSegment> segments) {
  // Starting from 0 keeps the origin inside the footprint even when no axle stands there: axles at
  // 2 and 5 give [0, 5].
  double lo = 0.0;
  double hi = 0.0;
  const auto reach = [&](double behind, double ahead) {
    if (behind < lo) lo = behind;
    if (ahead > hi) hi = ahead;
  };
  for (const PatternAxle& a : axles) reach(a.offset, a.offset);
  for (const PatternSegment& s : segments) reach(s.start, s.start + s.length);
  return {lo, hi};
}

TrafficError lm3_not_held() {
  return TrafficError{TrafficError::LoadSystemNotHeld{
      "EN 1991-2 LM3",
      "at least one designated VS lane (vs_lanes is empty); the special vehicle must run on a named carriageway "
      "lane"}};
}

}  // namespace

// Axle loads and segment totals are multiplied by kTonneToKn; offsets and lengths stay as they
// are. Apply it once, since a pattern does not record whether it has been converted.
ConvoyPattern special_vehicle_load_pattern(SpecialVehicle vehicle) {
  ConvoyPattern p = special_vehicle_geometry(vehicle);
  for (PatternAxle& a : p.axles) a.load = a.load * kTonneToKn;
  for (PatternSegment& s : p.segments) s.total = s.total * kTonneToKn;
  return p;
}

// Sweeps the vehicle over the line and adds, at each position, the accompanying UDL on the adverse
// zones outside the cleared stretch. The vehicle effect enters both sides, so maximum and minimum
// may come from different positions.
Extreme vehicle_lane_extreme(const InfluenceLine& line, const ConvoyPattern& vehicle, double clearance,
                             double acc_udl, ScanSteps steps) {
  if (line.x.empty() || (vehicle.axles.empty() && vehicle.segments.empty())) return {0.0, 0.0};
  const auto [lo, hi] = footprint(vehicle.axles, vehicle.segments);
  // The sweep runs from the foremost point at the start of the line to the rearmost point at its
  // end. For a line from 0 to 30 and a footprint [0, 5], the origin goes from -5 to 30.
  const double start = line.x.front() - hi;
  const double span = (line.x.back() - lo) - start;
  const double half = clearance * 0.5;
  RunningExtremes hi_side;
  RunningExtremes lo_side;
  for (std::size_t k = 0; k < steps.positions(); ++k) {
    poll_interrupt();
    const double m = start + span / static_cast<double>(steps.increments()) * static_cast<double>(k);
    double e = 0.0;
    for (const PatternAxle& a : vehicle.axles) e += a.load * il_ordinate_at(line, m + a.offset);
    for (const PatternSegment& s : vehicle.segments) {
      // A segment spreads its total over its length, so its effect is the total times the mean
      // ordinate. A segment without positive length adds nothing.
      if (s.length > 0.0) e += s.total * il_block_mean(line, m + s.start, s.length);
    }
    // Half the clearance is kept free beyond each end of the footprint, not of the origin. With
    // [0, 5], clearance 50 and m = 10, the UDL is left out from -15 to 40.
    const SignedAreas outside = il_signed_areas_outside(line, m + lo - half, m + hi + half);
    hi_side.add(e + acc_udl * outside.first);
    lo_side.add(e + acc_udl * outside.second);
  }
  return {hi_side.max, lo_side.min};
}

// The same sweep for axles alone, split into chunks run on the pool. It gives {0, 0} when there
// are no axles, even if q_freq is not zero.
Extreme il_lm3_with_lm1_extreme(const InfluenceLine& line, std::span<const PatternAxle> axles, double clearance,
                                double q_freq, ScanSteps steps) {
  if (axles.empty() || line.x.empty()) return {0.0, 0.0};
  const auto [lo, hi] = footprint(axles, {});
  const double start = line.x.front() - hi;
  // The step is fixed once and the position formed as k x step + start, a different order of
  // operations from vehicle_lane_extreme, so the two sweeps may differ in the last digits.
  const double step = ((line.x.back() - lo) - start) / static_cast<double>(steps.increments());
  const double half = clearance * 0.5;
  // Built once before the parallel part and shared by all chunks, so it must outlive par_map and
  // stay unchanged while they run.
  const IlPrimitive primitive(line);
  const std::size_t n = steps.positions();
  // Rounds up so that a partial last chunk is kept: 250 positions in chunks of 100 give (250 + 99)
  // / 100 = 3, the last covering 200 to 249.
  const std::size_t chunks = (n + kLm3Chunk - 1) / kLm3Chunk;
  // Each chunk folds its positions in order; the chunks are folded in order after.
  const auto partial = pool::par_map(chunks, 1, [&](std::size_t c) {
    poll_interrupt();
    std::pair<RunningExtremes, RunningExtremes> out;
    const std::size_t end = std::min(n, (c + 1) * kLm3Chunk);
    for (std::size_t k = c * kLm3Chunk; k < end; ++k) {
      const double m = static_cast<double>(k) * step + start;
      double e = 0.0;
      for (const PatternAxle& a : axles) e += a.load * il_ordinate_at(line, a.offset + m);
      const SignedAreas outside = primitive.areas_outside(m + lo - half, m + hi + half);
      out.first.add(e + q_freq * outside.first);
      out.second.add(e + q_freq * outside.second);
    }
    return out;
  });
  RunningExtremes hi_side;
  RunningExtremes lo_side;
  // Merging by chunk index rather than by completion keeps the result independent of how the pool
  // schedules the work.
  for (const auto& [h, l] : partial) {
    hi_side.merge(h);
    lo_side.merge(l);
  }
  return {hi_side.max, lo_side.min};
}

// One effective load is enough to accept the vehicle. A segment must also have positive length,
// matching the sweep, which ignores the others; without this check such a vehicle would give a
// plain zero effect.
std::expected<void, TrafficError> check_special_vehicle(const ConvoyPattern& vehicle) {
  for (const PatternAxle& a : vehicle.axles) {
    if (a.load != 0.0) return {};
  }
  for (const PatternSegment& g : vehicle.segments) {
    if (g.length > 0.0 && g.total != 0.0) return {};
  }
  return std::unexpected(TrafficError{TrafficError::EmptySpecialVehicle{}});
}

// Validates the designation and builds the frequent loads without needing the influence line, so
// one result can serve several calls of lm3_place.
std::expected<Lm3Lanes, TrafficError> lm3_lanes(const Carriageway& carriageway, std::span<const std::size_t> vs_lanes,
                                                TrafficClass c, std::optional<std::span<const double>> weights) {
  if (auto lanes = carriageway.check_has_lanes(); !lanes) return std::unexpected(lanes.error());
  const std::size_t n = carriageway.lanes.size();
  if (vs_lanes.empty()) return std::unexpected(lm3_not_held());
  // Indices count from 0, so with three lanes index 3 is refused and reported as 4 lanes. This
  // runs before the check for a single lane, and a repeated index such as {0, 0} still counts as
  // two.
  for (std::size_t i : vs_lanes) {
    if (i >= n) {
      return std::unexpected(
          TrafficError{TrafficError::LaneCountContradiction{i + 1, carriageway.chargeable_width, n}});
    }
  }
  if (vs_lanes.size() > 1) return std::unexpected(TrafficError{TrafficError::Lm3Lanes{vs_lanes.size()}});
  if (weights && weights->size() != n) return std::unexpected(TrafficError{TrafficError::WeightCount{weights->size(), n}});
  std::vector<double> widths;
  for (const Lane& l : carriageway.lanes) widths.push_back(l.width);
  auto loads = lm1_lane_loads_for_class(c, widths, carriageway.chargeable_width);
  if (!loads) return std::unexpected(loads.error());
  // Turns the characteristic loads into frequent ones. For C1 and a first lane 3 wide, the UDL
  // goes from 27 to 10.8 and each axle from 300 to 225.
  for (LaneLoad& l : *loads) {
    l.udl = l.udl * 0.4;
    for (PatternAxle& a : l.axles) a.load = a.load * 0.75;
  }
  std::vector<double> w = weights ? std::vector<double>(weights->begin(), weights->end()) : std::vector<double>(n, 1.0);
  return Lm3Lanes{vs_lanes.front(), std::move(w), std::move(*loads)};
}

// Expects lanes as lm3_lanes builds them: designated is used as an index into frequent without a
// check here, while the number of weights is checked later by place_extremes.
std::expected<Lm3Placement, TrafficError> lm3_place(const InfluenceLine& line, const Lm3Lanes& lanes,
                                                    const ConvoyPattern& vehicle, double clearance, ScanSteps steps) {
  if (auto loaded = check_special_vehicle(vehicle); !loaded) return std::unexpected(loaded.error());
  const std::size_t v = lanes.designated;
  const double own = lanes.frequent[v].udl;
  // The designated lane keeps its UDL around the vehicle, but its axles are not used. A negative
  // or NaN UDL becomes 0.
  const double acc_udl = own > 0.0 ? own : 0.0;
  const Extreme vehicle_term = vehicle_lane_extreme(line, vehicle, clearance, acc_udl, steps);
  std::vector<Extreme> per_lane;
  per_lane.reserve(lanes.frequent.size());
  for (std::size_t i = 0; i < lanes.frequent.size(); ++i) {
    // The vehicle term takes the slot of its own lane, so that lane's weight applies to it in the
    // cumul. The copy returned in the placement stays unweighted.
    per_lane.push_back(i == v ? vehicle_term : lane_load_extreme(lanes.frequent[i], line, steps));
  }
  auto cumul = place_extremes(std::move(per_lane), LaneMode::ConvoyFileCumul, lanes.weights);
  if (!cumul) return std::unexpected(cumul.error());
  return Lm3Placement{std::move(cumul->per_lane), std::move(cumul->lane_weights), cumul->max, cumul->min,
                      vehicle_term};
}

std::expected<Lm3Placement, TrafficError> lm3_placement(const InfluenceLine& line, const Carriageway& carriageway,
                                                        const ConvoyPattern& vehicle,
                                                        std::span<const std::size_t> vs_lanes, TrafficClass c,
                                                        double clearance,
                                                        std::optional<std::span<const double>> weights,
                                                        ScanSteps steps) {
  const auto lanes = lm3_lanes(carriageway, vs_lanes, c, weights);
  if (!lanes) return std::unexpected(lanes.error());
  return lm3_place(line, *lanes, vehicle, clearance, steps);
}

}  // namespace ksn::analysis
