// The Python `EnLm1Loads` class: the LM1 loads of the EN notional lanes and of the residual
// area. Read-only.
#include "api/road_traffic.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

std::vector<LaneLoadTuple> en_lanes(const PyEnLm1Loads& self) { return lane_load_tuples(self.record.lanes); }
LaneLoadTuple en_residual(const PyEnLm1Loads& self) { return lane_load_tuple(self.record.residual); }

constexpr Member en_lm1_loads_members[] = {
    property<"EnLm1Loads.lanes", en_lanes>(
        "Per notional lane `(udl, axles)`, lane 1 (the heaviest) first: lanes are numbered by load, not position.\n\n"
        "`udl` is the lane's line load per metre along the deck (kN/m: αq·qk in kN/m² times the lane width);\n"
        "`axles` are `(offset, load)` pairs in m and kN per axle (two wheels)."),
    property<"EnLm1Loads.residual", en_residual>(
        "`(udl, [])` of the residual area (udl 0.0 for an exact multiple), in kN/m along the deck."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(EnLm1Loads) = ksn::py::class_def<ksn::py::PyEnLm1Loads>({
    .name = "EnLm1Loads",
    .doc = "EN 1991-2 LM1 loads on the notional-lane model (`kestrane.EnLm1Loads`): one `(udl, axles)` per notional\n"
           "lane plus the residual area. Made by `en_lm1_loads`.",
    .members = ksn::py::en_lm1_loads_members,
});
