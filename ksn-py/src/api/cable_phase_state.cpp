// The Python `CablePhaseState` class: read-only views of one cable's final state.
#include <array>
#include <cstdint>
#include <tuple>

#include "api/cable_phase_state.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

// Copies single values out of a stored analysis record to give Python a read-only object. The
// accessors take the payload by const reference and return numbers or fresh tuples, so a caller
// cannot reach back into the record. The member table ties each accessor to its Python name and
// doc string, and the class definition at the end hands that table to the binding layer.
std::int64_t cps_cable(const PyCablePhaseState& self) { return self.record.cable; }
double cps_l0(const PyCablePhaseState& self) { return self.record.l0; }
double cps_h(const PyCablePhaseState& self) { return self.record.h; }
double cps_t1(const PyCablePhaseState& self) { return self.record.t1; }
double cps_t2(const PyCablePhaseState& self) { return self.record.t2; }
using Force = std::tuple<double, double, double>;
// Fixes the component order as x, y, z and returns a copy. The array type guarantees three
// elements, so the indices are in range.
Force as_tuple(const std::array<double, 3>& f) { return {f[0], f[1], f[2]}; }
Force cps_force_anchor1(const PyCablePhaseState& self) { return as_tuple(self.record.force_anchor1); }
Force cps_force_anchor2(const PyCablePhaseState& self) { return as_tuple(self.record.force_anchor2); }

// The Python name lives in the string, separate from the accessor's own name, so renaming one does
// not rename the other.
constexpr Member cable_phase_state_members[] = {
    property<"CablePhaseState.cable", cps_cable>("The cable element id."),
    property<"CablePhaseState.l0", cps_l0>(
        "Current unstrained length: the pool length at activation as changed since by tension and thermal events."),
    property<"CablePhaseState.h", cps_h>("Horizontal tension component H, constant along the cable."),
    property<"CablePhaseState.t1", cps_t1>("Tension magnitude at end 1."),
    property<"CablePhaseState.t2", cps_t2>("Tension magnitude at end 2."),
    method<"CablePhaseState.force_anchor1()", cps_force_anchor1>(
        "Force `(fx, fy, fz)` the cable exerts on anchor 1, global frame."),
    method<"CablePhaseState.force_anchor2()", cps_force_anchor2>(
        "Force `(fx, fy, fz)` the cable exerts on anchor 2, global frame."),
};

}  // namespace

}  // namespace ksn::py

// Stands outside the namespaces, hence the full qualification; the unnamed-namespace table is
// still reachable because it belongs to the same translation unit.
KSN_PY_CLASS(CablePhaseState) = ksn::py::class_def<ksn::py::PyCablePhaseState>({
    .name = "CablePhaseState",
    .doc = "One cable active at the end of a cable-aware staged-construction run (`Model.solve_phasage_cables`);\n"
           "read-only. Everything but `cable` and `l0` is the catenary between the deformed anchors.",
    .members = ksn::py::cable_phase_state_members,
});
