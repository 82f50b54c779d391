// The Python `Lm3Placement` class: the governing LM3 placement on a carriageway. Read-only.
#include <utility>

#include "api/special_traffic.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

// Exposes a finished LM3 placement record to Python through small read functions, a table that
// binds them to names and doc texts, and a class definition that registers the table. Every getter
// returns what the record already holds and computes nothing, so values read separately agree with
// each other.
double lp_max(const PyLm3Placement& self) { return self.record.max; }
double lp_min(const PyLm3Placement& self) { return self.record.min; }
// The maximum comes first, the same order as the per-lane pairs and the vehicle term.
std::pair<double, double> lp_extremes(const PyLm3Placement& self) { return {self.record.max, self.record.min}; }
// Returned by value, so each read copies the vector and changes to the result do not reach the
// record.
std::vector<std::pair<double, double>> lp_per_lane(const PyLm3Placement& self) { return self.record.per_lane; }
std::vector<double> lp_lane_weights(const PyLm3Placement& self) { return self.record.lane_weights; }
std::pair<double, double> lp_vehicle_term(const PyLm3Placement& self) { return self.record.vehicle_term; }

// Each entry ties a Python name to a getter at compile time. `extremes` is declared as a method,
// so Python code calls it with parentheses, while the others are read as attributes.
constexpr Member lm3_placement_members[] = {
    property<"Lm3Placement.max", lp_max>("Governing maximum effect of the whole carriageway LM3 placement."),
    property<"Lm3Placement.min", lp_min>("Governing minimum effect."),
    method<"Lm3Placement.extremes()", lp_extremes>("`(max, min)` together."),
    property<"Lm3Placement.per_lane", lp_per_lane>(
        "Per-lane `(max, min)` before the transverse weight: the special-vehicle lane carries the vehicle term,\n"
        "the others their LM1-frequent worst."),
    property<"Lm3Placement.lane_weights", lp_lane_weights>(
        "Per-lane transverse weight actually used (caller-supplied or unit)."),
    property<"Lm3Placement.vehicle_term", lp_vehicle_term>(
        "The co-extremised special-vehicle lane term `(max, min)` before that lane's transverse weight."),
};

}  // namespace

}  // namespace ksn::py

// This stands outside the namespaces, so the names from ksn::py are written in full.
KSN_PY_CLASS(Lm3Placement) = ksn::py::class_def<ksn::py::PyLm3Placement>({
    .name = "Lm3Placement",
    .doc = "The governing EN 1991-2 LM3 placement (`kestrane.Lm3Placement`): the special vehicle at its IL-worst\n"
           "position on the designated lane, with the accompanying LM1 uniform load at its frequent value outside\n"
           "the vehicle footprint widened by the `LGEXCLU` clearance, plus the frequent LM1 on the other lanes.\n"
           "Effects in kN times the unit of the influence line.",
    .members = ksn::py::lm3_placement_members,
});
