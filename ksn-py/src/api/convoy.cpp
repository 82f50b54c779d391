// The Python `Convoy` class: vehicles placed at longitudinal offsets, lowered to the flat
// (axles, segments) pattern of the influence-line placements.
#include "api/influence_line.hpp"
#include "api/road_traffic.hpp"
#include "api/special_traffic.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

// Starts without vehicles. `to_pattern` refuses a convoy in this state, so `add` has to come
// first.
PyConvoy new_convoy() { return PyConvoy{}; }

// The spacing of 0.0 has no effect, since the one copy sits at 0 · spacing.
PyConvoy single(const PyVehicle& vehicle) { return PyConvoy{analysis::convoy_repeated(vehicle.record, 0.0, 1)}; }

// The first copy is at offset 0: a spacing of 20 and a count of 3 give 0, 20 and 40.
PyConvoy repeated(const PyVehicle& vehicle, double spacing, std::uint64_t count) {
  return PyConvoy{analysis::convoy_repeated(vehicle.record, spacing, count)};
}

// Changes the convoy in place. The offset is measured from the convoy's own zero, not from the
// previous vehicle, and the entries are not sorted by it.
void add(PyConvoy& self, double offset, const PyVehicle& vehicle) { self.entries.emplace_back(offset, vehicle.record); }

// Works from the entries as they are at the time of the call, so a later `add` needs a new
// pattern. A refusal by the lowering is raised to the caller.
PatternTuple to_pattern(const PyConvoy& self) {
  return pattern_tuple(value_or_raise(analysis::convoy_to_pattern(self.entries)));
}

constexpr Member convoy_members[] = {
    static_method<"Convoy.single(vehicle)", single>("A convoy of one copy of `vehicle` at offset 0.0."),
    static_method<"Convoy.repeated(vehicle, spacing, count)", repeated>(
        "`count` copies of `vehicle` at `i · spacing` (the Fascicule 61 file \"repeats\" form)."),
    method<"Convoy.add(offset, vehicle)", add>("Append a copy of `vehicle` at `offset` (m), after the others."),
    method<"Convoy.to_pattern()", to_pattern>(
        "The flat pattern `(axles, segments)`: one point per axle with wheels at vehicle offset + axle offset, in\n"
        "convoy and axle order; `segments` is empty. A convoy without load is refused."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(Convoy) = ksn::py::class_def<ksn::py::PyConvoy>({
    .name = "Convoy",
    .doc = "Vehicles at longitudinal offsets (`kestrane.Convoy`), lowered by `to_pattern` for\n"
           "`InfluenceLine.pattern_extreme`, `InfluenceLine.worst_placement` and `Carriageway.lm3_custom`.",
    .members = ksn::py::convoy_members,
    .constructor = ksn::py::constructor<"Convoy()", ksn::py::new_convoy>(),
});
