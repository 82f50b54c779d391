// The structural fire analysis from Python: `fire_bar`, `newton_options`, `fire_solve` and the
// read-only `FireBar`, `NewtonOptions` and `FireBarState` classes.
#include "api/fire_solve.hpp"

#include <expected>
#include <optional>
#include <vector>

#include "api/fiber_mesh.hpp"
#include "api/model.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

// Gathers copies of the inputs into one PyFireBar. Nothing is compared or refused here, not even
// the number of temperatures against the number of mesh fibres, so a mismatched bar can exist
// until fire_solve is given it. The mesh and material come in by const reference and are copied,
// so the new bar owns its own.
PyFireBar fire_bar(std::int64_t bar, const PyFiberMesh& mesh, const PyFireMaterial& material, Uncheckeds temps_c,
                   std::optional<std::vector<PyRebarFiber>> rebar) {
  // The braces fill PyFireBar by position, so this list must keep the order of the struct's
  // fields: bar, mesh, material, temps_c, rebar. The last one starts empty and is filled below.
  PyFireBar out{bar, mesh.mesh, material.record, std::move(temps_c), {}};
  // None and an empty list end in the same state, a bar with an empty rebar vector.
  if (rebar) {
    // The Python-side fibre and the engine's fibre are different types, so each one is rebuilt
    // field by field, again by position. y, z, area and temp_c stand next to each other, so a
    // swapped pair could compile unnoticed. List order is kept, and it is the "rebar order" in
    // which the steel results of FireBarState are read back.
    for (const PyRebarFiber& r : *rebar) out.rebar.push_back({r.y, r.z, r.area, r.temp_c, r.material});
  }
  return out;
}

// Replaces each omitted argument with the engine's default and stores given ones as they are. For
// example, newton_options(max_iterations=3000) keeps 3000 and takes the other five values from a
// default-constructed fire::NewtonOptions.
PyNewtonOptions newton_options(Omittable<std::uint64_t> periode, Omittable<std::uint64_t> max_iterations,
                               Omittable<Unchecked> tol_modulus, Omittable<Unchecked> tol_force,
                               Omittable<Unchecked> recovery_xi, Omittable<Unchecked> eps_dead) {
  // Omitted arguments get their values from this object, not from the signature text in the
  // binding below. That text repeats the defaults as literals, so a change to the engine's
  // defaults has to be carried over to it by hand.
  const fire::NewtonOptions d;
  // The outer braces build the payload and the inner ones the engine record, by position. The
  // order must follow the field order of fire::NewtonOptions: the two counts sit side by side, as
  // do the four real numbers, and swapping neighbours would still compile.
  return {{periode.value_or(d.periode), max_iterations.value_or(d.max_iterations), tol_modulus.value_or(d.tol_modulus),
           tol_force.value_or(d.tol_force), recovery_xi.value_or(d.recovery_xi), eps_dead.value_or(d.eps_dead)}};
}

// Turns the Python objects into the engine's input, runs the solve and wraps the outcome. The
// engine's refusal is passed on unchanged as the unexpected value. The numerical work all happens
// inside solve_fire; this function only converts on the way in and on the way out.
std::expected<PyFireResult, fire::FireError> fire_solve(const PyModel& model, std::vector<Shared<PyFireBar>> bars,
                                                        std::optional<PyNewtonOptions> opts) {
  // Each view holds the addresses of a mesh and a material that stay inside the Python payloads.
  // The handles in bars must therefore remain in scope until solve_fire has returned, which taking
  // the vector by value provides for.
  std::vector<fire::FireBar> views;
  // The count is known, so one allocation is enough. The stored addresses do not depend on it:
  // they point into the payloads, not into this vector.
  views.reserve(bars.size());
  // Taking &b->mesh and &b->material avoids copying a whole mesh per bar. The views follow the
  // order of the Python list, and an empty list gives an empty vector that is still handed to the
  // engine.
  for (const Shared<PyFireBar>& b : bars) views.push_back({b->bar, &b->mesh, &b->material, b->temps_c, b->rebar});
  // With opts=None the engine's own defaults are used, the same ones that newton_options() called
  // without arguments returns.
  auto solved = fire::solve_fire(model.record, views, opts ? opts->options : fire::NewtonOptions{});
  // This test has to come before any use of solved->, because reading the value of an expected
  // that holds an error is undefined behaviour.
  if (!solved) return std::unexpected(solved.error());
  // Results takes a vector of cases, and a fire solve yields a single one. It is pushed with a
  // move because a braced list of elements would copy it: the elements of an initializer list are
  // const.
  std::vector<analysis::CaseResults> cases;
  cases.push_back(std::move(solved->case_results));
  // case_results has been moved from by now, but bar_states and iterations are separate members
  // and still intact. The nodes come from the model that was solved, so the results refer to the
  // same geometry. The braces follow the field order of PyFireResult: results, bar_states,
  // iterations.
  return PyFireResult{analysis::Results(std::move(cases), model.record.nodes), std::move(solved->bar_states),
                      solved->iterations};
}

// These getters read the stored record, so an argument that was omitted shows up here as the
// default that newton_options filled in, not as None.
std::uint64_t periode(const PyNewtonOptions& self) { return self.options.periode; }
std::uint64_t max_iterations(const PyNewtonOptions& self) { return self.options.max_iterations; }
double recovery_xi(const PyNewtonOptions& self) { return self.options.recovery_xi; }

// The getters are template arguments of the entries, so each must be declared above this table. A
// new option needs a getter, an entry here, a parameter in newton_options and its place in the
// positional list there.
constexpr Member options_members[] = {
    property<"NewtonOptions.periode", periode>(
        "Every periode-th iteration runs on secant moduli, the others on tangent moduli as long as\n"
        "tangent steps help (after a failed tangent step, or a tangent cycle that does not halve the\n"
        "secant residual, every iteration is secant)."),
    property<"NewtonOptions.max_iterations", max_iterations>("Cap on global iterations."),
    property<"NewtonOptions.recovery_xi", recovery_xi>("Relative abscissa at which fire bars are evaluated."),
};

// Returns a reference, so that reading one scalar does not copy the whole state with its per-fibre
// vectors. The reference is valid only as long as the payload it came from.
const fire::FireBarState& state(const PyFireBarState& self) { return self.state; }
std::int64_t bar(const PyFireBarState& self) { return self.state.bar; }
// The rigidities, thermal forces, stiffness centre and principal angle sit in the nested section
// record, whereas the strain plane and the resultants further down sit on the state itself.
double es(const PyFireBarState& self) { return state(self).section.es; }
double ei_zz(const PyFireBarState& self) { return state(self).section.ei_zz; }
// The off-diagonal term of the bending rigidity. When it is not zero, curvature about one local
// axis also produces a moment about the other, so ei_zz and ei_yy alone do not describe the
// section. In the axes turned by beta this term vanishes.
double ei_yz(const PyFireBarState& self) { return state(self).section.ei_yz; }
double ei_yy(const PyFireBarState& self) { return state(self).section.ei_yy; }
double n_th(const PyFireBarState& self) { return state(self).section.n_th; }
double m_th_z(const PyFireBarState& self) { return state(self).section.m_th_z; }
double m_th_y(const PyFireBarState& self) { return state(self).section.m_th_y; }
// An axial force acting on the bar axis bends the section about this centre. A force of 100 kN
// with yc = 0.02 m gives a moment of 2 kN·m in magnitude, even when the frame itself applies none.
double yc(const PyFireBarState& self) { return state(self).section.yc; }
double zc(const PyFireBarState& self) { return state(self).section.zc; }
double beta(const PyFireBarState& self) { return state(self).section.beta; }
// The strain plane: eps_xx is the value at the stiffness centre, and the two gradients extend it
// over the section as eps_xx + theta_z·(y − yc) + theta_y·(z − zc). With eps_xx = 0.001, theta_z =
// 0.01 per metre and a fibre 0.1 m from the centre along y, the total strain is 0.002.
double eps_xx(const PyFireBarState& self) { return state(self).eps_xx; }
// The suffix names the axis of bending, not the direction of the slope: bending about z makes the
// strain vary along y.
double theta_z(const PyFireBarState& self) { return state(self).theta_z; }
double theta_y(const PyFireBarState& self) { return state(self).theta_y; }
double n(const PyFireBarState& self) { return state(self).n; }
// Taken about the stiffness centre, so it differs from the frame's moment about the bar axis. With
// Mz = 5 kN·m, N = −100 kN and yc = 0.02 m, −Mz − N·yc gives −5 + 2 = −3 kN·m.
double mz(const PyFireBarState& self) { return state(self).mz; }
// The frame's moment enters with the opposite sign to that in mz. With My = 5 kN·m, N = −100 kN
// and zc = 0.02 m, My − N·zc gives 5 + 2 = 7 kN·m.
double my(const PyFireBarState& self) { return state(self).my; }
// Each call copies the full vector, so a script that loops over fibres should fetch it once. The
// strain is the total one, free thermal strain included. It cannot be compared directly with the
// material limits, which apply to the mechanical strain.
std::vector<double> fiber_strain(const PyFireBarState& self) { return state(self).fiber_strain; }
std::vector<double> fiber_stress(const PyFireBarState& self) { return state(self).fiber_stress; }
// A secant modulus is the stress divided by the mechanical strain, not the slope of the law: −10
// MPa at −0.001 gives 10 GPa. Entry i belongs to the same fibre as entry i of fiber_strain and
// fiber_stress.
std::vector<double> fiber_modulus(const PyFireBarState& self) { return state(self).fiber_modulus; }
// Entry i of the three steel vectors belongs to the i-th RebarFiber given to fire_bar, because
// that function keeps the list order.
std::vector<double> steel_strain(const PyFireBarState& self) { return state(self).steel_strain; }
std::vector<double> steel_stress(const PyFireBarState& self) { return state(self).steel_stress; }
std::vector<double> steel_modulus(const PyFireBarState& self) { return state(self).steel_modulus; }

// Per-fibre vectors are bound as methods, with parentheses in their name, and scalars as
// properties. The sign conventions in these texts are part of what scripts rely on, so a sign
// changed in the engine has to be changed here too.
constexpr Member state_members[] = {
    method<"FireBarState.fiber_strain()", fiber_strain>("Total strain of each concrete fibre, in mesh order."),
    method<"FireBarState.fiber_stress()", fiber_stress>("Stress of each concrete fibre (≤ 0; 0 when dead)."),
    method<"FireBarState.fiber_modulus()", fiber_modulus>("Secant modulus of each concrete fibre (0 when dead)."),
    method<"FireBarState.steel_strain()", steel_strain>("Total strain of each steel fibre, in rebar order."),
    method<"FireBarState.steel_stress()", steel_stress>("Stress of each steel fibre, tension positive."),
    method<"FireBarState.steel_modulus()", steel_modulus>("Secant modulus of each steel fibre."),
    property<"FireBarState.bar", bar>("Bar id."),
    property<"FireBarState.es", es>("Hot axial rigidity ES."),
    property<"FireBarState.ei_zz", ei_zz>("Hot bending rigidity about local z."),
    property<"FireBarState.ei_yz", ei_yz>("Hot product rigidity."),
    property<"FireBarState.ei_yy", ei_yy>("Hot bending rigidity about local y."),
    property<"FireBarState.n_th", n_th>("Thermal axial force."),
    property<"FireBarState.m_th_z", m_th_z>("Thermal moment about local z."),
    property<"FireBarState.m_th_y", m_th_y>("Thermal moment about local y."),
    property<"FireBarState.yc", yc>(
        "Local y of the section's stiffness centre, from the bar axis (the line through its nodes)."),
    property<"FireBarState.zc", zc>(
        "Local z of the section's stiffness centre, from the bar axis (the line through its nodes)."),
    property<"FireBarState.beta", beta>(
        "Principal-axis angle (rad) of the hot section, turned from +y towards +z as\n"
        "`CompositeSection.beta`."),
    property<"FireBarState.eps_xx", eps_xx>("Total axial strain at the neutral fibre."),
    property<"FireBarState.theta_z", theta_z>("Strain gradient along local y."),
    property<"FireBarState.theta_y", theta_y>("Strain gradient along local z."),
    property<"FireBarState.n", n>("Σ σ·A over all fibres."),
    property<"FireBarState.mz", mz>(
        "Σ σ·A·(y − yc): at convergence −Mz − N·yc, the frame's Mz, which acts about the bar axis,\n"
        "carried to the neutral fibre."),
    property<"FireBarState.my", my>(
        "Σ σ·A·(z − zc): at convergence My − N·zc; for an unrolled bar of a plane frame, which bends\n"
        "about local z alone, the moment its plane holds."),
};

}  // namespace

}  // namespace ksn::py

// Lists neither members nor a constructor: a script obtains an instance from fire_bar, cannot read
// its fields back through this definition, and passes it on to fire_solve. The definitions from
// here on stand outside the namespace, hence the fully qualified names.
KSN_PY_CLASS(FireBar) = ksn::py::class_def<ksn::py::PyFireBar>({
    .name = "FireBar",
    .doc = "One heated bar of a fire analysis: its id, fibre mesh, hot concrete, fibre temperatures and\n"
           "steel fibres (copies, checked by `fire_solve`).",
});

// No constructor is listed; newton_options builds the instances.
KSN_PY_CLASS(NewtonOptions) = ksn::py::class_def<ksn::py::PyNewtonOptions>({
    .name = "NewtonOptions",
    .doc = "Options of the fire Newton loop (checked by `fire_solve`).",
    .members = ksn::py::options_members,
});

// No constructor is listed, since a state is an outcome of a solve. PyFireResult keeps the bare
// engine states, and this class's payload wraps one of them.
KSN_PY_CLASS(FireBarState) = ksn::py::class_def<ksn::py::PyFireBarState>({
    .name = "FireBarState",
    .doc = "A heated bar at convergence (read-only): hot section constants, strain plane, resultants and\n"
           "per-fibre strains, stresses and secant moduli.",
    .members = ksn::py::state_members,
});

// The parameters stand in the same order as those of the C++ function, and rebar=None corresponds
// to its std::optional. The 0.21 m in the text is the distance from the corner to the centre of
// the square, √(0.15² + 0.15²) = 0.212.
KSN_PY_FUNCTION(fire_bar) =
    ksn::py::function<"fire_bar(bar, mesh, material, temps_c, rebar=None)", ksn::py::fire_bar>(
        "A heated bar: model bar id, `FiberMesh` of its section, `FireMaterial`, one temperature (°C) per\n"
        "fibre and a list of `RebarFiber` (None for none).\n"
        "\n"
        "The mesh's and the rebars' (y, z) are the bar's local section coordinates measured from the bar\n"
        "axis: the origin (0, 0) lies on the line through the bar's nodes, where the frame's forces act.\n"
        "Draw the section about the point the nodes stand for, its centroid for a member loaded on its\n"
        "centroid: a 0.3 m square drawn from its corner, (0, 0) to (0.3, 0.3), puts a column's axial force\n"
        "0.21 m off its centre, and the column fails at 20 °C under a load the same square drawn about its\n"
        "centre carries; the refusal then gives the centroid's offset from the axis.");

// The defaults shown here are for the reader; the values used come from fire::NewtonOptions
// through value_or. The two must agree.
KSN_PY_FUNCTION(newton_options) = ksn::py::function<
    "newton_options(periode=5, max_iterations=200, tol_modulus=1e-10, tol_force=1e-9, recovery_xi=0.5, "
    "eps_dead=1e-14)",
    ksn::py::newton_options>(
    "Options of the fire Newton loop, stored as given; `fire_solve` refuses one out of range (\"bad Newton\n"
    "options: …\").");

// The text describes the engine's behaviour and quotes its messages, so it has to follow when
// either changes; the wrapper above adds no check of its own. The 22 % comes from the cubic shape:
// one bar gives a pinned critical load of 12·EI/L² against the exact π²·EI/L², and 12 / 9.87 =
// 1.22.
KSN_PY_FUNCTION(fire_solve) = ksn::py::function<"fire_solve(model, bars, opts=None)", ksn::py::fire_solve>(
    "Solves the model's single load case with its heated bars (`FireBar`s) to mechanical equilibrium\n"
    "with hot secant and tangent moduli: a `FireResult`.\n"
    "\n"
    "The frame's forces act on the bar axis, the line through the bar's nodes, while a heated\n"
    "section's stiffness centre (`FireBarState.yc`, `zc`) leaves it as fibres heat unevenly or yield:\n"
    "the section carries the frame's moments about the axis, its axial force bending it about the\n"
    "centre by N·yc. The working bar takes the section's axial compliance about the axis; the coupling\n"
    "of its axial force and bending enters as imposed strains from the previous iteration's forces,\n"
    "so a state converges only once they have settled.\n"
    "\n"
    "Each iteration's linear solve is refined until the bars' own end forces balance the loads, so the\n"
    "forces the loop reads keep their precision on any mesh (a simply supported span of 800 bars reads\n"
    "its moments within 1e-9 of statics), and the tests of `tol_force` and `tol_modulus` admit only\n"
    "the rounding those forces carry: a finer mesh costs about the iterations of a coarse one.\n"
    "\n"
    "A converged state in which a fibre's mechanical strain (total less free thermal strain) lies\n"
    "beyond its hot law's admissible range is refused with `ValueError` naming the bar, the fibre, the\n"
    "abscissa `recovery_xi`, the strain and the limit: concrete shortened past -eps_cu1(theta), steel\n"
    "stretched or shortened past eps_u(theta) (0.20 for reinforcing and structural steel, the tabulated\n"
    "0.10 to 0.15 for prestressing steel). The hot laws carry nothing there, so the loop can settle\n"
    "with such fibres dropped out; the fibre has crushed or ruptured and the member has failed at the\n"
    "fire instant of the given temperatures: solving the fields of successive instants in turn, the\n"
    "first refused one bounds the member's fire resistance. Concrete in tension is cracked, not failed.\n"
    "\n"
    "A member that cannot carry its load at these temperatures has no equilibrium: its hot section\n"
    "ends with no fibre left stiff, or with a singular bending rigidity, or the frame built on it is no\n"
    "longer positive-definite. Tangent steps can overshoot into such a state though an equilibrium\n"
    "exists, so a run that used them is run again on secant moduli from the unstrained state, which\n"
    "approaches the first equilibrium from below, within the iterations left of `max_iterations`\n"
    "(`FireResult.iterations` counts both runs). A loss met on that path too is refused with\n"
    "`ValueError` \"fire bar B has lost its stiffness at the fire instant of these temperatures\",\n"
    "naming where the bar is read (`recovery_xi`), how many of its concrete and steel fibres keep a\n"
    "modulus in the last iterate, the share of its cold axial or bending stiffness left, in brackets\n"
    "the failure that showed it, and where the centroid of its section's mesh (of its steel fibres when\n"
    "it has no mesh) lies when it is off the bar axis (fibre coordinates are measured from the line\n"
    "through the nodes: a section drawn from its corner loads a column off its centroid). A model\n"
    "singular cold (a missing support) or fibres on one line keep the kernel's or the section's own\n"
    "text.\n"
    "\n"
    "Near the member's capacity, on either side of it, the secant iterations can crawl past the\n"
    "default cap: a section far along its yield plateau changes its secant moduli little from one\n"
    "iteration to the next (a steel beam at 600 °C held at 99 % of its plastic moment needs some 800\n"
    "iterations). The refusal \"fire Newton loop: no convergence in N iterations\"\n"
    "then says that the loop has not decided, not that the load is too high: a larger `max_iterations`\n"
    "(a few thousand; each iteration is one linear solve) converges below the capacity or names the\n"
    "failure above it.\n"
    "\n"
    "Each heated bar is read at `recovery_xi` only, with one hot section along its length, so the\n"
    "frame settles whatever the forces elsewhere along the bar. The converged state is therefore held\n"
    "against each heated bar's hot section, with the same laws and temperatures, at both its ends and\n"
    "wherever its bending moments peak under its span loads (where its shears change sign): forces\n"
    "there that no strain plane carries with every fibre within its admissible strains are refused\n"
    "with `ValueError` \"fire bar B: at xi = X the converged state puts N = ..., My = ..., Mz = ... on\n"
    "the hot section\", naming the most of them the section carries on the way to them from the\n"
    "forces where the bar is read. A beam cut at its mid-span node is thus held to its hot capacity\n"
    "there. The frame keeps one hot stiffness per bar and cannot redistribute moments: where an end\n"
    "restrains the member (a clamped or propped end resisting its thermal bowing or expansion), the\n"
    "restraint forces of the converged state can pass what the end section carries and the state is\n"
    "refused, though a yielding end would shed them: there the refusal is on the safe side. Where the\n"
    "point is a bar's end at a support blocking a rotation without which the frame still stands, the\n"
    "frame is solved again at the same hot stiffnesses with a hinge there carrying the end section's\n"
    "capacity (and at every further restrained end then beyond its section). Where the span carries\n"
    "the load so, the text names that support's node and says that the restraint moment passes the\n"
    "end section's capacity, not that the member has failed; where it does not (a load above the\n"
    "member's plastic collapse load), the text names the hinged nodes and the point of the span beyond\n"
    "its hot section, and says that the member has failed.\n"
    "\n"
    "The loop is first order: it finds equilibrium on the undeformed geometry, where a compressed\n"
    "member settles whatever its slenderness. The converged state is therefore also held against the\n"
    "frame's hot buckling: with each heated bar's rigidities at the secant moduli of the converged\n"
    "state (at most the hot elastic ones), a state whose axial forces leave K - KG(N) without positive\n"
    "definiteness lies above the hot elastic critical load of its compressed members and is refused\n"
    "with `ValueError` \"fire bar B carries N = ... N in the converged fire state, beyond the hot\n"
    "buckling load of the frame\", naming the heated bar with the largest compression, the critical\n"
    "multiplier of the state's axial forces and the compression the bar carries at it. End restraints\n"
    "and sway enter through the frame. This is the buckling of perfect members: imperfections and the\n"
    "second-order moments below the critical load are not followed, so a pinned steel column is\n"
    "carried up to 1.16–1.17 (4 m) and 1.45–1.51 (8 m) times its design buckling resistance in fire\n"
    "N_b,fi (EN 1993-1-2 4.2.3.2) at 600–500 °C: check compressed members against it. The bars' cubic\n"
    "shapes read a pinned member's critical load 22 % high from one bar and 0.7 % from two: cut\n"
    "compressed members into two bars at least.");
