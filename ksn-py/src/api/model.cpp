// The Python `Model` class: constructor, load cases and the member table gathering the
// building, support and solve methods.
#include "api/model.hpp"

#include <optional>
#include <string>

#include "api/keywords.hpp"
#include "api/model_methods.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

// Constructor behind `Model(option="spatiale")`. It settles the analysis option first and only
// then creates the model, so a refused word leaves nothing half built. The rest of the payload
// keeps its default state, and the methods of the member table fill it in afterwards.
PyModel new_model(Omittable<std::string> option) {
  // The word is lower-cased before it is compared, so "Plane" and "PLANE" both select the plane
  // option. An omitted argument takes the same path as a typed "spatiale". That default is written
  // again in the constructor's signature text at the end of the file and has to agree with it.
  const std::string word = ascii_lower(option.value_or("spatiale"));
  // The chain compares the word with one option after the other and ends in `nullopt`, which keeps
  // "no match" apart from every real option. Falling back to a default option here would quietly
  // analyse a misspelt "plan" as another kind of structure. The values are wrapped in
  // `std::optional` so that the branches share one type with `nullopt`. A new option needs a
  // branch here and a mention in the class's help text.
  const std::optional<model::AnalysisOption> parsed =
      word == "plane"      ? std::optional(model::AnalysisOption::Plane)
      : word == "grill"    ? std::optional(model::AnalysisOption::Grill)
      : word == "spatiale" ? std::optional(model::AnalysisOption::Spatiale)
                           : std::nullopt;
  // This has to stand before the dereference of `parsed` below, which is valid only when a branch
  // matched. The message quotes the lower-cased word, so `Model("PLAN")` is refused with 'plan'.
  if (!parsed) raise_value_error("unknown option '" + word + "'");
  // Value members such as the load-case list and the id counter start from the defaults of
  // `PyModel`; only the option is set here.
  PyModel m;
  // The option is part of what `model_fingerprint` covers, so two models that differ in it alone
  // are different structures to the checks based on that fingerprint.
  m.record.option = *parsed;
  return m;
}

// Appends an empty load case and returns a handle to it made of two parts: the model's own handle
// and the position of the case in the list. The position is not the id. If the list holds 2 cases
// and the next id is 7, the new case gets id 7 and position 2, and the counter moves on to 8. The
// handle finds its case by position, so removing or reordering entries of `load_cases` would leave
// handles already given out pointing at another case.
PyLoadCase load_case(Handle<PyModel> self, std::optional<std::string> name) {
  // Access to the model for changing it, kept in `m` until the function returns, so that the id,
  // the new entry, the counter and the position are all handled under the one access.
  auto m = self.exclusive();
  // The id is copied out before the counter changes, so the case stores the value from before the
  // increment.
  const std::int64_t id = m->next_load_case_id;
  // The third member is the list of loads, left empty for the caller to fill through the returned
  // handle. The name is moved in as given; when it is omitted the field stays empty, and no name
  // is made up from the id.
  m->record.load_cases.push_back(model::LoadCase{id, std::move(name), {}});
  // The counter advances only once the case is in the list: if `push_back` throws for lack of
  // memory, the id has not been used up. Taking ids from a counter and not from the length of the
  // list keeps the two numberings independent.
  ++m->next_load_case_id;
  // The list has just grown, so its size is at least 1 and the subtraction cannot wrap below zero.
  // The position is read through `m` and not through `self`: braced initialisers are evaluated
  // from left to right, so `self` may already have been moved from by then. Moving it passes the
  // handle on to the load case without taking another one.
  return PyLoadCase{std::move(self), m->record.load_cases.size() - 1};
}

using namespace model_api;

/// How far the one_shot kernel lies from the law's superposition, measured on two 30 m spans
/// (EN 1992-1-1 C40 law, RH 70 %, h0 400 mm) under their self weight, crept to 10000 days, on a
/// girder cast span by span, and on loads applied well after their bars' activation; the
/// figures are recomputed by the tests of ksn-py/tests (test_one_shot_figures.py, the late load of
/// test_phasage_concrete_age.py, test_balanced_cantilever_example.py).
#define ONE_SHOT_ERRORS_DOC                                                                                  \
  "Its errors against the law's superposition, on two 30 m spans cast at once with a hinge over the\n"       \
  "  pier, self weight at 28 days, the hinge closed at t1, crept to 10000 days: a restraint introduced\n"    \
  "  after loading collects up to +28 % too much (the pier moment over the monolithic one 0.752 / 0.579\n"   \
  "  for t1 = 28 / 60 days, the method's closed form 1 − exp(−kΔφ) 0.746 / 0.572, where the law gives\n"     \
  "  0.645 / 0.452: +17 / +28 %), the mid-span sagging comes out 8 % low (unconservative). A girder\n"       \
  "  cast span by span (40+50+50+50+40 m, a span every 14 days, struck 14 days old) reads the moments of\n"  \
  "  its crept piers 11 to 16 % high while the spans are built, 6 to 10 % at 10000 days. A load applied\n"   \
  "  after the activation creeps only by what is left of the creep of a load applied at the activation\n"    \
  "  age, so late loads lose most of their early creep: a cantilever 7 days old at its activation and\n"     \
  "  loaded 56 days later creeps over the next week by 0.027 of its elastic deflection where the law\n"      \
  "  gives k·φ(70, 63) = 0.286 (−91 %). A balanced cantilever, whose pairs and tendons come week after\n"    \
  "  week, comes out about a fifth short: the tip of examples/balanced_cantilever.py creeps 1.04 mm in\n"    \
  "  the week after its last pair where the law gives 5.41 mm (its deflection then 21 % short, 22 % with\n"  \
  "  nine pairs), and its deflection under finishes laid then reads 15 % short at 10000 days (17 % with\n"   \
  "  nine pairs). Use \"kelvin_chain\" (about 2.5 times the cost), which follows the law, where restraint\n" \
  "  forces or later loads matter."

/// The note of the staged-construction entry points that creep under one_shot without a choice.
#define ONE_SHOT_ONLY_DOC                                                                                 \
  "Dates creep under the one_shot kernel, a quick estimate (see `solve_phasage`): a restraint\n"          \
  "introduced after loading up to +28 %, the mid-span sagging −8 %, the piers of a girder cast span by\n" \
  "span up to +16 % while it is built, and late loads lose most of their early creep (a load 56 days\n"   \
  "after its bar's activation −91 % over its first week; a balanced cantilever about a fifth short);\n"   \
  "`solve_phasage` with kernel=\"kelvin_chain\" follows the law."

// Gathers the methods of the class, although of the functions named here only `load_case` is
// defined in this file; the others come from `model_api` through the using directive above.
// Parameters in each signature follow the order of the bound function, and a default written in
// the text must equal the one that function applies. The two one_shot notes are macros because
// adjacent literals join only when both are literals. They begin without a line break or indent,
// so the entry that inserts one supplies it, as `solve_phasage` does with its two leading spaces.
constexpr Member model_members[] = {
    method<"Model.add_node(x, y, z)", add_node>("Add a node at `(x, y, z)` (global frame, m) and return its id."),
    method<"Model.add_material(E, nu=0.2, rho=None, g_dyn=9.81, alpha_temp=None, name=None)", add_material>(
        "Add a material and return its id: Young's modulus `E` (Pa), Poisson ratio `nu`, mass density `rho`\n"
        "(kg/m3), gravity `g_dyn` turning weight into mass, thermal expansion `alpha_temp` (1/K)."),
    method<"Model.add_section(sx=0.0, sy=None, sz=None, ix=0.0, iy=0.0, iz=0.0, ipol=None, vy=None, wy=None, "
           "vz=None, wz=None, name=None)",
           add_section>(
        "Add a constant cross-section and return its id: area `sx`, shear areas `sy`/`sz` (omitted: shear\n"
        "deformation ignored), torsion constant `ix`, inertias `iy`/`iz`, polar inertia `ipol`, extreme-fibre\n"
        "distances `vy`/`wy`/`vz`/`wz`. A bar with shear areas is the exact shear-flexible (Timoshenko) beam:\n"
        "stiffness, fixed-end forces of every span load and imposed deformation, and in-span values."),
    method<"Model.add_section_var_lin(origin, extremity, axis, name=None)", add_section_var_lin>(
        "Add a linearly varying section between two stations (dicts of \"sx\", \"sy\", \"sz\", \"ix\", \"iy\",\n"
        "\"iz\", \"ipol\") and return its id. `axis` (\"y\" or \"z\") is the direction of the varying height:\n"
        "that inertia interpolates with degree 3, the other linearly. The stiffness integrates the section\n"
        "along the bar; the end forces of line and point loads take the deflection shapes of the mid-span\n"
        "section (with its shear areas), and the in-span displacements its rigidities: a fair approximation\n"
        "that a varying member cut into a few bars refines."),
    method<"Model.add_section_var_para(origin, mid, extremity, name=None)", add_section_var_para>(
        "Add a section varying along a 1/P parabola through three stations (origin, midspan, extremity)\n"
        "and return its id. Loads and in-span values on it are read as for `add_section_var_lin`."),
    method<"Model.add_warping_section(section, iw, beta_x=0.0)", add_warping_section>(
        "Give a section its warping constant `iw` (> 0) and Wagner monosymmetry coefficient `beta_x`\n"
        "(m, 0 for a doubly symmetric section); read only by lateral-torsional buckling.\n"
        "`beta_x` is positive when the larger flange lies on the side a positive internal major-axis moment\n"
        "compresses: the -z side when y is the strong axis (iy > iz: My > 0 compresses -z), the +y side when\n"
        "z is (iz > iy: Mz > 0 compresses +y). A moment compressing the larger flange then raises Mcr. About\n"
        "the centroid, with the shear centre's offset (y_s, z_s) of `ThinWallProperties.shear_centre`:\n"
        "beta_x = ∫z(y² + z²)dA / iy - 2·z_s when iy > iz, beta_x = 2·y_s - ∫y(y² + z²)dA / iz when iz > iy.\n"
        "Worked sign: an I with a 300 × 20 flange at +z, a 150 × 12 flange at -z and a 600 × 10 web has\n"
        "beta_x = -0.476 m; over 6 m between forks a sagging moment (My < 0, the larger flange compressed)\n"
        "buckles at 1598 kN·m, a hogging one at 273 kN·m. The textbook sign (positive when the larger flange\n"
        "is compressed) describes a load case, not the section: given here as +0.476 it would swap the two."),
    method<"Model.add_bar(n1, n2, section, material, beta=0.0, ry_or=False, rz_or=False, ry_ex=False, "
           "rz_ex=False, ecc_or=None, ecc_ex=None)",
           add_bar>(
        "Add a bar from node `n1` to node `n2` and return its id. `beta` is the roll angle (radians); the\n"
        "four flags are ART moment releases about local y and z at the origin and the extremity;\n"
        "`ecc_or`/`ecc_ex` are rigid end offsets `[ex, ey, ez]` in the global frame (None: on-axis). The bar\n"
        "runs between its offset ends: its local axes and length are those of the segment from `n1 + ecc_or`\n"
        "to `n2 + ecc_ex`, and its stiffness, loads (self weight included) and mass reach the nodes through\n"
        "the rigid offsets."),
    method<"Model.add_fiber_bar(bar, fibers, laws, points=5)", add_fiber_bar>(
        "Declare bar `bar` a force-based fibre element: `fibers` are `(y, z, area, law_index)` tuples in the\n"
        "bar's local section axes, `laws` the `AmbientLaw` table they index and `points` the number of\n"
        "Gauss-Lobatto stations (1 to 7). Checked when the material-nonlinear analysis runs, the only one that\n"
        "reads it: the co-rotational analyses (`solve_nonlinear`, `arc_length_trace`, `ruin_load`), which are\n"
        "elastic, refuse a model with fibre declarations."),
    method<"Model.add_fiber_hinge(bar, fibers, laws, hinge_length, xi=0.5)", add_fiber_hinge>(
        "Declare bar `bar` a concentrated fibre hinge: one fibre section at relative abscissa `xi` weighted by\n"
        "`hinge_length` (m), the bar rigid elsewhere, axially as well as in bending (its torsion and shear stay\n"
        "elastic along it): it shortens and bends only by its hinge, so its elastic shortening is\n"
        "N·hinge_length/EA, not N·L/EA (a 0.2 m hinge on a 4 m column gives a twentieth of it), and its elastic\n"
        "deflections come from the hinge's rotation alone; declare the bar with `add_fiber_bar` where they matter. Needs both shear areas on the bar's section; checked when the\n"
        "material-nonlinear analysis runs. The co-rotational analyses refuse a model with fibre declarations."),
    method<"Model.solve_material_nl(max_iterations=60, tol_rel=1e-10, tol_abs=0.0, substeps=1, max_backtracks=40)",
           solve_material_nl>(
        "Solve the single load case (nodal forces) with the fibre bars as force-based elements, in `substeps`\n"
        "load increments of Newton iterations; returns `MaterialNlResults`. Each step goes to the minimum of\n"
        "the total potential energy along it (at most `max_backtracks` trials); a station whose fibres have\n"
        "yielded through deforms freely as a hinge, so loads up to the plastic collapse load of the discretised\n"
        "frame converge and a load above it ends in the collapse text (said proven when a move along the\n"
        "mechanism shows it). The energy search presumes fibre laws that do not soften; concrete laws do (the\n"
        "parabola-rectangle and Sargin laws drop to zero stress past eps_cu, the tension branch falls after\n"
        "cracking), while the steel laws hold their stress past eps_u and eps_ud. An increment whose\n"
        "iterations fail where a fibre softens is taken again from the last converged state in halves of what is\n"
        "left of it (at most 4 per increment), and its end again from the nearest state they reach; where a\n"
        "softening fibre still stops it the refusal names that fibre, its bar, station and strain, not a\n"
        "collapse; one that fails with no fibre softening is refused at once, since a shorter step only leads\n"
        "up to the same load: with the collapse text where the tangent stiffness has lost its positive\n"
        "definiteness, otherwise saying that the residual stayed above its tolerance. Every such refusal\n"
        "quotes the failing step's residual at its start and its tolerance there. A converged\n"
        "state with a fibre past its law's admissible strain (eps_u, eps_ud, eps_cu) is refused, naming the\n"
        "bar, station, fibre, strain and limit: the laws hold their stress there, the fibre has ruptured or\n"
        "crushed.\n"
        "A step converges when each kind's residual (forces, moments) is within `tol_rel` (in (0, 1)) of its\n"
        "scale or within `tol_abs`; a step's entry, before any iteration, is tested on `tol_rel` alone, so\n"
        "a loaded step always iterates and no floor returns the unloaded state. The fibre elements find their\n"
        "forces to a share of their own strains' size, so a small load, or the first of many substeps,\n"
        "converges as the whole load does.\n"
        "The solve is first order: equilibrium on the undeformed geometry, without P-Delta (sway) or P-delta\n"
        "(member bow) effects, so the collapse load of a slender or swaying frame comes out above its own, the\n"
        "more so as its axial forces near its elastic buckling load (Merchant-Rankine estimates the drop:\n"
        "1 / (1 / lambda_p + 1 / lambda_cr)); check it against `buckling_loads`."),
    method<"Model.model_fingerprint()", fingerprint>(
        "64-bit fingerprint of the structural model (option, nodes, bars, sections, materials, supports\n"
        "and cable elements; load cases and declarations do not enter it)."),
    method<"Model.support(node, dofs, rot_alpha=None)", support>(
        "Add a rigid support blocking the DOFs named in `dofs` (e.g. \"dx dy dz\"). `rot_alpha` rotates the\n"
        "support frame about global Z (radians); the blocked DOFs then act along the rotated axes."),
    method<"Model.elastic_support(node, kx=None, ky=None, kz=None, krx=None, kry=None, krz=None, "
           "rot_alpha=None)",
           elastic_support>(
        "Add an elastic support with one optional spring per DOF in the support frame (rotated by\n"
        "`rot_alpha` about global Z)."),
    method<"Model.elastic_full_support(node, k, rot_alpha=None)", elastic_full_support>(
        "Add a coupled elastic support: `k` is the column-packed lower triangle (21 values K00, K10 .. K50,\n"
        "K11 .. K55) of the symmetric 6x6 stiffness in the support frame. The DOFs stay free and the\n"
        "reaction is R = -K u."),
    method<"Model.unilateral_support(node, dofs, sign=1.0)", unilateral_support>(
        "Add a compression-only (DECOL) support: each listed DOF carries a reaction of the sign of `sign`\n"
        "only (+1: R >= 0, -1: R <= 0) and otherwise lifts off; resolved by `solve_uplift`. A `sign` of 0\n"
        "is refused when an analysis runs."),
    method<"Model.soil_spring(node, dof=\"dz\", f_lo=0.0, f_hi=...)", soil_spring>(
        "Declare a nonlinear soil spring: the reaction of the matching `elastic_support` DOF is clamped to\n"
        "`[f_lo, f_hi]` (no-tension soil: `f_lo = 0`; bearing cap: a finite `f_hi`); resolved by\n"
        "`solve_plastic_soil`, which refuses a spring without an elastic support spring on its node and DOF,\n"
        "on a DOF a support blocks, or a second one on the same DOF."),
    method<"Model.bar_soil(bar, kfx=0.0, kfy=0.0, kfz=0.0, kmx=0.0)", bar_soil>(
        "Put a bar on a uniform Winkler bed: moduli per unit length along local x, y, z and in torsion\n"
        "(each >= 0, checked when an analysis runs). Replaces any earlier bed of the bar and removes its soil\n"
        "zones. The bar's forces include the bed's share (end forces and in-span values), so its moments run on\n"
        "through unloaded nodes and `reaction` shows only what supports carry. The bar and its bed are solved\n"
        "together on pieces of `λ·L` at most 0.3, `λ = (k/(4EI))^¼` (axially and in torsion `(k/EA)^½`,\n"
        "`(kmx/GJ)^½`), condensed onto the bar's ends: one bar per member gives the beam on an elastic\n"
        "foundation under its own span loads (within a few parts in 1e5 of Hetényi), a moment release frees the\n"
        "bar's end rotation from the bed too (a hinge carries no moment), and end offsets carry the bed with the\n"
        "bar. The piece a dislocation or a shear slip falls in is split at its point, so the bed follows the jump;\n"
        "the pieces stop at 256 (`λ·L` up to about 77). A capped bed (`bar_soil_plastic`) is condensed alike."),
    method<"Model.bar_soil_zones(bar, zones)", bar_soil_zones>(
        "Put a bar on a piecewise Winkler bed: `zones` lists `[kfx, kfy, kfz, kmx, x_end]`, `x_end` the\n"
        "absolute abscissa of the zone's far edge. Zones take precedence over the uniform bed."),
    method<"Model.bar_soil_plastic(bar, axis=\"fz\", p_lim=0.0, pos=True, neg=True)", bar_soil_plastic>(
        "Cap a bar's Winkler bed: the soil reaction on `axis` (fx, fy, fz, mx) yields when its mean pressure\n"
        "along the whole bar reaches `p_lim` (force per unit length, finite); `pos`/`neg` admit a positive/negative\n"
        "reaction along the local axis (a no-tension bed under a horizontal bar: `axis=\"fz\", neg=False` with a\n"
        "`p_lim` beyond any pressure). The elastic modulus is that axis's `bar_soil` entry; resolved by\n"
        "`solve_plastic_soil_bars`. Only the mean is clamped: within a bar the pressure still varies elastically\n"
        "about it, so a lifted bar keeps a self-balanced pressure with tension at one end, which vanishes with\n"
        "the bar's length; mesh the bed finely where it lifts or yields. The bed acts on the bar's own end\n"
        "rotation as `bar_soil`'s does: a moment release on a capped bar carries no moment."),
    method<"Model.load_case(name=None)", load_case>("Create a load case and return a handle to add loads to it."),
    method<"Model.wind_loadcase(field, name=None)", wind_loadcase>(
        "**W-A wind.** Append the mean-wind load case of `field` (a `WindField`): drag and lift as global\n"
        "linear bar loads, the aerodynamic twist as nodal moments. The case takes the next load-case id and\n"
        "`name`; a refused field leaves the model unchanged. Whichever end a bar is drawn from, drag acts\n"
        "along the transverse wind D, lift along the upward normal L to the bar and D (on a vertical member:\n"
        "horizontal, L = z x D), and the moment about the bar axis a oriented so that a x D = L, positive\n"
        "turning D towards L (for a deck along x under wind along +y: about +x, lifting the downwind edge);\n"
        "the incidence is the wind's angle in that oriented frame, positive for wind from below."),
    method<"Model.solve()", solve>(
        "Run the linear-static analysis (factor once, solve all cases).\n\n"
        "It stays linear: a compression-only support (`unilateral_support`) holds both ways here, so its\n"
        "reaction may be a pull, and the cases combine as usual; `solve_uplift` lets it lift off."),
    method<"Model.solve_uplift()", solve_uplift>(
        "Static analysis with **DECOL unilateral supports** resolved by active-set iteration (Phase 4 uplift).\n\n"
        "Each load case is solved with every DECOL DOF held; where a reaction has the refused sign, the contact\n"
        "set comes from the problem reduced to the DECOL DOFs, one support released or held again at a time, and\n"
        "the model is solved with it. A load case the supports cannot carry (every DECOL support lifts off with\n"
        "nothing else holding the structure, or those that lift off leave it free to move) is refused naming\n"
        "the case and the supports."),
    method<"Model.solve_uplift_capped(cap=None)", solve_uplift_capped>(
        "`solve_uplift` with an iteration-cap override: `cap = None` keeps the production cap\n"
        "(2 x managed support DOFs + 10); a number replaces it so that the non-convergence path can be\n"
        "reached deterministically. Not a stable interface."),
    method<"Model.solve_uplift_plastic(caps)", solve_uplift_plastic>(
        "Static analysis with DECOL supports and elastoplastic support yield caps (`SupportYieldCap`) as one\n"
        "active set: a managed support DOF sticks at its plastic offset, lifts off, or slips at +-F_y. With\n"
        "caps the load cases form a loading history (case j+1 starts from the offsets case j left).\n"
        "Returns `(results, plastic_offsets)`, one final offset per cap in input order; equals\n"
        "`solve_uplift` without caps."),
    method<"Model.solve_uplift_plastic_capped(caps, cap=None)", solve_uplift_plastic_capped>(
        "`solve_uplift_plastic` with an iteration-cap override (`None` keeps the production cap). Not a\n"
        "stable interface."),
    method<"Model.solve_plastic_soil()", solve_plastic_soil>(
        "Static analysis with **nonlinear Winkler soil** (no-tension / capped springs registered via\n"
        "`soil_spring`), resolved by Newton steps on the springs that lift off or reach their caps, each with\n"
        "the exact minimum of the structure's energy along it. The reaction of a soil spring is the force the\n"
        "soil carries (clamped to its bounds, zero where it lifts off), so reactions balance the loads. A load\n"
        "case the springs cannot carry, or on which the structure can tip freely about the springs still\n"
        "bearing (no unique equilibrium), is refused naming the case."),
    method<"Model.solve_plastic_soil_capped(cap=None)", solve_plastic_soil_capped>(
        "`solve_plastic_soil` with an iteration-cap override (`None` keeps the production cap of 2000).\n"
        "Not a stable interface."),
    method<"Model.solve_plastic_soil_bars()", solve_plastic_soil_bars>(
        "Static analysis with distributed pseudo-plastic soil along bars (caps registered by\n"
        "`bar_soil_plastic`), resolved by the Newton steps of `solve_plastic_soil` on each capped bar's mean\n"
        "pressure, converging in a few steps. The bars' forces carry the soil's pressure (the change\n"
        "of shear along a bar is its clamped mean pressure times its length; zero where it lifts off), and\n"
        "`reaction` shows what supports carry. A load case that no pressures within the caps can balance (a strip\n"
        "that tips over, a load beyond the soil's bearing, a bed pulled off) raises `ValueError` naming the case:\n"
        "\"the capped bar beds cannot carry the loads: ...\"; so does one the beds leave free to tip or slide,\n"
        "naming the bars still bearing."),
    method<"Model.solve_plastic_soil_bars_capped(cap=None)", solve_plastic_soil_bars_capped>(
        "`solve_plastic_soil_bars` with an iteration-cap override (`None` keeps the production cap of\n"
        "2000). Not a stable interface."),
    method<"Model.modal_frequencies()", modal_frequencies>(
        "**Modal** natural angular frequencies `ω` (rad/s, ascending) from `[K]φ = ω²[M]φ` (consistent mass).\n"
        "Requires `rho` on the materials. `f = ω/(2π)`. DOFs without mass are condensed statically, as in\n"
        "`modal_analysis`."),
    method<"Model.modal_analysis(nodal_masses=...)", modal_analysis>(
        "Full **modal analysis** with seismic participation (`MASSE PROPRE`).\n"
        "`nodal_masses` lists `(node, [mx,my,mz,Ix,Iy,Iz])` lumped masses in global axes added on the node's\n"
        "free DOFs (entries on one node add up; each finite and >= 0, else refused naming node and entry). At a node whose support frame is turned (`rot_alpha`) the\n"
        "DOFs, masses and ground-motion directions are taken in that frame: a bearing guided at α carries\n"
        "`m cos²α` of the X mass and `m sin²α` of the Y mass. Returns a `ModalResult` with every mode of the\n"
        "free DOFs. Free DOFs without mass (floor masses `[m, m, 0, 0, 0, 0]` on bars without `rho`) follow\n"
        "the others statically: they are condensed out, the modes are those of the DOFs with mass (one per\n"
        "such DOF) and the shapes carry the condensed DOFs; DOFs without mass and without stiffness of their\n"
        "own are refused, naming them (a node turned by released bar ends alone: a released end turns with its\n"
        "bar and carries no mass onto its node). The low modes keep their accuracy however light some parts are against\n"
        "their stiffness (arms of 1e-9 kg/m on a 10 t/m deck)."),
    method<"Model.modal_analysis_full(nodal_blocks=...)", modal_analysis_full>(
        "**Full-block modal analysis** (`MASSE` / `MASSE SUP` and eccentric masses).\n"
        "`nodal_blocks` lists `(node, block6x6)` full nodal mass blocks (see `eccentric_point_mass`,\n"
        "`nodal_mass_from_lower`) in global axes, added entry by entry on the node's free DOFs (turned into\n"
        "its support frame first when it has one). An empty list gives results\n"
        "bit-identical to `modal_analysis()`; a purely diagonal block acts as the matching nodal mass. A block\n"
        "with a non-finite entry, a negative diagonal or a symmetric part that is not positive semi-definite\n"
        "(a motion of negative kinetic energy) is refused naming its node."),
    method<"Model.time_history(dt, force, u0=..., v0=..., rayleigh=..., scheme=\"average\", alpha=0.0, "
           "nodal_masses=...)",
           time_history>(
        "Direct **time-history** integration of `Mü+Cu̇+Ku=F(t)` (free DOFs, each along its node's support\n"
        "frame where `rot_alpha` turns it, as `ModalResult.mode_shape`). `force` is the per-step free-DOF\n"
        "load (row k at `t = k·dt`, e.g. from `seismic_force`); `u0`/`v0` the initial state (empty: at rest);\n"
        "`rayleigh = (a, b)` gives `C = a·M + b·K`; `scheme` is \"average\", \"linear\" or \"hht\" (HHT-α with\n"
        "`alpha` in [-1/3, 0]). `M` is the consistent bar mass plus `nodal_masses`, the lumped\n"
        "`(node, [mx,my,mz,Ix,Iy,Iz])` masses of `modal_analysis` (a deck carried as nodal masses acts only when\n"
        "given here, and in `seismic_force`). `dt` is finite and > 0; a non-finite load, initial value or Rayleigh\n"
        "coefficient, or under \"hht\" an `alpha` outside [-1/3, 0], is refused naming it (\"average\" and\n"
        "\"linear\" ignore `alpha`; a negative Rayleigh coefficient is\n"
        "taken: the motion it grows is that input's answer); so are DOFs with neither mass nor stiffness (a node turned by released bar ends alone: a\n"
        "released end turns with its bar and carries no mass onto its node). Unlike `modal_analysis`, which\n"
        "condenses DOFs without mass onto the others, the integration factors `M` (for the initial\n"
        "acceleration), so every free DOF needs mass: a model whose stiff DOFs carry none (floor masses given\n"
        "without their rotary inertia, bars of a material without rho) is refused with \"mass matrix not\n"
        "positive-definite\"; give those DOFs mass (the `Ix, Iy, Iz` of `nodal_masses` on rotations, rho on the\n"
        "bars' material) or restrain them. K_eff is factored once. Returns `(displacements, velocities,\n"
        "accelerations, energy)`, row 0 the initial state."),
    method<"Model.seismic_force(dir, accel, nodal_masses=...)", seismic_force>(
        "Build a seismic excitation force history `F_n = −(M r_dir)·a_g(t_n)` from a ground accelerogram\n"
        "`accel` in global direction `dir` (0..5: X, Y, Z, rotations about the global axes), one free-DOF\n"
        "vector per sample, for `time_history`; `r_dir` is written in each node's support frame (a guide at\n"
        "α takes `cos α` of an X motion); `M` is the consistent bar mass plus `nodal_masses` (as in\n"
        "`modal_analysis` and `time_history`: give the same list to both). The samples are taken as given: a\n"
        "non-finite one makes its row non-finite, which `time_history` refuses naming the step."),
    method<"Model.harmonic_force(node, comp, amplitude, omega, dt, nsteps)", harmonic_force>(
        "Build a harmonic excitation force history `F(t)=amplitude·sin(ω t)` on `(node, comp)` for `nsteps+1`\n"
        "samples at `t = n·dt`, one free-DOF vector per sample; `comp` runs along the node's support frame\n"
        "where `rot_alpha` turns it (a component the frame blocks is refused). Then `dt` must be a finite step\n"
        "> 0; `amplitude` and `omega` are taken as given: a non-finite one flows into the samples, which\n"
        "`time_history` refuses naming the step."),
    method<"Model.bar_force_history(u, bar)", bar_force_history>(
        "**Bar internal-force history.** Recover bar `bar`'s LOCAL 12-component end forces\n"
        "`(N, Ty, Tz, Mx, My, Mz)` at the origin then the extremity, `f = Ke·(R·u)` (Ke with the bar's Winkler bed),\n"
        "at every step of a free-DOF displacement history `u` (the first item of `time_history`); no span loads. Every\n"
        "row holds exactly the free-DOF count (a full six-per-node row, as the modal and spectral results give, is\n"
        "refused naming both lengths). Bars with releases, end offsets or a rotated support frame at an end are\n"
        "refused."),
    method<"Model.results_to_json(results, generator=\"kestrane\", note=\"\")", results_to_json>(
        "**Results store.** Serialize the solved results to a JSON string (round-trips via\n"
        "`results_from_json`). `generator`/`note` are recorded as provenance. Results computed on another model\n"
        "(other nodes, node positions, bars or bar end nodes) raise `ValueError` naming what differs."),
    method<"Model.write_vtu(results, path)", write_vtu>(
        "**VTU export (ParaView).** Write a `.vtu` with the bar mesh, one displacement vector field per\n"
        "solved case, and the case-0 bar end forces `(N, Ty, Tz, Mx, My, Mz)` as cell data. Results computed on\n"
        "another model (other nodes, node positions, bars or bar end nodes) raise `ValueError` naming what\n"
        "differs, and no file is written."),
    method<"Model.vtu_string(results)", vtu_string>(
        "The VTU document as a string (same content as `write_vtu`)."),
    method<"Model.write_xdmf(results, path)", write_xdmf>(
        "**XDMF export (ParaView/HDF-style).** Same mesh + fields as `write_vtu`, in XDMF."),
    method<"Model.influence_line(kind, load_nodes, load_comp=2, node=None, comp=2, bar=None, xi=1.0, "
           "force_comp=\"my\")",
           influence_line>(
        "Influence line of one effect for a unit load moved over `load_nodes`, listed along the deck line in\n"
        "either direction. The line's abscissa is the first node's X plus the distance from node to node in plan\n"
        "(X-Y, or X-Z in a plane model): the nodes' X for a line drawn along +X, and the same lengths, hence the\n"
        "same traffic extremes, for the deck drawn along Y or at any plan angle. Nodes at one plan point share\n"
        "an abscissa (a step); a list that turns back by more than a right angle is refused naming the node.\n\n"
        "`kind` is \"reaction\" or \"displacement\" (of `node`, global component `comp` 0..5) or \"bar_force\"\n"
        "(of `bar` at relative abscissa `xi` 0..1, component `force_comp`: n, ty, tz, mx, my, mz).\n"
        "`load_comp` is the unit-load DOF direction (default 2 = dz). A `node` or `bar` the model does not\n"
        "have, a reaction `node` without a support, a `comp` past 5 or an `xi` outside [0, 1] raises\n"
        "`ValueError` naming it. Returns an `InfluenceLine` with its traffic methods.\n\n"
        "The unit load is +1 N along global `load_comp`: upward for the default +dz, and for `load_comp=1`\n"
        "(+dy) in a plane model. Gravity traffic acts the other way, so its effect is the ordinate with its sign\n"
        "turned, and the `(max, min)` of a traffic extreme (`lm1`, …) on the line is the gravity load's\n"
        "`(-min, -max)`: a bearing's downward reaction under traffic is minus the `min` (or pass negated loads).\n"
        "The ordinates are per N: a reaction or force per N, a moment in N·m/N = m, a displacement in m/N."),
    method<"Model.add_carriageway(bars, chargeable_width, class=1)", add_carriageway>(
        "Declare a carriageway over the carried deck-line `bars` with its chargeable width (m) and Fascicule 61\n"
        "bridge class (1, 2 or 3); returns a `Carriageway` (the model is not changed)."),
    method<"Model.influence_surface(kind, node_grid, load_comp=2, node=None, comp=2, bar=None, xi=1.0, "
           "force_comp=\"my\")",
           influence_surface>(
        "Influence surface of one effect swept over a grid of deck nodes `node_grid`: its rows are lines along X\n"
        "(girders) at their own Y, its columns positions along X. The grid may be skewed (rows offset by\n"
        "y·tanθ): its columns straight and parallel, each cell a parallelogram read bilinearly along its sides.\n"
        "The columns are sorted by the X of the first row's nodes and the rows by the Y of the first column's\n"
        "nodes, whatever order the grid lists them in. `kind` and the effect arguments are those of\n"
        "`influence_line`. Returns an `InfluenceSurface` with convoy helpers. The unit load points up for the\n"
        "default `load_comp=2` (+dz), as in `influence_line`: a gravity load's effect is the ordinate with its\n"
        "sign turned.\n\n"
        "A grid whose columns all lie at one X (a deck drawn along Y with its rows along Y: list its rows along\n"
        "X and give the wheels' `dx` along X) or whose rows all lie at one Y is refused naming the coordinate,\n"
        "and a node off the grid that its rows and skew set out (farther than 1e-6 of the grid's plan extent: a\n"
        "row whose nodes do not share one Y, a column that bends or leans unlike the first) naming the first\n"
        "such node; `scattered_influence_surface` reads any layout.\n\n"
        "Analysis failures raise `ValueError` \"influence surface failed: …\" (the prefix is kept: unlike\n"
        "`scattered_influence_surface`, which raises the sweep's text alone)."),
    method<"Model.scattered_influence_surface(kind, node_ids, load_comp=2, node=None, comp=2, bar=None, xi=1.0, "
           "force_comp=\"my\")",
           scattered_influence_surface>(
        "Scattered influence surface over a flat list of deck nodes `node_ids` (any layout), for the\n"
        "effect `kind` (\"reaction\", \"displacement\" or \"bar_force\", with the effect arguments of\n"
        "`influence_line`); `load_comp` is the unit-load DOF. Returns a `ScatteredInfluenceSurface`. The unit\n"
        "load points up for the default `load_comp=2` (+dz), as in `influence_line`: a gravity load's effect is\n"
        "the ordinate with its sign turned.\n\n"
        "Analysis failures raise `ValueError` with the sweep's text alone (no prefix, unlike\n"
        "`influence_surface`)."),
    method<"Model.moving_convoy_force(path, axles, segments, speed, comp, r0, dt, nsteps)", moving_convoy_force>(
        "Build a **moving-convoy** dynamic excitation force history: a Fascicule-61 / EN convoy\n"
        "(`axles` `[(offset, load), …]`, `segments` `[(start, length, total), …]`) travels at `speed` (m/s) along\n"
        "the deck `path` `[(node, s), …]` (s ascending), its reference at `r0 + speed·dt·k` at step k; loads act in\n"
        "global direction `comp` (0..5). An axle is shared linearly between its two stations; a block loads\n"
        "every station by its overlap with the station's tributary length, so the stations carry exactly the\n"
        "block's load on the path (a block shorter than the rounding of its position loads, whole, the station\n"
        "whose tributary holds it). A load stands at `offset + reference`: for the whole convoy to enter from\n"
        "off the path, `r0` must be at most `s_first − max(offsets, block ends)` whatever their sign (e.g.\n"
        "`−max(offset)` for the `hslm_a` trains on a path from s = 0). Returns `nsteps + 1` free-DOF load\n"
        "vectors for `time_history`, each holding one load per free DOF in equation order: node by node in\n"
        "creation order, ux, uy, uz, rx, ry, rz of each (along its support frame where `rot_alpha` turns it), the\n"
        "blocked ones skipped. The history carries no mass: `time_history` integrates it with the bars' own mass\n"
        "plus the `nodal_masses` given to it. Axles and segments are taken as given, but for a NaN offset or start\n"
        "and a length that is not > 0, refused once the history's own checks pass (an infinite offset or start\n"
        "keeps its meaning: off the path, and an infinite length no load per metre); `speed`, `dt`, `r0` and the\n"
        "path's stations are finite (a speed of 0 holds the convoy, a negative one runs it backwards)."),
    method<"Model.hslm_resonance_sweep(path, axles, segments, comp, privileged_free_dof, speeds, rayleigh=..., "
           "scheme=\"average\", alpha=0.0, r0=None, nsteps_per_crossing=None)",
           hslm_resonance_sweep>(
        "**HSLM dynamic resonance sweep.** For each speed in `speeds` (m/s, each finite and > 0), run\n"
        "the moving-convoy time history of the train (`axles`, `segments`) over `path` with `rayleigh = (a, b)`\n"
        "damping (omitted: none) and `scheme` as in `time_history`. The reference starts at `r0`, or, when `r0`\n"
        "is None, at `s_first − max(offsets, block ends)`, so every load starts off the path and the whole\n"
        "train crosses; it runs over the path length plus the axle extent (further if the rearmost load is\n"
        "still on the path) in `nsteps_per_crossing` steps (at most 1e9; 0 counts as 1). By default (None) a\n"
        "crossing takes 1000 steps, or more so that 100 fall in each period of the modes that move `comp` along\n"
        "the path (bar mass; at the path's nodes at least half their motion in `comp`) up to four times the\n"
        "lowest of them: the deck's vertical fundamental and the modes above it, not a sway on elastomeric\n"
        "bearings below them. A mode of frequency f resonates at v = f·D/i vibrating at f whatever i, and the\n"
        "average-acceleration rule then lengthens its period by 0.033 % at most, so the response around the\n"
        "resonances comes within 1 % of an exact integration (1000 steps over the crossing of a 400 m train read\n"
        "the second and third resonance peaks of a 20 m span 5–7 % low; 100 steps per period of a 1.24 Hz sway\n"
        "read a 5 Hz deck's up to 16 % off; resolving a 120 m tied arch's modes up to an octave above its\n"
        "fundamental read the second-harmonic resonance of its third mode up to 2.4 % off). That band holds\n"
        "every mode the train's first four harmonics (i = 1 to 4) set resonating at speeds up to the lowest\n"
        "mode's first resonance (v ≤ f1·D); faster, higher modes resonate at those harmonics with fewer\n"
        "steps, and `nsteps_per_crossing` resolves them. A given count is used as it\n"
        "is. The integration then\n"
        "goes on at the same time step for two fundamental periods of the model (bar mass) after the crossing,\n"
        "so the free vibration after the last axle leaves counts. Returns `[(speed, peak), …]` in the order of\n"
        "`speeds`, the peak being the largest |u| of free DOF `privileged_free_dof` over the whole record (an\n"
        "index beyond the free DOFs is refused). Free DOFs are counted in equation order, as the rows of\n"
        "`time_history`: node by node in creation order, ux, uy, uz, rx, ry, rz of each (along its support frame\n"
        "where `rot_alpha` turns it), the blocked ones skipped: with the first node's six DOFs blocked and the\n"
        "others free, uz of the third node created is free DOF 2·6 + 2 − 6 = 8. The mass is the bars' own (their consistent mass):\n"
        "nodal masses, such as `nodal_masses` given to `modal_analysis` or `time_history`, do not enter the\n"
        "sweep; for a deck whose mass is partly nodal, run `moving_convoy_force` and `time_history` with\n"
        "`nodal_masses` speed by speed. All or nothing: a refused speed raises and no partial list\n"
        "is returned. Every number of `axles` and `segments` is finite (a length > 0), refused by name before\n"
        "the sweep runs."),
    method<"Model.influence_line_about(tangent, kind, load_nodes, load_comp=2, node=None, comp=2, bar=None, "
           "xi=1.0, force_comp=\"my\")",
           influence_line_about>(
        "Influence line by the unit-load sweep on the structure that `tangent` (a `TangentState`) was linearised\n"
        "on: the stage's working model with its section rebindings, or the model itself for a static case. The\n"
        "effect arguments are those of `influence_line`. The tangent must belong to this model (same structural\n"
        "fingerprint), be converged and unregularised, and not be a cable-aware state. The unit load points up\n"
        "for the default `load_comp=2` (+dz), as in `influence_line`: a gravity load's effect is the ordinate\n"
        "with its sign turned."),
    method<"Model.solve_nonlinear(max_iterations=30, tol_rel=1e-10, tol_abs=0.0, tol_energy_rel=1e-12, "
           "tol_energy_abs=0.0, substeps=1, max_backtracks=40, allow_unstable=False, allow_snap_through=False)",
           solve_nonlinear>(
        "**Co-rotational** static equilibrium of the model's single load case of nodal forces (a factored\n"
        "combination is one load case holding each case's loads times its factor): large\n"
        "displacements and rotations, full Newton with the consistent tangent and `substeps` equal load\n"
        "increments. The Newton descends the total potential (strain energy less the work of the loads): a\n"
        "tangent with negative pivots is shifted by a multiple of its diagonal until definite, so the\n"
        "iteration leaves an unstable equilibrium and ends on a stable one where one is within reach.\n"
        "Full steps are taken while the potential falls below the last checkpoint's within six steps (the\n"
        "linearised step stretches bent chords, which the next step undoes); otherwise the iteration returns\n"
        "to the checkpoint and backtracks, at most `max_backtracks` trials. An increment that fails short of\n"
        "the rotation chart is split in halves from its start, at most 4 times deep. Converged when each\n"
        "kind's residual (forces, moments, so the test does not change with the length unit) and the energy\n"
        "norm meet their relative tolerances, each in (0, 1) (or their absolute\n"
        "floors, 0 disables them; an increment's entry is tested on `tol_rel` alone, so a loaded increment\n"
        "always iterates and no floor returns the unloaded state); each kind's scale is the largest of its loads, assembled internal forces and\n"
        "element end forces, so it stays above rounding where forces cancel.\n"
        "After each increment the equilibrium path is followed from the increment's start in load steps of a\n"
        "local Newton, each kept near the tangent's prediction from both its ends (its iterations are not\n"
        "counted), so that a step from just below a limit point, whose compliance is large, does not cross\n"
        "to the far side unseen. Where it reaches\n"
        "the increment's load at another state, that state is taken; where it turns back at a limit point\n"
        "first, the descent's state lies past a snap-through (an arch, a toggle or a dome snapping through\n"
        "is failure), and the solve is refused with the limit's load level, pointing to `arc_length_trace`\n"
        "and `ruin_load`, whatever the number of increments, unless `allow_snap_through=True`, which returns\n"
        "that state with `snapped_through` set. An increment that finds no equilibrium past a limit point is\n"
        "refused with the same level. Where the path instead goes on past a point at which its tangent loses\n"
        "definiteness (a bifurcation: a shallow arch's antisymmetric buckling before its symmetric peak, a\n"
        "straight column's Euler load), a stable state that the solve reaches afterwards lies on another branch,\n"
        "and is refused with the bifurcation's load level, or returned flagged `snapped_through` under\n"
        "`allow_snap_through=True`, whatever the number of increments (one that ends on the bifurcation\n"
        "included; close to it the steps read the tangent at their prediction where the local Newton, on a\n"
        "nearly singular tangent, strays); an unstable state on the path itself is refused as below. Where the\n"
        "local Newton cannot follow the path and finds neither a limit point nor a loss of definiteness, the\n"
        "increment's own stable state is kept, unchecked. Nodal rotations are limited to pi - 0.04 by the element's rotation\n"
        "chart; a solve stopped there says so. Each bar measures the rotations of its ends within its chord\n"
        "as angles (a rotation vector each, limited to 0.7 rad: a solve that needs more is refused naming the\n"
        "bar, and a finer mesh passes it), so a tip moment turns a cantilever's tip by exactly M L / EI on any\n"
        "mesh, every bar's end moments M; its nodes, though, lie on a circle of their own, each bar a straight\n"
        "chord turned by psi = M L / (EI n), and the tip lies about psi^2 / 24 of L off the arc (at 0.5 rad,\n"
        "1.04 % of L with one bar, 0.26 % with two, 0.016 % with eight). Nodal moments stay fixed\n"
        "in global axes as their node rotates (their load stiffness is in the tangent). The tangent at the\n"
        "converged state is factorised for its inertia (`negative_pivots` of the result): an unstable\n"
        "equilibrium (negative pivots, past a limit or bifurcation point) is refused unless\n"
        "`allow_unstable=True`; under nodal moments only an odd count of negative eigenvalues of the whole,\n"
        "non-symmetric tangent (a negative determinant) is certain and refused.\n"
        "Each bar is linear in its co-rotated frame, without the P-delta between its ends, so one or two bars\n"
        "per member are unconservative in compression: the AISC 360-16 Commentary's cantilever column (Case\n"
        "2) reads its tip deflection 14 % and its base moment 6.2 % low from one bar at 150 kips, 24 % and\n"
        "15 % at 200, and 8.6 % and 5.2 % from two bars at 200. The error grows towards the member's critical\n"
        "load: a pinned member under a small mid-span load reads its mid-span deflection and moment 4.7 % and\n"
        "2.1 % low from four bars at half its Euler load, 16.7 % and 12.7 % at 0.8 of it; eight bars 1.3 % and\n"
        "0.6 %, then 5.0 % and 3.8 %. Returns a `NonlinearResults`."),
    method<"Model.solve_second_order(case=0, max_iterations=30, tol_rel_du=1e-12, tol_rel_res=1e-10)",
           solve_second_order>(
        "**Second-order (P-Delta)** equilibrium of the load case at position `case`: the fixed point\n"
        "`[K_e - KG(N(u))] u = F`, at most `max_iterations` tangent factorisations. Converged when the\n"
        "displacement change and the residual meet `tol_rel_du` and `tol_rel_res`, or the rounding floors\n"
        "of the pass where these are larger (the solve's forward error, from one step of iterative\n"
        "refinement, and the rounding of the residual's sums), so that arches of a thousand bars converge\n"
        "with the defaults; a refusal quotes the tolerances in force. The bar end forces include the\n"
        "geometric term KG(N) d, so they balance the reactions and vanish at pins. Between the ends,\n"
        "`bar_force_at` My, Mz and `bar_disp_at` solve the beam-column along the bar under its axial force\n"
        "(taken constant, the mean of its ends), its end forces and its span loads: exact for a bar between\n"
        "pins (the AISC 360-16 Commentary's Case 1 from one bar), otherwise as good as the end moments,\n"
        "whose mesh error a compressed bar amplifies as it nears its own Euler load pi^2 EI / L^2: one\n"
        "clamped-clamped bar at half that load reads its mid-span moment 36 % high, two bars 0.9 %, so cut\n"
        "compressed members into two bars at least. Ty and Tz stay in the bar's local axes. `case` is a load\n"
        "case, not a combination: second-order responses do not add up, so a factored combination is solved\n"
        "as one load case holding each case's loads times its factor. Returns a `SecondOrderResults`."),
    method<"Model.buckling_loads(ref_case=0)", buckling_loads>(
        "**Linear-buckling** critical load multipliers `λ` (ascending) for reference load case `ref_case`\n"
        "(a position in the load-case list): the positive eigenvalues of `[K]x = λ[KG(N_ref)]x`; empty when\n"
        "the case compresses no bar. The reference is a load case, not a combination: the multipliers of a\n"
        "factored combination are those of one load case holding each case's loads times its factor."),
    method<"Model.buckling_modes(ref_case=0)", buckling_modes>(
        "Linear-buckling **mode shapes** about a reference load case (eigenvalue `λ` + full-DOF shape).\n"
        "Returns `BucklingMode` objects in ascending `factor` order. A combination is buckled as one load case\n"
        "holding each case's loads times its factor."),
    method<"Model.buckling_modes_two_state(cte_case, var_case)", buckling_modes_two_state>(
        "Two-state linear-buckling mode shapes `[K − KG(N_cte)]x = λ[KG(N_var)]x`.\n"
        "Case `cte_case` stays at its full value, case `var_case` is scaled. Both are load cases, not\n"
        "combinations: a factored state is one load case holding each case's loads times its factor."),
    method<"Model.buckling_lambda_bisection(var_case=0, cte_case=None, lambda_tol_rel=1e-12, lambda_max=1e12)",
           buckling_lambda_bisection>(
        "**FLAMBEMENT critical multiplier by lambda-bisection**: the smallest `λ > 0`\n"
        "at which `K − KG(N_cte) − λ·KG(N_var)` stops being positive-definite, bracketed by doubling up to\n"
        "`lambda_max` and bisected on the LDLT inertia to `lambda_tol_rel`. Both states are load cases, not\n"
        "combinations: a factored state is one load case holding each case's loads times its factor."),
    method<"Model.lateral_torsional_buckling(member_bars, ref_case=0)", lateral_torsional_buckling>(
        "**Lateral-torsional buckling (LTB)** of a straight prismatic member — an ordered chain of\n"
        "collinear bars sharing one section with warping constants, each joined to the next end to end and\n"
        "drawn in either direction (a frame beam drawn from both columns towards its middle is one member) —\n"
        "under the moments and axial forces of load case `ref_case` (a load case, not a combination: a factored\n"
        "combination is one load case holding each case's loads times its factor). Returns an `LtbResult`\n"
        "(`Mcr = Λ · M_ref`). The member runs along the first bar listed, as it is drawn. Each bar is cut\n"
        "into 40 sub-elements, or into its share by length of 640 for the member when that is fewer (one at\n"
        "least), and the eigenproblem is solved on the band of the member's DOFs, so the cost grows linearly\n"
        "with the bars and a member cut finely keeps its multiplier (a 40 m plate girder in 8 to 1,000 bars\n"
        "within 1e-4 of the energy solution, in any units). The band factor's rounding grows as the fourth\n"
        "power of the sub-elements: a member whose rounding could move the multiplier by more than 0.1 %\n"
        "(some 2,000 bars or more) is refused, naming it. `LtbResult.mode` lists the sub-elements' nodes.\n"
        "The member is held by the blocked DOFs of the supports at its nodes, its ends and the bar ends\n"
        "between them alike, read in each support's frame (springs hold nothing): the lateral translation\n"
        "(along the strong axis, across the weak one), the twist (rotation about the member axis) and the\n"
        "lateral slope, the rotation about the section's weak axis: `rz` for a member along x whose strong\n"
        "axis is its local y (iy > iz), `ry` when iz > iy; for a member along another direction, the\n"
        "rotation about its local weak axis in the support's frame. Blocking the strong-axis rotation instead\n"
        "clamps the member in its own plane and changes the reference moments: an IPE 400 over 6 m under\n"
        "10 kN/m between forks gives Λ = 5.77, with `rz` also blocked at both ends (lateral slope held) 10.12,\n"
        "with `ry` blocked instead 19.94. Every end and support warps freely: no warping restraint is\n"
        "modelled.\n"
        "Both end nodes must be supported, each blocking the lateral translation or the twist, and supports\n"
        "that leave the member free to twist or sway as a whole are refused. In a plane or grillage model\n"
        "the out-of-plane DOFs hold the member only where a support blocks them.\n"
        "Loads act at the shear centre: a load on the top flange is more severe (a UDL on the top flange of\n"
        "an IPE 300 over 6 m between forks buckles at 0.77 of the shear-centre value) and is not represented.\n"
        "`beta_x` follows the sign rule of `add_warping_section`; the analysis's moments decide which flange\n"
        "is compressed. A mono-symmetric section (beta_x ≠ 0) under axial compression is refused: its\n"
        "flexural-torsional buckling couples through the shear centre's offset from the centroid, which the\n"
        "section records do not carry."),
    method<"Model.spectral_buffeting(modes, field, aero, zeta, gust_period=600.0)", spectral_buffeting>(
        "**Wind: spectral buffeting.** Frequency-domain gust response over the modes of `modes` (a\n"
        "`ModalResult`) to the turbulence `field` (a `TurbulenceField`) on the sections of `aero` (a `WindField`),\n"
        "with modal damping ratio `zeta` and gust reference period `gust_period` (s). The response is\n"
        "integrated (trapezoid rule) over the field's frequency grid with points added around each mode's\n"
        "resonance where the grid is coarser than it (a spacing of zeta f / 2 across the peak, growing as a\n"
        "tenth of the distance to f out to f / 2), so the RMS does not depend on where the modes fall\n"
        "between grid points; `frequencies` and the PSDs are on that integrated grid. Returns a\n"
        "`WindSpectralResult`: response PSDs, RMS, peak factors, the mean response and the extremes\n"
        "mean +- peak. The mean is the static response to the mean-wind load case under the mean velocity\n"
        "pressure, also for a field built with `peak=True`. Forces follow `wind_loadcase`'s frame: the\n"
        "along-wind gust u drives drag, lift and moment, the vertical gust w turns the incidence by its\n"
        "component along the lift direction (none on a vertical member), the lateral gust v gives no force;\n"
        "the moment is positive turning the drag towards the lift (nose-down for a level deck), the\n"
        "opposite of the usual aerodynamic sign. Each bar is one station at its mid-point, fully coherent\n"
        "over its length (on the safe side, converging as the mesh is refined): keep bars well below\n"
        "`U / (n c_y)` at the highest mode of interest n (3.7 m for 37 m/s, 1 Hz and c_y = 10). The\n"
        "coherence between stations reads their separations across the mean wind (`davenport_coherence`),\n"
        "so a deck gives the same response whatever axis it is drawn along. Pass `modes.leading(n)` or\n"
        "`modes.up_to_frequency(f_max)` to run on the modes that matter (the cost grows with their cube)."),
    method<"Model.spectral_buffeting_aeroelastic(modes, field, aero, zeta, gust_period=600.0, aeroelastic=True)",
           spectral_buffeting_aeroelastic>(
        "**Wind: aeroelastic buffeting.** `spectral_buffeting` with, when `aeroelastic` is true, the\n"
        "quasi-steady aerodynamic damping of each mode (from the coefficient slopes) added to `zeta`, read on\n"
        "each bar's two strips as `flutter_speed` reads their motion, in the profile's mean wind U at the\n"
        "bar's mid height, not in one speed for the deck as there (a simply supported beam's heave within\n"
        "2.1e-5 of rho U b C_L' / (4 omega m) in 10 bars)."),
    method<"Model.flutter_speed(modes, aero, derivs, zeta, sweep)", flutter_speed>(
        "**Wind: flutter.** Critical flutter speed of the bars with sections in `aero` (a `WindField`)\n"
        "over the elastic modes of `modes` (a `ModalResult`), with Scanlan derivatives `derivs` (an\n"
        "`AeroDerivatives`), structural damping ratio `zeta` and the speed range `sweep` (a `FlutterSweep`).\n"
        "Each elastic mode the strips see starts a branch at its root in still air (the air's mass added to\n"
        "the structure's: a light mode's frequency falls far below its own), at the speed where the lowest\n"
        "mode's reduced frequency B ω / U is 100 (or at `u_min` when lower); each branch is followed\n"
        "from speed to speed by a p-k iteration to an eigenvalue of the modal state matrix (matrices built at\n"
        "the trial frequency, the root nearest the previous one taken until the frequency settles), in steps\n"
        "no longer than the sweep's, shortened (down to its range over 65536) until every root moves by less\n"
        "than a third of its distance to the state matrix's other roots (so that no branch takes another's\n"
        "root), no damped branch's damping moves by more than half its distance to zero, and no branch's\n"
        "reduced frequency passes a knot of a tabulated derivative but at a step's end (a window of negative\n"
        "damping can open and close between two knots). The end of every step, `u_min` included, is judged on\n"
        "every root: the branches', and each root of the state matrix that no branch holds, settled at its own\n"
        "frequency (followed from there on while damped), and besides on a census of the p-k roots over the\n"
        "band the modes span, which finds the roots a fold of the roots over the speed opens where no branch\n"
        "reaches (a table bending at its knots does it). The critical speed is the first speed where any\n"
        "root's damping crosses zero, bisected on that root (one no branch held traced back to the last step\n"
        "end that found it damped) to a root of zero damping: the same for every count of intervals and\n"
        "every `u_min` below it. A root already undamped at `u_min` is unstable at the lower bound, whatever\n"
        "the sweep's first step would have found. A coarse sweep costs the steps its roots need. The still\n"
        "deck diverges where det(K - U² K_a) = 0, K_a the strips' stiffness at zero frequency per unit U²\n"
        "(the flat plate's lift slope 2π at the quarter chord; a table's K² H3, K² A3... at its first row, held\n"
        "below it as quasi-steady slopes), solved from the eigenvalues of the modal matrices; the critical\n"
        "speed is the lower of flutter and divergence and `instability` says which (the sweep stops a\n"
        "millionth short of the divergence speed, so a flutter closer to it is reported as the divergence).\n"
        "A divergence at or below `u_min` is unstable at the lower bound. Modes the\n"
        "strips do not see (heave and twist below 1e-9 of the largest mode's) keep their structural root and\n"
        "leave the coupled problem. The air acts on two strips per bar, at 1/2 ∓ 1/√6 of its length, each\n"
        "over half of it. Every strip sees one uniform wind, the speed under test: the sweep's speeds and\n"
        "`u_cr` are that speed, the same over the whole deck whatever the height of its bars, to be set\n"
        "against the mean wind the site gives at the deck's height. The field's profile only has to give a\n"
        "finite speed > 0 at each bar's mid height (a bar at or below a logarithmic profile's `z0` is\n"
        "refused); its shape does not move the result. A strip reads the heave through the bar's\n"
        "cubic bending shapes (its end rotations, as the consistent mass does, releases aside) and the twist\n"
        "linearly. For a twist linear along the bar the two sum to the mean of the consistent and the lumped\n"
        "integrals, whose errors in the square of the bar length cancel against the torsion's own: a clamped\n"
        "deck's divergence speed converges as the fourth power of the bar length (2.0e-5 low in 10 bars,\n"
        "7.9e-8 in 40); a flutter speed keeps the error of the modes' own frequencies. Each branch's root is\n"
        "refined by inverse iteration on the n x n modal matrix of the n modes seen (one factorisation per\n"
        "speed, the branches side by side on the worker threads); a step's end where two branches hold one\n"
        "root is judged by an eigenvalue solve of the state matrix and the census by two or more, so a\n"
        "speed costs a few such solves and the whole grows as\n"
        "n^4 (a 30-bar deck on one thread: about 0.05 s on 20 modes, 2 to 3 s on all 179, whose highest zigzag between\n"
        "the bars): pass `modes.leading(n)` or\n"
        "`modes.up_to_frequency(f_max)` to keep those that matter. Returns a `FlutterResult`."),
    method<"Model.temporal_wind(field, aero, seed, dt, n_steps, opts, nodal_masses=...)", temporal_wind>(
        "**Wind: temporal stochastic.** Time-domain buffeting: turbulence synthesised (seed `seed`) at\n"
        "the bars with sections in `aero` (a `WindField`) from `field` (a `TurbulenceField`), quasi-steady\n"
        "forces on the bar ends, `n_steps` samples at step `dt` integrated with the options `opts` (a\n"
        "`TemporalWindOptions`), the mass being the consistent bar mass plus `nodal_masses` (as in\n"
        "`modal_analysis`). Returns a `WindTimeResult` about the mean-wind static response (under the\n"
        "mean velocity pressure, also for a field built with `peak=True`); forces as in `spectral_buffeting`."),
    method<"Model.arc_length_trace(arc_length, max_steps=100, max_iterations=20, tol_rel=1e-10, tol_abs=0.0, "
           "max_cuts=8, desired_iterations=0, stop_lambda=..., stop_disp_inf=...)",
           arc_length_trace>(
        "**Arc-length** (cylindrical, Crisfield) continuation of the single load case of nodal forces on the\n"
        "co-rotational frame (a factored combination is one load case holding each case's loads times its\n"
        "factor), through limit points: steps of free-DOF increment norm `arc_length`, each\n"
        "corrected by at most `max_iterations` iterations and cut at most `max_cuts` times; `desired_iterations`\n"
        "> 0 adapts the arc length, otherwise a step converging in at most `max_iterations` / 4 iterations\n"
        "doubles a cut arc back, up to `arc_length`. The trace ends after `max_steps` steps, at the first point\n"
        "whose |lambda| reaches `stop_lambda` or whose displacement max-norm reaches `stop_disp_inf` (both\n"
        "default +inf), or for lack of progress at a point reached with an arc below `arc_length` /\n"
        "2**`max_cuts`, or where a node's rotation reaches the element's rotation chart limit (pi - 0.04);\n"
        "`ArcTrace.end_reason` says which. The path is the discrete model's: each bar is linear in its\n"
        "co-rotated frame, so one or two bars per member soften too little in compression and place limit\n"
        "and bifurcation points too high (a fixed sway portal's by 9 % with two bars per member);\n"
        "four bars per member bring them within about 2.5 %, eight within about 0.8 %. Returns an `ArcTrace`."),
    method<"Model.ruin_load(lambda_init=1.0, growth=2.0, lambda_max=1e12, lambda_tol_rel=1e-6, substeps=4, "
           "max_iterations=30, tol_rel=1e-10, max_backtracks=40, tol_abs=0.0)",
           ruin_load>(
        "**Ruin load**: a certified bracket of the first limit or failure multiplier of the single load case\n"
        "(a factored combination is one load case holding each case's loads times its factor),\n"
        "probing co-rotational equilibria from `lambda_init` growing by `growth` up to `lambda_max`, then\n"
        "bisecting to the relative width `lambda_tol_rel`; each probe ramps in `substeps` substeps of a local\n"
        "Newton (residual test `tol_rel`, floor `tol_abs`; the first full step of a substep on trust, then\n"
        "halving until the residual falls below the largest of the substep's last four, so that it fails\n"
        "rather than snap to a distant equilibrium past a limit point) and is judged by the inertia of its\n"
        "tangent. A substep that converges off the tangent predictions of its two ends is followed along the\n"
        "path from the last certified state in small load steps: its state on the path is certified, or the\n"
        "path's limit point is where the probe fails, so the bracket does not depend on `lambda_init` or the\n"
        "substeps. A divergence is probed again from the closer certified state. A bracket that closes on a\n"
        "divergence without a limit point (the compliance along the load growing towards it) is read as a\n"
        "bifurcation, next to which the local Newton fails on a nearly singular tangent, when the tangents along\n"
        "the prediction from the last certified state lose their definiteness within 1e-4 of the load past it:\n"
        "bisection on them closes the bracket, whose bounds then come from predicted, not converged, states\n"
        "(whose error grows with the square of that distance; the displacements returned are the lower one's\n"
        "prediction); without either it is refused.\n"
        "The bracket is the discrete model's: each bar is linear in its co-rotated frame, so one or two bars\n"
        "per member certify a ruin load above the structure's (a fixed sway portal's by 9 % with two bars\n"
        "per member, 2.5 % with four, where `buckling_loads` on the same mesh is within 0.4 %):\n"
        "use four bars per member for about 2.5 %, eight for about 0.8 %. Returns a `RuinLoad`."),
    method<"Model.add_cable_element(n1, n2, l0, ea, w=0.0)", add_cable_element>(
        "Add an elastic-catenary cable element between nodes `n1` and `n2`: unstrained length `l0`, axial\n"
        "rigidity `ea`, weight `w` per unstrained length along -Z (element data, always active). Returns its id\n"
        "(own id space). Checked when an analysis runs."),
    method<"Model.solve_cable_static(max_iterations=60, tol_rel=1e-10, substeps=1)", solve_cable_static>(
        "**Cable statics**: equilibrium of the frame with its exact elastic-catenary cables under the single load\n"
        "case, by Newton with `substeps` load increments. Returns a `CableStaticResults`.\n\n"
        "Only the cables are nonlinear: the frame is first order, its bars without the geometric stiffness of\n"
        "their axial forces (`solve_second_order` and `solve_nonlinear` refuse cables). On a 200 m deck hung\n"
        "from a 90 m pylon by 40 stays under 120 kN/m, that stiffness would add 1.04 % to the main span's\n"
        "mid-span deflection, 0.98 % to the pylon top's sway, 0.056 % to the pylon base moment (66.45 against\n"
        "66.42 MN·m) and move a stay's H by up to 0.48 % (24 stays: 0.95, 0.97, 0.082 and 0.36 %)."),
    method<"Model.solve_cable_static_about(u0, max_iterations=60, tol_rel=1e-10, substeps=1)",
           solve_cable_static_about>(
        "The cable statics with Newton started from the full-layout displacements `u0` (six per node, e.g. an\n"
        "earlier result's `u_full()`): the same equilibrium, another iteration path."),
    method<"Model.solve_deck_camber(targets, max_iterations=30, tol_dev_rel=1e-9, inner_max_iterations=60, "
           "inner_tol_rel=1e-10, inner_substeps=1)",
           solve_deck_camber>(
        "**Deck camber**: the fabrication offsets of the target nodes (`[(node, z), …]`) that bring the dead-load\n"
        "profile of the single load case onto the target z. Each pass solves the dead load on the shifted\n"
        "geometry (cable statics with the inner options when the model has cables, the linear solve otherwise)\n"
        "and corrects the camber: by the deviation itself on a frame; by a Newton step when cables hold the\n"
        "deck, its sensitivity taken from one more (warm-started) cable statics per target, so a pass costs\n"
        "as many solves as there are targets plus one. Returns a `CamberResults`. When the passes run out, the\n"
        "ValueError carries the largest deviation of each pass as its attribute `deviation_trace`."),
    method<"Model.tangent_of_case(results, case)", tangent_of_case>(
        "Saved tangent of case index `case` of `results` (from `Model.solve` of this model): the elastic stiffness\n"
        "of the whole model. Returns a `TangentState`."),
    method<"Model.tangent_of_cable_state(results)", tangent_of_cable_state>(
        "Cable-aware saved tangent of a converged `CableStaticResults`: the frame stiffness plus every cable's\n"
        "tangent at the converged geometry, each cable at the unstrained length the state was solved with (a\n"
        "reglage's or a form finding's adjusted lengths, from their `state()`). A state whose cables, re-solved\n"
        "at its displaced anchors, leave a force it does not hold (a state of another structure) is refused\n"
        "naming the residual. The loads of the state are not checked against the model's (a reglage's state carries\n"
        "its adjusted load amplitudes). Returns a `TangentState`."),
    method<"Model.cable_influence_about(tangent, node, comp, load_nodes, load_comp=2)", cable_influence_about>(
        "Displacement influence line of translation `comp` (0..2) of `node` for unit global forces of component\n"
        "`load_comp` at each of `load_nodes`, about the cable state of `tangent` (one solve, by reciprocity).\n"
        "The unit load points up for the default `load_comp=2` (+dz), as in `influence_line`: a gravity load's\n"
        "effect is the ordinate with its sign turned."),
    method<"Model.linearized_increment_about(tangent, case)", linearized_increment_about>(
        "First-order full-layout displacement increment of load case index `case` about the cable state of\n"
        "`tangent`: one solve of its saved operator."),
    method<"Model.modal_analysis_on_state(tangent, nodal_masses=...)", modal_analysis_on_state>(
        "**Full modal analysis about a saved state**: `modal_analysis` (participation, effective masses,\n"
        "lumped `nodal_masses`) with the stiffness `K_T − KG(N_state)` of the structure `tangent` was linearised\n"
        "on: tension stiffens, compression softens; past buckling the lowest ω are 0. DOFs without mass are\n"
        "condensed as in `modal_analysis`; a state whose DOFs without mass lost their stiffness is refused,\n"
        "naming them. Cable elements stiffen the state but carry no mass: lump each stay's mass w·l0/g half on\n"
        "each anchor in `nodal_masses` (left out, the first frequency of a 40-stay deck comes out 3.0 % high)."),
    method<"Model.modal_frequencies_on_state(tangent)", modal_frequencies_on_state>(
        "**Natural angular frequencies about a saved state** (rad/s, ascending): the modes of\n"
        "`[K_T − KG(N_state)]φ = ω²[M]φ` (consistent mass of the bars; cable elements carry none, see\n"
        "`modal_analysis_on_state` to lump it). About an unloaded static-case tangent it equals\n"
        "`modal_frequencies()` bitwise."),
    method<"Model.solve_phasage(concrete, t0, timeline, kernel=\"one_shot\")", solve_phasage>(
        "**Staged construction.** Run `timeline` from a fresh state, the clock starting at `t0` days, with\n"
        "the `Concrete` law and the creep kernel \"one_shot\", \"volterra\" or \"kelvin_chain\" behind its\n"
        "dates. Returns a `Phasage`. Each material keeps its one elastic modulus (`add_material`) for the\n"
        "whole history: a young concrete's lower modulus at an early release is not read (a 28-day modulus\n"
        "makes a camber at 2 days some 13 % too small); give the modulus of the age that matters.\n\n"
        "- \"one_shot\" (default): a quick estimate. At each date the forces a bar carries creep by the\n"
        "  increment of the creep coefficient φ(t, t0) of its concrete loaded at the age it had when\n"
        "  activated, whenever they were applied, and forces a restraint takes on later creep at the current\n"
        "  rate without recovery (the rate-of-creep method). Exact for loads held from the activation on.\n"
        "  " ONE_SHOT_ERRORS_DOC "\n"
        "- \"volterra\": every force change creeps from the day it was applied under the law's own creep\n"
        "  coefficient (superposition with each load's age); the cost grows with the number of changes.\n"
        "- \"kelvin_chain\": the same superposition under a Kelvin chain fitted to the law, with a fixed-size\n"
        "  state per bar, so a date costs the same however long the history (about 2.5 times one_shot's\n"
        "  cost); the only kernel whose dates run under the second_order regime, where a compression past\n"
        "  the effective Euler load N_E/(1 + φ) creeps towards buckling without bound (`Timeline.set_regime`).\n\n"
        "Each bar's concrete has its own age: `t0` is the age of the concrete activated at the start, and a\n"
        "bar activated later is `t0` days old at its activation (cast then). At any date the law is read at\n"
        "each bar's own age, its activation age plus the days since: its creep under every kernel, its\n"
        "shrinkage (old and new concrete shrink differentially) and the creep and shrinkage losses of its\n"
        "tendons.\n\n"
        "Every kernel cuts the interval of a date into sub-steps of bounded creep-coefficient increment\n"
        "(short just after a load, or after the date's start when the concrete shrinks over it, longer as\n"
        "creep slows down), so that the forces a restraint collects, those the date's own shrinkage imposes\n"
        "included, creep in turn, and no restraint collects more than the monolithic structure would. One\n"
        "distant date and a finely divided timeline then give close redistributions, not the same ones: two\n"
        "20 m cantilevers (C30) loaded at 7 days and joined at 28 into one fixed-fixed beam take at the joint,\n"
        "by 10000 days, 0.7483 / 0.6355 / 0.6345 of the monolithic moment change under one_shot / volterra /\n"
        "kelvin_chain with one date and 0.7471 / 0.6331 / 0.6319 with 61 (+0.15 / +0.38 / +0.41 %); an axially\n"
        "restrained member shrinking from 7 to 10000 days stays within 1 % of a step-by-step solution under\n"
        "both hereditary kernels, however the time axis is cut. Each date books one \"date-creep\" and one\n"
        "\"date-losses\" increment, and tendon losses are taken once per date, over its whole interval: the tip\n"
        "of examples/balanced_cantilever.py at 10000 days, one date after the week following its last pair,\n"
        "deflects 0.71 / 1.24 / 1.25 % less than with 60 more dates between (its deck without tendons the\n"
        "same to rounding). Cut a long interval into dates where tendons lose force over it.\n\n"
        "Active supports hold both ways. An active compression-only support (`unilateral_support`) is judged\n"
        "once all the events of one date are applied, those up to the next Date, Etat or Sauver (the bars of\n"
        "a tendon stressed one by one, the props struck after it): one whose accumulated reaction then has\n"
        "the refused sign is refused, naming the events, the date, the support, the DOF and the reaction;\n"
        "deactivate the support at that date instead, which releases what it carried onto the structure\n"
        "(its lift-off, while it stays off). The same holds for every staged run (chain, variants, resume,\n"
        "cables), the end of each event list (a chain's stage, the variants' prefix) closing a date's events."),
    method<"Model.solve_phasage_pse(concrete, t0, timeline)", solve_phasage_pse>(
        "**Staged construction on a plastic soil bed** (EXEC PHASAGE PSE): not implemented; always raises\n"
        "ValueError once the arguments have converted. A linear-elastic soil bed runs with `solve_phasage`."),
    method<"Model.solve_uelm(x_left, z_left, x_right, z_right, hanger_x, hanger_load, sag_node, sag, ea, w, "
           "segment_cables, cable_nodes, max_passes=30, tol_dev_rel=1e-9, inner_tol_rel=1e-12, "
           "inner_newton_tol_rel=1e-13)",
           solve_uelm>(
        "**UELM form finding** of one earth-anchored span in the global X-Z plane whose segments are the cable\n"
        "elements `segment_cables` (left to right) through the nodes `cable_nodes` (hanger order): stage 1 gives\n"
        "the funicular profile and the unstrained lengths (its H from the sag, the cable weight spread over the\n"
        "horizontal span), stage 2 corrects those lengths by at most `max_passes` Gauss-Newton iterations of\n"
        "the cable equilibrium (those of `solve_initial_state`) until the nodes' z and the sag node's x meet\n"
        "the stage-1 profile within `tol_dev_rel` times the span scale; weighted cables need a few.\n"
        "Works on a copy of the model. Returns a `UelmResults`. When the passes run out, the ValueError carries\n"
        "the largest deviation of each pass as its attribute `deviation_trace`."),
    method<"Model.solve_initial_state(unknowns, targets, init, max_iterations=30, tol_dev_rel=1e-9, "
           "least_squares=False, inner_tol_rel=1e-12, inner_newton_tol_rel=1e-13)",
           solve_initial_state>(
        "**Initial-state form finding**: the unstrained lengths of cable elements and the shortenings of bars\n"
        "(`unknowns`, tuples `(\"cable\" or \"bar\", id)`, starting at `init`) for which the cable equilibrium\n"
        "puts the nodes of `targets` (tuples `(node, comp, value)`, comp 0..2 for x, y, z) at the given\n"
        "coordinates, by Gauss-Newton on a copy of the model. Returns a `FormFindingResults`. When the\n"
        "iterations run out, the ValueError carries the largest deviation of each as its attribute\n"
        "`deviation_trace`.\n\n"
        "- A target that no unknown moves (on a blocked DOF) is refused naming it.\n"
        "- A found form that leaves a cable unknown hanging instead of taut is refused naming the cable, its\n"
        "  lower node and the forces the profile asks there: its pull along the chord at its lower end is\n"
        "  not above its own weight's component along the chord (a stay asked to hold the deck down hangs\n"
        "  below it, pulling it down with its weight). A level cable, as a suspension cable's segment, is not\n"
        "  caught by its sag.\n"
        "- When the frame without its cables, held at the z targets on the cable unknowns' lower anchors,\n"
        "  needs one of them held down, an iteration that fails (no convergence, a rank-deficient Jacobian)\n"
        "  is refused naming that cable, its node and the vertical force asked, with the failure it ended in."),
    method<"Model.solve_reglage(unknowns, targets, objective=\"l2\", max_outer=30, tol_drift_rel=1e-10, "
           "tol_feas_rel=1e-9, inner_tol_rel=1e-10, inner_newton_tol_rel=1e-12)",
           solve_reglage>(
        "**Reglage**: the factors of `unknowns` (tuples `(kind, id, weight, lower, upper)`, kind \"case\" or\n"
        "\"cable_l0\") of least weighted norm (`objective` \"l1\", \"l2\" or \"linf\") that bring the observables\n"
        "of `targets` (tuples `(kind, a, b, c, lower, upper)`, kind \"disp\", \"reaction\", \"bar_force\" or\n"
        "\"cable_tension\"; an equality when lower == upper) into their goals, re-analysing the structure until\n"
        "the factors settle. The model is only read. Returns a `ReglageResults`.\n\n"
        "- \"cable_tension\" (cable a) is the cable's horizontal tension H, not the chord tension: on a stay\n"
        "  inclined at θ the tension is about H / cos θ, and the largest, at the upper anchor, is\n"
        "  sqrt(H² + V²) (`t1`, `t2` of `CableStaticResults.cable_forces()`). To bound the chord tension by T,\n"
        "  bound H by T times the horizontal projection over the chord length, and check `t1`, `t2` of the\n"
        "  final `state()`, which sag makes slightly larger.\n"
        "- A goal is met when its distance, divided by the largest magnitude of the same kind of quantity\n"
        "  (translations, rotations, force or moment reactions, bar end forces or moments, cable tensions) in\n"
        "  the structure before the adjustment or in the re-analysed one, whichever is larger, is at most\n"
        "  `tol_feas_rel`: the same problem converges in any units, and a goal that drives the largest such\n"
        "  quantity to zero (a pylon foot's moment reaction) is judged on the scale it started from. With\n"
        "  cables, a goal is also met within what the rounding of the cables' chords leaves in it (a change\n"
        "  of every cable's length by 64 units in the last place of its chord or anchor coordinates, the\n"
        "  cables' shares added in quadrature): at a tiny load (1e-9 of the dead load of a stayed bridge)\n"
        "  that rounding lies far above `tol_feas_rel` of the loads' own size, and the answer is met to it.\n"
        "- The factors have settled when a pass changes none by more than `tol_drift_rel` of the largest, each\n"
        "  weighed by its weight, or by no more than the pass can resolve: what goals known to their violation\n"
        "  (within `tol_feas_rel`) leave open through the active sensitivities, and the optimiser's rounding;\n"
        "  or, the goals met, when the pass would change the objective at second order by no more than its\n"
        "  rounding (n·ε of it, n unknowns): the factors the goals leave free are placed by the objective\n"
        "  alone, to about √(n·ε) of their size, below which the re-analysis' own rounding moves them. Dense\n"
        "  fans, fine meshes and small units so converge with the defaults (the 12-stay bridge cut three times\n"
        "  as fine, flat at six points under a plumb pylon, in 4 to 7 passes in any units).\n"
        "- Each pass solves the problem linearised at the current state; on the cable path its step is halved\n"
        "  until an l1 merit of the objective and the goals decreases, and under \"l2\" the linearised problem\n"
        "  also carries a BFGS estimate of how the goals bend, so the passes neither cycle nor crawl. A\n"
        "  converged answer meets the first-order conditions of the problem. Under \"linf\" the norm leaves the\n"
        "  factors below the largest free: of the answers of least norm each pass takes the one nearest the\n"
        "  factors it starts from (Σ (w Δx)² least; the first pass, from zero, the least-l2 one), so a pass\n"
        "  that finds the factors optimal keeps them and the same problem gives the same factors, to rounding,\n"
        "  in any order of the unknowns. These linear passes settle only where the goals and the factors held\n"
        "  at the largest fix the answer: where the goals' curvature places a factor below the largest, they\n"
        "  hop, holding a factor at the largest with one sign, then with the other. When the passes run out\n"
        "  so, they are run again from the start with the BFGS estimate (up to `max_outer` more; `iterations`\n"
        "  counts both runs).\n"
        "- Goals the cables could meet only by pushing are refused as an infeasible constraint set naming the\n"
        "  goals, the bounds and each cable \"in tension (a stay cannot push)\": when a pass cannot solve its\n"
        "  linearised problem, when its step leaves no equilibrium (a weightless cable driven slack), and, when\n"
        "  the passes run out with goals unmet, in the no-convergence text (\"from the last state the goals\n"
        "  cannot be met without a cable pushing, offending: ...\"). That reading linearises each cable's\n"
        "  horizontal tension H at the state reached and keeps it from falling below zero; a cable with weight\n"
        "  only sags as it pays out, so the passes themselves never ask it.\n"
        "- Goals met only with a cable unknown paid out until it hangs by its own weight are refused as an\n"
        "  infeasible constraint set naming the goals and the cable (\"cable 7 taut (at l0 = ... it hangs by\n"
        "  its own weight: ...)\"). A cable hangs when, at its lower end, it pulls along its chord no more than\n"
        "  its own weight's component along the chord (form finding's rule for a found form) and leaves that\n"
        "  end downwards, holding the node down: its lowest point sags below the anchor in a loop its weight\n"
        "  carries, where a stay in service rises from its lower anchor close to its chord.\n"
        "- When the passes run out, the ValueError carries the largest scaled violation after each pass as its\n"
        "  attribute `violation_trace`."),
    method<"Model.solve_creep_phasing(concrete, t0, dates, case=0)", solve_creep_phasing>(
        "**Creep phasing**: hold load case index `case` (loading age `t0` days) while the `Concrete` creeps\n"
        "and shrinks over `dates` (days, ascending from `t0`; a date before the one listed before it, or not\n"
        "finite, is refused naming it). Returns a `Results` with one case per date, the accumulated state at\n"
        "that date.\n\n"
        "The method is the rate-of-creep method: at every instant the forces the structure holds creep at\n"
        "the rate of the creep coefficient φ(t, t0) of the loading age, without recovery. Each interval is\n"
        "cut into sub-steps of ratio·Δφ <= 0.01, so the result does not depend on the dates listed: within\n"
        "1 % of the method's exact answer (a held self weight grows by 1 + kφ, a settlement moment relaxes\n"
        "to exp(−kφ) of its elastic value, k = `creep_strain_ratio()`). On restraint forces the method lies\n"
        "well below the law's superposition, which counts the creep recovery of the force changes: a pier\n"
        "settled under a three-span 30-40-30 m beam (C40, RH 70 %, h0 400 mm) keeps 0.253 of its elastic\n"
        "moment at 10000 days (loaded at 28; the closed form 0.254) where the superposition (`solve_phasage`\n"
        "with kernel=\"volterra\" or \"kelvin_chain\") keeps 0.354."),
    method<"Model.solve_creep_phasing_auto(concrete, t0, t_end, scheme=\"construction\", d0=1.0, case=0)",
           solve_creep_phasing_auto>(
        "As `solve_creep_phasing`, over the dates the scheme \"construction\" or \"aging\" (seed increment\n"
        "`d0`) generates over [`t0`, `t_end`]."),
    method<"Model.solve_phasage_cables(concrete, t0, timeline)", solve_phasage_cables>(
        "**Cable-aware staged construction** on a model carrying cable elements: every increment solved while\n"
        "cables are active is the coupled cable-and-frame solve. Returns `(Phasage, [CablePhaseState, ...])`,\n"
        "the cables active at the end ascending by id.\n" ONE_SHOT_ONLY_DOC),
    method<"Model.solve_staged_construction(stages)", solve_staged_construction>(
        "Solve the `Stage` list in order, each stage's loads as one increment on the then-active\n"
        "substructure, removed supports and bars releasing what they carried onto it; case i of the\n"
        "returned `Results` is the accumulated state after stage i. An id the model lacks is refused.\n"
        "A removed bar reads zero forces in every later state. Active supports hold both ways: a stage that\n"
        "leaves an active compression-only support (`unilateral_support`) with a reaction of the refused\n"
        "sign is refused, naming the stage, the support, the DOF and the reaction; deactivating it at that\n"
        "stage releases what it carried onto the structure, as its lift-off does."),
    method<"Model.solve_phasage_chain(concrete, t0, stages)", solve_phasage_chain>(
        "Run the `Timeline` stages one after the other as one run, states and records accumulating across\n"
        "stages; returns a `Phasage`.\n" ONE_SHOT_ONLY_DOC),
    method<"Model.solve_phasage_variants(concrete, t0, prefix, branches)", solve_phasage_variants>(
        "Run the `prefix` timeline once, then each branch's events from the prefix state, independently and\n"
        "in parallel; returns one `Phasage` per branch, in branch order.\n" ONE_SHOT_ONLY_DOC),
    method<"Model.resume_phasage(concrete, snapshot_json, timeline)", resume_phasage>(
        "Restore a SAUVER snapshot (its JSON text, from `Phasage.snapshot_json` or a file written by\n"
        "`Phasage.write_snapshot`) on this model and law, checked by fingerprint, and run the suffix\n"
        "`timeline` on it; returns a `Phasage`. A snapshot that contradicts itself or the model (state\n"
        "layouts or bar order, unknown ids, clocks outside [t0_start, date], a shrinkage other than the\n"
        "law's at its date, loss inputs a tensioning refuses) is refused naming the field. A snapshot\n"
        "written before in-span terms were kept resumes without them: its loads inside bars then read and\n"
        "creep from their end values and span loads only.\n" ONE_SHOT_ONLY_DOC),
    method<"Model.resume_phasage_cables(concrete, snapshot_json, timeline)", resume_phasage_cables>(
        "The cable-aware resume: returns `(Phasage, [CablePhaseState, ...])`.\n" ONE_SHOT_ONLY_DOC),
    method<"Model.tangent_of_snapshot_json(snapshot_json)", tangent_of_snapshot_json>(
        "Saved tangent of a staged-construction snapshot given as JSON text: the stiffness of the staged\n"
        "working model (active bars and supports, section rebindings applied) about the snapshot's state.\n"
        "The snapshot is checked against this model as `resume_phasage` checks it. Buckling and vibration about\n"
        "it take each member's axial force with the snapshot's live tendons, which deflect with their members\n"
        "(a column held by its own tendons buckles as the bare column does)."),
    method<"Model.buckling_modes_on_state(tangent, add_loads)", buckling_modes_on_state>(
        "Staged linear-buckling mode shapes about a saved tangent under additional loads.\n\n"
        "The multipliers of the additional loads `add_loads` (a `PhaseLoads`) on the tangent's working model,\n"
        "ascending; a list of `BucklingMode`."),
    method<"Model.buckling_on_state(tangent, add_loads)", buckling_on_state>(
        "**Staged buckling about a saved state**: critical multipliers\n"
        "of the additional loads `add_loads` (a `PhaseLoads`) about the saved tangent: those of\n"
        "`buckling_modes_on_state`, ascending, as floats."),
};

}  // namespace

}  // namespace ksn::py

// Registers the class with the member table and, unlike `ModalResult`, with a constructor, since a
// model is started from a script. The signature text repeats the default word that `new_model`
// applies, and the help text lists the three words its chain accepts; both have to follow when the
// options change.
KSN_PY_CLASS(Model) = ksn::py::class_def<ksn::py::PyModel>({
    .name = "Model",
    .doc = "A structural model (`kestrane.Model`) built incrementally: nodes, materials, sections,\n"
           "bars, supports and load cases. `option` is \"plane\", \"grill\" or \"spatiale\".",
    .members = ksn::py::model_members,
    .constructor = ksn::py::constructor<"Model(option=\"spatiale\")", ksn::py::new_model>(),
});
