// The Python `EnLm1Placement` class: the governing LM1 arrangement on the EN notional lanes.
// Read-only.
#include <utility>

#include "api/road_traffic.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

double ep_max(const PyEnLm1Placement& self) { return self.record.max; }
double ep_min(const PyEnLm1Placement& self) { return self.record.min; }
std::pair<double, double> ep_extremes(const PyEnLm1Placement& self) { return {self.record.max, self.record.min}; }
std::pair<double, double> ep_residual(const PyEnLm1Placement& self) { return self.record.residual; }
std::vector<double> ep_lane_weights(const PyEnLm1Placement& self) { return self.record.lane_weights; }

std::vector<std::uint64_t> numbers(const std::vector<std::size_t>& v) { return {v.begin(), v.end()}; }
std::vector<std::uint64_t> ep_max_numbering(const PyEnLm1Placement& self) {
  return numbers(self.record.max_numbering);
}
std::vector<std::uint64_t> ep_min_numbering(const PyEnLm1Placement& self) {
  return numbers(self.record.min_numbering);
}

constexpr Member en_lm1_placement_members[] = {
    property<"EnLm1Placement.max", ep_max>(
        "Governing maximum carriageway effect, in kN times the unit of the line's ordinates (kN·m for a moment\n"
        "line)."),
    property<"EnLm1Placement.min", ep_min>(
        "Governing minimum carriageway effect, in kN times the unit of the line's ordinates."),
    method<"EnLm1Placement.extremes()", ep_extremes>("`(max, min)` together."),
    property<"EnLm1Placement.residual", ep_residual>(
        "`(max, min)` contribution of the residual area, included in the extremes."),
    property<"EnLm1Placement.lane_weights", ep_lane_weights>(
        "Per-notional-lane transverse weight actually used (caller-supplied or unit)."),
    property<"EnLm1Placement.max_numbering", ep_max_numbering>(
        "At each notional position the lane number 1, 2 or 3 placed there for the maximum, or 0."),
    property<"EnLm1Placement.min_numbering", ep_min_numbering>("The same for the minimum."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(EnLm1Placement) = ksn::py::class_def<ksn::py::PyEnLm1Placement>({
    .name = "EnLm1Placement",
    .doc = "The governing EN 1991-2 LM1 placement on the notional-lane model (`kestrane.EnLm1Placement`), from\n"
           "`InfluenceLine.lm1_en_worst_placement`.",
    .members = ksn::py::en_lm1_placement_members,
});
