// The Python `Stage` class: one construction stage of the legacy stage list, holding the
// bars and supports it switches on or off and the loads of its increment. Stores ids
// without checking them: the solve does.
#include <cstdint>
#include <utility>
#include <vector>

#include "api/load_bodies.hpp"
#include "api/stage.hpp"

namespace ksn::py {

// Appends, so loads keep the order of the calls and two equal loads both count. It sits in the
// namespace of `PyStage`, outside the unnamed one, where a template handed a `PyStage&` can find
// it by argument-dependent lookup.
static void add_load(PyStage& self, model::Load load) { self.loads.push_back(std::move(load)); }

namespace {

using R = PyStage&;
using IdList = std::vector<std::int64_t> PyStage::*;

// A new stage switches nothing and carries no load; its contents come from the method calls that
// follow.
PyStage new_stage() { return PyStage{}; }

// One body serves the four id lists. The list is a template argument, a pointer to a member of
// `PyStage`, so each instantiation is a separate function with the plain signature that `method`
// binds, and no list name has to be looked up at run time.
template <IdList List>
void append_ids(PyStage& self, std::vector<std::int64_t> ids) {
  // Must be a reference: with a plain `auto` the ids would go into a copy and be lost on return.
  auto& list = self.*List;
  // Calls add up instead of replacing one another: `activate_bars([1, 2])` and then
  // `activate_bars([2, 5])` leave 1, 2, 2, 5. Duplicates stay, an empty list changes nothing, and
  // an id put in both the activate and the deactivate list stays in both.
  list.insert(list.end(), ids.begin(), ids.end());
}

// The id methods differ only in the member given to `append_ids`; take care to pair each name with
// its own list, since all four have the same type and a swap would still compile. The load methods
// are the shared `loads::` bodies instantiated with `R = PyStage&`, so they work on the caller's
// stage itself and not on a copy.
constexpr Member stage_members[] = {
    method<"Stage.activate_bars(bars)", append_ids<&PyStage::activate_bars>>(
        "Bars cast and activated at this stage, stress-free in the current geometry."),
    method<"Stage.deactivate_bars(bars)", append_ids<&PyStage::deactivate_bars>>(
        "Bars removed at this stage: what they carried springs back onto the structure that stays; they\n"
        "carry no further increment and read zero forces from this stage on (the earlier states keep theirs),\n"
        "and join stress-free when activated again."),
    method<"Stage.activate_supports(nodes)", append_ids<&PyStage::activate_supports>>(
        "Supports (by node id) switched on at this stage, e.g. a prop installed."),
    method<"Stage.deactivate_supports(nodes)", append_ids<&PyStage::deactivate_supports>>(
        "Supports (by node id) switched off at this stage, e.g. falsework removed."),
    method<"Stage.nodal_force(node, fx=0.0, fy=0.0, fz=0.0, mx=0.0, my=0.0, mz=0.0)", loads::nodal_force<R>>(
        "Add a nodal force and moment (global frame) to this stage's increment."),
    method<"Stage.bar_uniform(bar, wx=0.0, wy=0.0, wz=0.0, local=False, projected=False)", loads::bar_uniform<R>>(
        "Add a uniformly distributed bar load; `projected` wins over `local`."),
    method<"Stage.self_weight(gx=0.0, gy=0.0, gz=...)", loads::self_weight<R>>(
        "Add the self weight of the then-active bars with gravity `(gx, gy, gz)` (default `(0, 0, -9.81)`).\n"
        "The default falls along -Z, normal to a grill's plane; a plane model refuses it (give `gy=-9.81, gz=0`),\n"
        "and any component on a DOF the option leaves out is refused, naming it."),
    method<"Stage.bar_concentrated(bar, at, fx=0.0, fy=0.0, fz=0.0, local=False, projected=False)",
           loads::bar_concentrated<R>>("Add a concentrated bar force at relative abscissa `at`."),
    method<"Stage.bar_linear(bar, wx1=0.0, wy1=0.0, wz1=0.0, wx2=0.0, wy2=0.0, wz2=0.0, local=False, "
           "projected=False, x1=0.0, x2=1.0)",
           loads::bar_linear<R>>("Add a linearly varying bar load over `[x1, x2]`, zero outside."),
    method<"Stage.bar_parabolic(bar, wx0=0.0, wy0=0.0, wz0=0.0, wxm=0.0, wym=0.0, wzm=0.0, wx1=0.0, "
           "wy1=0.0, wz1=0.0, local=False, projected=False)",
           loads::bar_parabolic<R>>("Add a parabolic bar load: origin, midspan and extremity values."),
    method<"Stage.thermal(bar, dt=0.0, gy=0.0, gz=0.0)", loads::thermal<R>>(
        "Add a thermal load: uniform `dt` and gradients `gy = dT/dy`, `gz = dT/dz`."),
    method<"Stage.imposed_strain(bar, eps_x=0.0, kappa_x=0.0, kappa_y=0.0, kappa_z=0.0)",
           loads::imposed_strain<R>>("Add a uniform imposed strain (DEFOR UNI) in the local frame; `kappa_y` = w″, `kappa_z` = v″\n"
           "(conventions of `LoadCase.imposed_strain`)."),
    method<"Stage.imposed_strain_linear(bar, x1, x2, e1, e2)", loads::imposed_strain_linear<R>>(
        "Add a linearly varying imposed strain (DEFOR LIN) from `e1` at `x1` to `e2` at `x2`."),
    method<"Stage.dislocation(bar, at, jump)", loads::dislocation<R>>(
        "Add a concentrated dislocation (DEFOR CON): `jump = [gap, twist, rot_y, rot_z]`, the rotations\n"
        "jumps of dw/dx and dv/dx (conventions of `LoadCase.dislocation`)."),
    method<"Stage.shear_dislocation(bar, at, vy=0.0, vz=0.0)", loads::shear_dislocation<R>>(
        "Add a transverse dislocation (DEFOR DY/DZ): slips `vy`, `vz` with continuous rotations; the part\n"
        "beyond `at` sits at `-vy`, `-vz` from the part before it."),
    method<"Stage.support_disp(node, dx=None, dy=None, dz=None, rx=None, ry=None, rz=None)",
           loads::support_disp<R>>("Add an imposed support displacement; `None` or omitted ⇒ not prescribed."),
};

}  // namespace

}  // namespace ksn::py

// Unlike the check results, a stage is built directly from Python: `Stage()` takes no arguments
// and the object is then filled in place. Because ids are stored unchecked, a wrong one raises
// nothing here and shows up only at the solve, possibly far from the call that passed it.
KSN_PY_CLASS(Stage) = ksn::py::class_def<ksn::py::PyStage>({
    .name = "Stage",
    .doc = "One **construction stage** of a legacy stage list (`kestrane.Stage`): the bars and supports it\n"
           "activates or deactivates and the loads solved as its increment. Ids are checked by the solve, which\n"
           "refuses a bar or support the model lacks.",
    .members = ksn::py::stage_members,
    .constructor = ksn::py::constructor<"Stage()", ksn::py::new_stage>(),
});
