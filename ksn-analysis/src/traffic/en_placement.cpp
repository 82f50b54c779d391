// EN notional-lane LM1 placement: every position first carries the UDL-only load where it is
// adverse, the numbered lanes are placed by the best assignment of their gains over it, and
// the residual area counts once, at its most adverse position.
#include "ksn/analysis/en_placement.hpp"

#include <cmath>

#include "ksn/analysis/lane_assignment.hpp"
#include "ksn/analysis/placement.hpp"

namespace ksn::analysis {
namespace {

/// The UDL-only intensity alpha_qi x 2.5 kN/m^2 of a class (class 3 never reaches here).
double udl_only_intensity(TrafficClass c) {
  // These values repeat the alpha_qi of EurocodeAlpha::of_class times 2.5, for example 2.09 x 2.5
  // = 5.225 for C4. The two must change together, because the placement subtracts this load from
  // lanes built with those factors.
  switch (c) {
    case TrafficClass::C1: return 3.0;
    case TrafficClass::C2: return 2.5;
    case TrafficClass::C4: return 5.225;
    case TrafficClass::C5: return 3.25;
    case TrafficClass::C6: return 1.9;
    case TrafficClass::C3: break;
  }
  return 0.0;
}

// larger_of and smaller_of give NaN when both products are NaN; turning that into 0 keeps one bad
// lane from spoiling the sums over all positions.
double or_zero(double v) { return std::isnan(v) ? 0.0 : v; }

/// max(0, a w, b w) and min(0, a w, b w), NaN products giving way, NaN results 0.
double hi(const Extreme& e, double w) {
  // Both products are compared because a negative weight swaps the roles: (10, -4) with w = -1
  // gives -10 and 4, so the result is 4.
  const double m = or_zero(larger_of(e.first * w, e.second * w));
  return m > 0.0 ? m : 0.0;
}
double lo(const Extreme& e, double w) {
  const double m = or_zero(smaller_of(e.first * w, e.second * w));
  return m < 0.0 ? m : 0.0;
}

// Turns lane-to-position into position-to-lane, with lanes counted from 1 and 0 for a position
// that carries UDL only. Positions {2, 0} with n = 3 give {2, 0, 1}.
std::vector<std::size_t> numbering_of(const LaneAssignment& a, std::size_t n) {
  std::vector<std::size_t> out(n, 0);
  for (std::size_t g = 0; g < a.positions.size(); ++g) {
    if (a.positions[g]) out[*a.positions[g]] = g + 1;
  }
  return out;
}

}  // namespace

std::expected<EnLm1Loads, TrafficError> en_placement_loads(const NotionalLanes& lanes, TrafficClass c,
                                                           std::optional<std::span<const double>> weights) {
  // The count is checked before the loads are built, so a wrong count is reported ahead of a class
  // that has no factors.
  if (weights && weights->size() != lanes.n_lanes) {
    return std::unexpected(TrafficError{TrafficError::WeightCount{weights->size(), lanes.n_lanes}});
  }
  return en_notional_lane_loads(lanes, c);
}

std::expected<EnLm1Placement, TrafficError> lm1_en_placement(const InfluenceLine& line, const NotionalLanes& lanes,
                                                             TrafficClass c,
                                                             std::optional<std::span<const double>> weights,
                                                             ScanSteps steps) {
  const auto loads = en_placement_loads(lanes, c, weights);
  if (!loads) return std::unexpected(loads.error());
  const std::size_t n = lanes.n_lanes;
  const std::vector<double> w = weights ? std::vector<double>(weights->begin(), weights->end())
                                        : std::vector<double>(n, 1.0);
  const LaneLoad udl_only{{}, {}, udl_only_intensity(c) * lanes.lane_width};

  // Lanes from the fourth on have no axles and the same UDL as udl_only, so the baseline already
  // holds them and at most three need assigning.
  const std::size_t t = n < 3 ? n : 3;
  std::vector<Extreme> numbered;
  for (std::size_t g = 0; g < t; ++g) numbered.push_back(lane_load_extreme(loads->lanes[g], line, steps));
  const Extreme u = lane_load_extreme(udl_only, line, steps);
  const Extreme r = lane_load_extreme(loads->residual, line, steps);

  double res_max = 0.0;
  double res_min = 0.0;
  double base_max = 0.0;
  double base_min = 0.0;
  // The baseline adds up over the positions while the residual keeps its single worst one. With
  // u.first = 10, r.first = 4 and weights 1 and 0.5, base_max is 15 and res_max is 4, not 6.
  for (std::size_t k = 0; k < n; ++k) {
    const double rh = hi(r, w[k]);
    const double rl = lo(r, w[k]);
    if (k == 0 || rh > res_max) res_max = rh;
    if (k == 0 || rl < res_min) res_min = rl;
    base_max += hi(u, w[k]);
    base_min += lo(u, w[k]);
  }
  std::vector<std::vector<double>> gain_max(t, std::vector<double>(n));
  std::vector<std::vector<double>> gain_min(t, std::vector<double>(n));
  for (std::size_t g = 0; g < t; ++g) {
    for (std::size_t k = 0; k < n; ++k) {
      // A gain is what the numbered lane adds over the UDL already in the baseline, so that load
      // is not counted twice: 50 against 10 gives 40, and two unit positions total 20 + 40 = 60 =
      // 50 + 10.
      gain_max[g][k] = hi(numbered[g], w[k]) - hi(u, w[k]);
      gain_min[g][k] = lo(numbered[g], w[k]) - lo(u, w[k]);
    }
  }
  // Maximum and minimum are assigned separately and may number the lanes differently. A lane whose
  // gain does not improve the total stays unplaced, which leaves the UDL at that position.
  const auto best_max = best_lane_assignment(gain_max, t, n, true);
  if (!best_max) return std::unexpected(best_max.error());
  const auto best_min = best_lane_assignment(gain_min, t, n, false);
  if (!best_min) return std::unexpected(best_min.error());

  EnLm1Placement out;
  out.lane_weights = w;
  out.max_numbering = numbering_of(*best_max, n);
  out.min_numbering = numbering_of(*best_min, n);
  out.max = (base_max + res_max) + best_max->value;
  out.min = (base_min + res_min) + best_min->value;
  out.residual = {res_max, res_min};
  return out;
}

}  // namespace ksn::analysis
