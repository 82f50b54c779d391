// The Python `PhaseLoads` class: the loads of one staged-construction increment, applied
// together when a timeline's `charg` event runs. Nothing is checked when a load is added.
#include <utility>

#include "api/load_bodies.hpp"
#include "api/phase_loads.hpp"

namespace ksn::py {

static void add_load(PyPhaseLoads& self, model::Load load) { self.loads.push_back(std::move(load)); }

namespace {

using R = PyPhaseLoads&;

PyPhaseLoads new_phase_loads() { return PyPhaseLoads{}; }

constexpr Member phase_loads_members[] = {
    method<"PhaseLoads.nodal_force(node, fx=0.0, fy=0.0, fz=0.0, mx=0.0, my=0.0, mz=0.0)", loads::nodal_force<R>>(
        "Add a nodal force and moment (global frame)."),
    method<"PhaseLoads.bar_uniform(bar, wx=0.0, wy=0.0, wz=0.0, local=False, projected=False)",
           loads::bar_uniform<R>>(
        "Add a uniformly distributed bar load (N/m); `local` ⇒ the bar's local frame, `projected` ⇒ global\n"
        "components per projected length (`projected` wins when both are set)."),
    method<"PhaseLoads.self_weight(gx=0.0, gy=0.0, gz=...)", loads::self_weight<R>>(
        "Add the self weight of the bars active when the increment runs, with gravity `(gx, gy, gz)`\n"
        "(default `(0, 0, -9.81)`); the materials need `rho`. The default falls along -Z, normal to a\n"
        "grill's plane; a plane model refuses it (give `gy=-9.81, gz=0`), and any component on a DOF the option\n"
        "leaves out is refused, naming it."),
    method<"PhaseLoads.bar_concentrated(bar, at, fx=0.0, fy=0.0, fz=0.0, local=False, projected=False)",
           loads::bar_concentrated<R>>(
        "Add a concentrated bar force at relative abscissa `at` (0 at the origin, 1 at the extremity)."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(PhaseLoads) = ksn::py::class_def<ksn::py::PyPhaseLoads>({
    .name = "PhaseLoads",
    .doc = "The **loads of one staged-construction increment** (`kestrane.PhaseLoads`): every load of the list\n"
           "acts together when `Timeline.charg` applies it. Ids and values are checked by the run.",
    .members = ksn::py::phase_loads_members,
    .constructor = ksn::py::constructor<"PhaseLoads()", ksn::py::new_phase_loads>(),
});
