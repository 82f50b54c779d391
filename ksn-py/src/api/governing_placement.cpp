// The Python `GoverningPlacement` class: the governing placement of one road load system on
// a carriageway. Read-only.
#include <utility>

#include "api/road_traffic.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

// The getters only read the finished record; no placement is searched for here.
double gp_max(const PyGoverningPlacement& self) { return self.record.max; }
double gp_min(const PyGoverningPlacement& self) { return self.record.min; }
// The maximum comes first, as in the pairs of per_lane, so a script can unpack both the same way.
std::pair<double, double> gp_extremes(const PyGoverningPlacement& self) { return {self.record.max, self.record.min}; }
std::vector<double> gp_lane_weights(const PyGoverningPlacement& self) { return self.record.lane_weights; }
// The pairs are unweighted: a lane with (10, −4) and a weight of 0.5 counts for 5 and −2. Each
// read copies the whole vector.
std::vector<std::pair<double, double>> gp_per_lane(const PyGoverningPlacement& self) { return self.record.per_lane; }

// lane_weights and per_lane are properties although they return vectors, so a loop should keep the
// result in a variable.
constexpr Member governing_placement_members[] = {
    property<"GoverningPlacement.max", gp_max>("Governing maximum effect of the whole carriageway placement."),
    property<"GoverningPlacement.min", gp_min>("Governing minimum effect."),
    method<"GoverningPlacement.extremes()", gp_extremes>("`(max, min)` together."),
    property<"GoverningPlacement.lane_weights", gp_lane_weights>(
        "Per-lane transverse weight actually used (caller-supplied or unit)."),
    property<"GoverningPlacement.per_lane", gp_per_lane>(
        "Per-lane `(max, min)` longitudinal contribution before the transverse weight."),
};

}  // namespace

}  // namespace ksn::py

// No constructor is listed, as an instance is the outcome of a placement search.
KSN_PY_CLASS(GoverningPlacement) = ksn::py::class_def<ksn::py::PyGoverningPlacement>({
    .name = "GoverningPlacement",
    .doc = "The governing traffic placement (`kestrane.GoverningPlacement`) returned by\n"
           "`InfluenceLine.worst_placement(...)`.",
    .members = ksn::py::governing_placement_members,
});
