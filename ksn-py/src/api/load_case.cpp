// The Python `LoadCase` class: a handle through which loads are appended to one case of
// a model. The loads are validated when an analysis runs; only the length a tendon or cable
// trace is spread over is checked at append time, against its host bar when the model has it.
// Tendons and cable traces are turned into their equivalent loads first.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "api/cable_trace.hpp"
#include "api/load_bodies.hpp"
#include "api/model.hpp"
#include "api/tendon.hpp"
#include "core/declare.hpp"
#include "core/domain.hpp"
#include "ksn/model/bar_axis.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

// Appends one load at the end of the handle's case.
static void add_load(const PyLoadCase& self, model::Load load) {
  // The exclusive access is kept in `m` until the function returns, so finding the case and
  // appending to it happen under one hold.
  auto m = self.model.exclusive();
  // The handle keeps a position, not a reference, and looks the case up anew on each call. Growth
  // of the case list between two calls therefore does no harm, as long as the case keeps its place
  // in the list.
  m->record.load_cases.at(self.position).loads.push_back(std::move(load));
}

namespace {

using loads::Strain;
using R = const PyLoadCase&;

// Shared access is enough because nothing is changed. The id is the user's own number and must not
// be confused with `position`, which is the index the handle uses to find the case.
std::int64_t load_case_id(const PyLoadCase& self) {
  auto m = self.model.shared();
  return m->record.load_cases.at(self.position).id;
}

// Packs the three strains as given and passes them to `add_load`. The bar id is not looked up, so
// a load may name a bar the model does not hold yet.
void imposed_strain_parabolic(const PyLoadCase& self, std::int64_t bar, Strain e0, Strain emid, Strain e1) {
  add_load(self, model::ImposedStrainParabolic{bar, e0, emid, e1});
}

/// Refuses a `length` beyond the host bar's own length when the model already holds the bar
/// and its nodes: the prestress would be spread over a span the bar does not have (a length
/// of 1e300 leaves no load at all). A bar added later is left to the analysis, as its id is.
void check_host_length(std::string_view callable, const model::Model& m, std::int64_t bar, double length) {
  // A linear search that takes the first bar with this id. `b` points into the model's own list,
  // so the caller must hold the model for the whole check.
  const auto b = std::ranges::find(m.bars, bar, &model::Bar::id);
  if (b == m.bars.end()) return;
  // `n1` and `n2` of a bar are node ids, not indices, so each has to be searched for in the node
  // list.
  const auto n1 = std::ranges::find(m.nodes, b->n1, &model::Node::id);
  const auto n2 = std::ranges::find(m.nodes, b->n2, &model::Node::id);
  // With either end missing there is no host length to compare with, and the given length is let
  // through.
  if (n1 == m.nodes.end() || n2 == m.nodes.end()) return;
  // `bar_axis` is given the bar as well as the two node positions, so the host length is that of
  // the vector it returns, not a node distance worked out here.
  const model::Vec3 axis = model::bar_axis(n1->pos, n2->pos, *b);
  // The three-argument `hypot` does not overflow or underflow on the squares in between, which
  // matters for very large or very small coordinates.
  const double host = std::hypot(axis.x, axis.y, axis.z);
  // A length worked out from the coordinates in another order may differ in its last digits.
  if (length > host * (1.0 + 1e-9)) {
    // Only the upper side is bounded. For a host of 5.0 the limit is 5.000000005: a length of
    // 5.000000001 passes and 5.00000001 is refused. A shorter, zero or negative length passes too;
    // the last two then give no prestress.
    raise_value_error(text::format("{}: length = {} exceeds the length {} of the host bar {}: `length` is the host "
                                   "bar's length",
                                   callable, length, host, bar));
  }
}

// The tendon is held shared for the call; the model is taken after it.
void add_tendon_loads(const PyLoadCase& self, const PyTendon& tendon, Finite length) {
  // The model is held from the check to the append, so the bar that was measured is still the same
  // when the load goes in. That is also why the load is pushed directly below: `add_load` would
  // ask for exclusive access again while it is held here.
  auto m = self.model.exclusive();
  // Runs before anything is appended, so a refused call leaves the case as it was. The first
  // argument only names the Python method in the error text.
  check_host_length("add_tendon_loads", m->record, tendon.record.bar, length);
  // The load is −8·P·sag/length² along local y. With a force of 1000, a sag of 0.1 and a length of
  // 10 this is −800/100 = −8 per unit length. A length of zero or less gives a zero load.
  model::BarUniform load = tendon.record.equivalent_bar_load(length);
  // A load that overflows, or that a huge length rounds to nothing though the tendon has a force
  // and a sag, would not be the tendon's prestress.
  const bool lost = load.wy == 0.0 && length > 0.0 && tendon.record.force * tendon.record.sag() != 0.0;
  // Both ends of the range are caught. A length of 1e-160 divides by about 1e-320 and gives
  // infinity; a length of 1e200, possible when the host is not in the model yet, divides by
  // infinity and gives 0. A zero load passes when it is the true answer: no force, no sag, or a
  // length of zero or less.
  if (!std::isfinite(load.wy) || lost) {
    raise_value_error(text::format(
        "add_tendon_loads: length = {} takes the balancing load −8·P·sag/length² out of the range of a double",
        length.value()));
  }
  // A zero load is appended as well, so each call that returns has added exactly one load to the
  // case.
  m->record.load_cases.at(self.position).loads.push_back(load);
}

// Follows the same order as `add_tendon_loads`: take the model, check the length against the host
// bar, build the loads, append. It differs in that the trace may yield several loads or none, and
// the results are not tested for range here.
void add_cable_trace_loads(const PyLoadCase& self, const PyCableTrace& trace, Finite length) {
  auto m = self.model.exclusive();
  check_host_length("add_cable_trace_loads", m->record, trace.record.bar, length);
  // The loads are built in a local list before the case is touched, so an exception here leaves
  // the case unchanged. Five passage points give three forces, one per interior point; fewer than
  // three points give an empty list, and the insert below then does nothing.
  std::vector<model::Load> loads = trace.record.equivalent_bar_loads(length);
  auto& case_loads = m->record.load_cases.at(self.position).loads;
  // Inserting at the end keeps the loads already in the case first and the new ones in the order
  // the trace gave them. They can be moved because the local list is dropped right after.
  case_loads.insert(case_loads.end(), std::make_move_iterator(loads.begin()), std::make_move_iterator(loads.end()));
}

// Each entry ties a Python signature to the function that runs it, so the names and defaults a
// script sees are those in the text. The parameters after the handle must keep the same order in
// both. Entries naming `loads::...<R>` use templates that take this handle type; `id`,
// `imposed_strain_parabolic`, `add_tendon_loads` and `add_cable_trace_loads` bind the functions
// above.
constexpr Member load_case_members[] = {
    property<"LoadCase.id", load_case_id>(
        "User id of this case (referenced by reglage `(\"case\", id, ...)` unknowns, combinations and envelopes)."),
    method<"LoadCase.nodal_force(node, fx=0.0, fy=0.0, fz=0.0, mx=0.0, my=0.0, mz=0.0)", loads::nodal_force<R>>(
        "Add a nodal force/moment (global frame) to this case.\n"
        "In the co-rotational analyses (`solve_nonlinear`, `arc_length_trace`, `ruin_load`) the moment stays\n"
        "fixed in global axes while its node rotates."),
    method<"LoadCase.bar_uniform(bar, wx=0.0, wy=0.0, wz=0.0, local=False, projected=False)", loads::bar_uniform<R>>(
        "Add a uniformly-distributed load (force per unit length) on a bar. `local` ⇒ local bar frame;\n"
        "`projected` ⇒ `PRO` global density per projected length (resultant = density × projected length)."),
    method<"LoadCase.bar_linear(bar, wx1=0.0, wy1=0.0, wz1=0.0, wx2=0.0, wy2=0.0, wz2=0.0, local=False, "
           "projected=False, x1=0.0, x2=1.0)",
           loads::bar_linear<R>>(
        "Add a linearly-varying distributed load on a bar, value `(wx1,wy1,wz1)` at `x1` → `(wx2,wy2,wz2)` at\n"
        "`x2`. The optional loaded sub-range `[x1, x2]` (default the whole bar) clips the load, which is zero\n"
        "outside it."),
    method<"LoadCase.bar_parabolic(bar, wx0=0.0, wy0=0.0, wz0=0.0, wxm=0.0, wym=0.0, wzm=0.0, wx1=0.0, "
           "wy1=0.0, wz1=0.0, local=False, projected=False)",
           loads::bar_parabolic<R>>(
        "Add a parabolically-varying distributed load on a bar: origin `(wx0,wy0,wz0)` at ξ=0, midspan\n"
        "`(wxm,wym,wzm)` at ξ=0.5, extremity `(wx1,wy1,wz1)` at ξ=1. The consistent nodal load is formed by\n"
        "exact Gauss quadrature and reduces to a linear or uniform load when the values are collinear or equal."),
    method<"LoadCase.bar_concentrated(bar, at, fx=0.0, fy=0.0, fz=0.0, local=False, projected=False)",
           loads::bar_concentrated<R>>(
        "Add a concentrated force on a bar at relative position `at∈[0,1]` (global frame unless `local`/\n"
        "`projected`)."),
    method<"LoadCase.thermal(bar, dt=0.0, gy=0.0, gz=0.0)", loads::thermal<R>>(
        "Add a thermal load on a bar: uniform `dt` and through-section gradients `gy=dT/dy`, `gz=dT/dz`.\n"
        "Like every imposed deformation (`imposed_strain*`, `dislocation`, `shear_dislocation`), a part that\n"
        "moves a DOF the option leaves out is refused, naming the load, the bar and the field: for a bar in\n"
        "the model's plane, `gz` in a plane model, `dt` and `gy` in a grill (a twist, an out-of-plane\n"
        "curvature, rotation jump or slip in a plane model; a stretch, an in-plane curvature, rotation jump\n"
        "or slip in a grill), where the bar's fixed ends would report the forces of the clamped bar."),
    method<"LoadCase.self_weight(gx=0.0, gy=0.0, gz=...)", loads::self_weight<R>>(
        "Add self-weight over all bars with gravity vector `(gx, gy, gz)` (default `(0,0,-9.81)`).\n"
        "The default falls along -Z: down in a spatial model and normal to a grill's XY plane; a plane\n"
        "model (XY plane) has no Z and refuses it, so give its gravity in the plane (`gy=-9.81, gz=0`). Any\n"
        "component on a DOF the option leaves out (Z in a plane model, X or Y in a grill) is refused,\n"
        "naming it, as are bar loads with such a component."),
    method<"LoadCase.support_disp(node, dx=None, dy=None, dz=None, rx=None, ry=None, rz=None)", loads::support_disp<R>>(
        "Add an imposed support displacement (settlement) at a node; `None`/omit ⇒ DOF not prescribed.\n"
        "A non-zero value on a DOF the option leaves out is refused, naming it."),
    method<"LoadCase.imposed_strain(bar, eps_x=0.0, kappa_x=0.0, kappa_y=0.0, kappa_z=0.0)", loads::imposed_strain<R>>(
        "Add a uniform imposed strain (DEFOR UNI) on a bar: axial `eps_x`, twist `kappa_x`, curvatures\n"
        "`kappa_y`, `kappa_z` (local frame, per unit length). `kappa_y` is w″ and `kappa_z` is v″ (w, v the\n"
        "deflections along local z and y): a positive `kappa_y` turns the bar against the sense of `ry`\n"
        "(ry = −w′), a positive `kappa_z` with `rz` (rz = v′)."),
    method<"LoadCase.imposed_strain_linear(bar, x1, x2, e1, e2)", loads::imposed_strain_linear<R>>(
        "Add a linearly-varying imposed strain (DEFOR LIN) on a bar over the relative segment `[x1,x2]`,\n"
        "from the generalized strain `e1 = [eps_x, kappa_x, kappa_y, kappa_z]` at `x1` to `e2` at `x2`."),
    method<"LoadCase.imposed_strain_parabolic(bar, e0, emid, e1)", imposed_strain_parabolic>(
        "Add a parabolically-varying imposed strain on a bar over the whole span: generalized strain\n"
        "`e0` at ξ=0, `emid` at ξ=0.5, `e1` at ξ=1 (Lagrange quadratic; a linear imposed strain when\n"
        "`emid = (e0 + e1)/2`)."),
    method<"LoadCase.dislocation(bar, at, jump)", loads::dislocation<R>>(
        "Add a concentrated dislocation (DEFOR CON) at relative abscissa `at` on a bar: relative jump\n"
        "`[axial gap, twist, rotation about y, rotation about z]` (local frame). The rotation jumps are jumps\n"
        "of the slopes, dw/dx for the one about y (opposite to a jump of `ry`) and dv/dx for the one about z,\n"
        "as the curvatures of `imposed_strain`. A unit rotation jump is the Müller–Breslau generator of the\n"
        "bending-moment influence line at that section."),
    method<"LoadCase.shear_dislocation(bar, at, vy=0.0, vz=0.0)", loads::shear_dislocation<R>>(
        "Add a transverse (shear) dislocation (DEFOR DY/DZ) on a bar: a relative transverse slip `vy`\n"
        "(local y) and `vz` (local z) at `at`; rotations stay continuous. The part of the bar beyond `at`\n"
        "sits at `-vy`, `-vz` from the part before it. A unit slip generates the shear-force influence line."),
    method<"LoadCase.add_tendon_loads(tendon, length)", add_tendon_loads>(
        "Apply a parabolic **tendon**'s equivalent load-balancing loads to this case (`length` = the\n"
        "host bar's length): one local uniform load `(0, -8·force·sag/length², 0)` on the tendon's bar, with\n"
        "sag = e_mid − (e_start + e_end)/2 (zero when `length` ≤ 0). No anchor forces or end moments. A\n"
        "`length` beyond the host bar's own length (when the model holds the bar) is refused, as is one that\n"
        "takes the load out of the range of a double."),
    method<"LoadCase.add_cable_trace_loads(trace, length)", add_cable_trace_loads>(
        "Apply a curvilinear **cable trace**'s equivalent concentrated deviation loads to this case.\n"
        "One local concentrated force per interior passage point, at its abscissa over `length` (the host\n"
        "bar's length); none for fewer than three points or when `length` ≤ 0. A `length` beyond the host\n"
        "bar's own length (when the model holds the bar) is refused."),
};

}  // namespace

}  // namespace ksn::py

// Stands outside the namespaces, hence the full names. The member table has internal linkage, so
// this definition has to stay in the same source file as the table.
KSN_PY_CLASS(LoadCase) = ksn::py::class_def<ksn::py::PyLoadCase>({
    .name = "LoadCase",
    .doc = "A handle to a load case (`kestrane.LoadCase`), used to attach loads.",
    .members = ksn::py::load_case_members,
});
