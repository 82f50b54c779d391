// Bodies of the `InfluenceLine` traffic methods defined outside influence_line.cpp, gathered
// into the class's member table there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/influence_line.hpp"
#include "api/road_traffic.hpp"
#include "core/extract.hpp"

namespace ksn::py::influence_api {

// Road placements (influence_placement.cpp).
std::pair<double, double> lm2_class(const PyInfluenceLine& self, std::uint8_t number, Omittable<bool> one_wheel);
// The Python argument is called class, a reserved word in C++, so it arrives here as number. The
// weights count the notional lanes derived from the width, not lanes of a carriageway object.
PyEnLm1Placement lm1_en_worst_placement(const PyInfluenceLine& self, Unchecked roulable_width, std::uint8_t number,
                                        WeightsArg weights, Omittable<std::uint64_t> steps);
// Puts the same lane load on each lane. For loads that differ between lanes use
// worst_placement_per_lane. An empty lane_mode means the independent cumul here.
PyGoverningPlacement worst_placement(const PyInfluenceLine& self, const PyCarriageway& carriageway,
                                     Omittable<double> udl, Omittable<std::vector<AxleArg>> axles,
                                     Omittable<std::vector<SegmentArg>> segments,
                                     WeightsArg weights, Omittable<std::uint64_t> steps,
                                     std::optional<std::string> lane_mode, std::optional<std::string> degressivity);
// An empty lane_mode has another meaning than in worst_placement: here it starts the search over
// lane numberings, and the cumul has to be asked for by name.
PyGoverningPlacement lm1_worst_placement(const PyInfluenceLine& self, const PyCarriageway& carriageway,
                                         std::uint8_t number, WeightsArg weights,
                                         Omittable<std::uint64_t> steps, std::optional<std::string> lane_mode,
                                         std::optional<std::string> degressivity);
// Takes no step count, since a uniform load has no position to slide. A 3 m lane carries 5 x 3 =
// 15 kN/m.
PyGoverningPlacement lm4_worst_placement(const PyInfluenceLine& self, const PyCarriageway& carriageway,
                                         WeightsArg weights);
// Each entry pairs a line load with its axles and belongs to one carriageway lane. No lane_mode is
// offered, because the entries already fix which lane carries what.
PyGoverningPlacement worst_placement_per_lane(const PyInfluenceLine& self, const PyCarriageway& carriageway,
                                              std::vector<LaneLoadArg> lane_loads,
                                              WeightsArg weights,
                                              Omittable<std::uint64_t> steps);

// LM3 on one line (influence_lm3.cpp).
std::pair<double, double> lm3(const PyInfluenceLine& self, std::vector<AxleArg> vehicle_axles,
                              Omittable<std::uint64_t> steps);
// With outer axles at 10 m and 16 m, a clearance of 4 widens the footprint by 2 on each side, so
// the line load acts outside 8 m to 18 m.
std::pair<double, double> lm3_with_lm1(const PyInfluenceLine& self, std::vector<AxleArg> vehicle_axles,
                                       double clearance, double lm1_q_freq, Omittable<std::uint64_t> steps);
// Unlike lm3_with_lm1 it accepts blocks as well as axles, and its documented default is 2000
// steps, not 1000.
std::pair<double, double> lm3_vehicle_lane_extreme(const PyInfluenceLine& self, std::vector<AxleArg> axles_kn,
                                                   std::vector<SegmentArg> segments_kn, double clearance,
                                                   double acc_udl, Omittable<std::uint64_t> steps);

// Rail (influence_rail.cpp).
std::pair<double, double> lm71(const PyInfluenceLine& self, Unchecked alpha, Omittable<std::uint64_t> steps);
// One factor multiplies both extremes: 1.2 turns (100, -40) into (120, -48).
std::pair<double, double> lm71_dynamic(const PyInfluenceLine& self, Unchecked alpha, Unchecked l_phi,
                                       Omittable<std::uint64_t> steps, Omittable<std::string> maintenance);
// The checks of the dynamic factor come before the segment check, so a call that fails both
// reports the factor first.
std::pair<double, double> pattern_extreme_dynamic(const PyInfluenceLine& self, std::vector<AxleArg> axles,
                                                  std::vector<SegmentArg> segments, Unchecked l_phi,
                                                  Omittable<std::uint64_t> steps, Omittable<std::string> maintenance);

}  // namespace ksn::py::influence_api
