// Bodies of the Python `Model` methods, defined in one file per family and gathered
// into the class's member table in model.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "api/ambient_law.hpp"
#include "api/arc_trace.hpp"
#include "api/buckling_results.hpp"
#include "api/flutter_records.hpp"
#include "api/cable_phase_state.hpp"
#include "api/cable_static_results.hpp"
#include "api/form_finding_results.hpp"
#include "api/influence_line.hpp"
#include "api/influence_surface.hpp"
#include "api/keywords.hpp"
#include "api/road_traffic.hpp"
#include "api/scheme.hpp"
#include "api/modal_result.hpp"
#include "ksn/analysis/modal.hpp"
#include "api/material_nl_results.hpp"
#include "api/model.hpp"
#include "api/reglage_results.hpp"
#include "api/results.hpp"
#include "api/nonlinear_results.hpp"
#include "api/concrete.hpp"
#include "api/phasage.hpp"
#include "api/timeline.hpp"
#include "api/support_yield_cap.hpp"
#include "api/phase_loads.hpp"
#include "api/stage.hpp"
#include "api/tangent_state.hpp"
#include "api/uelm_results.hpp"
#include "api/wind_records.hpp"
#include "core/convert.hpp"
#include "core/declare.hpp"
#include "core/error.hpp"
#include "ksn/analysis/analysis_error.hpp"


namespace ksn::py::model_api {

/// The value of an engine outcome, or ValueError with `prefix` before the engine's text.
template <class T, class E>
T take_or_raise(std::expected<T, E> outcome, const char* prefix) {
  // `raise_value_error` has to leave by throwing: the next line dereferences `outcome`, which is
  // undefined while it holds an error.
  if (!outcome) raise_value_error(std::string(prefix) + outcome.error().message());
  // `outcome` is this function's own copy, so its value can be moved out; that also lets move-only
  // results through.
  return std::move(*outcome);
}

/// As `take_or_raise`; when the engine ran out of passes (`NotConverged`, which carries the
/// trace its text says is attached) the ValueError holds that trace as the attribute `trace_name`.
template <class NotConverged, class T, class E>
T take_or_raise_with_trace(std::expected<T, E> outcome, const char* prefix, const char* trace_name) {
  // Success leaves first, so the lines below may read `outcome.error()`, which is valid only on a
  // failed outcome.
  if (outcome) return std::move(*outcome);
  // The exception is built as an object instead of going through `raise_value_error`, because an
  // attribute may have to be set on it before it is thrown.
  PyErr error(PyExc_ValueError, std::string(prefix) + outcome.error().message());
  // `get_if` gives null when the variant holds another kind of error, so those failures reach the
  // script as a plain ValueError without the attribute. Script code must not assume that the
  // attribute exists.
  if (const auto* stop = std::get_if<NotConverged>(&outcome.error().value)) {
    // The trace is converted to a Python object while `outcome` is still alive; `stop` points into
    // it.
    error.set_attribute(trace_name, to_python(stop->trace));
  }
  // Reached with or without a trace, so a failed outcome never falls through to a return.
  throw error;
}

/// A station of a varying section as the script gives it: property name to value.
using Station = std::map<std::string, double>;
using Vec3Arg = std::array<double, 3>;

// Nodes, materials, sections, warping constants, bars, fingerprint (model_build.cpp).
std::int64_t add_node(PyModel& self, double x, double y, double z);
// No default value is written in these declarations. An `Omittable` carries the absence to the
// body, which picks the value there, as `influence_line` does with `value_or`; look in the
// definition before changing one.
std::int64_t add_material(PyModel& self, double e, Omittable<double> nu, std::optional<double> rho,
                          Omittable<double> g_dyn, std::optional<double> alpha_temp,
                          std::optional<std::string> name);
// `sy`, `sz` and the other `std::optional` properties can arrive with no value, which the body can
// tell apart from a given 0.0. Neighbouring arguments share a type, so a changed order would still
// compile.
std::int64_t add_section(PyModel& self, Omittable<double> sx, std::optional<double> sy, std::optional<double> sz,
                         Omittable<double> ix, Omittable<double> iy, Omittable<double> iz,
                         std::optional<double> ipol, std::optional<double> vy, std::optional<double> wy,
                         std::optional<double> vz, std::optional<double> wz, std::optional<std::string> name);
// A property missing from a `Station` is an absent key, not a zero; reading it with `operator[]`
// would insert 0.0 and hide the gap. `axis` is one code point, so a longer string does not fit the
// type.
std::int64_t add_section_var_lin(PyModel& self, Station origin, Station extremity, char32_t axis,
                                 std::optional<std::string> name);
// The stations are passed in the order origin, mid, extremity. They share one type, so the
// compiler will not catch two of them being swapped. There is no `axis` here, unlike the linear
// form.
std::int64_t add_section_var_para(PyModel& self, Station origin, Station mid, Station extremity,
                                  std::optional<std::string> name);
// Refers to a section by its integer and returns nothing, so no new number is handed out for the
// warping data.
void add_warping_section(PyModel& self, std::int64_t section, double iw, Omittable<double> beta_x);
// `section` comes before `material`, and both are plain integers like the two nodes, so a swap
// compiles. An eccentricity left out is distinct from one given as three zeros.
std::int64_t add_bar(PyModel& self, std::int64_t n1, std::int64_t n2, std::int64_t section, std::int64_t material,
                     Omittable<double> beta, Omittable<bool> ry_or, Omittable<bool> rz_or, Omittable<bool> ry_ex,
                     Omittable<bool> rz_ex, std::optional<Vec3Arg> ecc_or, std::optional<Vec3Arg> ecc_ex);
// The value uses the full unsigned 64-bit range; above 2^53 it would lose digits if stored as a
// double, so keep it an integer.
std::uint64_t fingerprint(const PyModel& self);

// Fibre bars (model_fiber.cpp).
/// One fibre as the script gives it: (y, z, area, law_index); the solve checks its numbers.
using FiberArg = std::tuple<Unchecked, Unchecked, Unchecked, std::uint64_t>;
// Each call appends one spec to the model and does not look for an earlier one for the same bar,
// so two calls leave two specs. Omitting `points` gives a `GaussLobatto` rule with 5. The order of
// `laws` is kept, as the fibres refer to them by index.
void add_fiber_bar(PyModel& self, std::int64_t bar, std::vector<FiberArg> fibers, std::vector<PyAmbientLaw> laws,
                   Omittable<std::uint64_t> points);
// Appends to the same list as `add_fiber_bar`, with a `Concentrated` rule. That rule takes `xi`
// first and the length second, the reverse of this signature: hinge_length=0.3 with `xi` omitted
// becomes {0.5, 0.3}. Both have the same type, so a swap would go unnoticed by the compiler.
void add_fiber_hinge(PyModel& self, std::int64_t bar, std::vector<FiberArg> fibers, std::vector<PyAmbientLaw> laws,
                     Unchecked hinge_length, Omittable<Unchecked> xi);

// Material-nonlinear solve (model_material_nl.cpp).
std::expected<PyMaterialNlResults, MaterialNlFailure> solve_material_nl(
    const PyModel& self, Omittable<std::uint64_t> max_iterations, Omittable<Unchecked> tol_rel,
    Omittable<Unchecked> tol_abs, Omittable<std::uint64_t> substeps, Omittable<std::uint64_t> max_backtracks);

// Mean wind (model_wind.cpp).
std::expected<PyLoadCase, analysis::WindError> wind_loadcase(Handle<PyModel> self, const PyWindField& field,
                                                             std::optional<std::string> name);
// Here `field` is the turbulence and `aero` the `PyWindField`, while in `wind_loadcase` the name
// `field` is used for the `PyWindField`. Errors come back as values, as in the other wind methods.
std::expected<PyWindSpectralResult, analysis::WindError> spectral_buffeting(const PyModel& self,
                                                                            const PyModalResult& modes,
                                                                            const PyTurbulenceField& field,
                                                                            const PyWindField& aero, Unchecked zeta,
                                                                            Omittable<Unchecked> gust_period);
// The arguments match `spectral_buffeting` in order and type, with one omittable flag added at the
// end.
std::expected<PyWindSpectralResult, analysis::WindError> spectral_buffeting_aeroelastic(
    const PyModel& self, const PyModalResult& modes, const PyTurbulenceField& field, const PyWindField& aero,
    Unchecked zeta, Omittable<Unchecked> gust_period, Omittable<bool> aeroelastic);
// Takes modes and a `PyWindField` but no turbulence field. The `PyModalResult` is computed
// beforehand, so the caller decides which masses the modes rest on.
std::expected<PyFlutterResult, analysis::WindError> flutter_speed(const PyModel& self, const PyModalResult& modes,
                                                                  const PyWindField& aero,
                                                                  const PyAeroDerivatives& derivs, Unchecked zeta,
                                                                  const PyFlutterSweep& sweep);
/// A lumped nodal mass as the script gives it: (node, [mx, my, mz, Ix, Iy, Iz]).
// Nodal masses and mass blocks are checked by the engine, which names the node and the entry.
using NodalMassArg = std::tuple<std::int64_t, std::array<Unchecked, 6>>;
// Works from nodal masses rather than from a `PyModalResult`. `seed` cannot be omitted, so a
// script states it in each call; `dt` and `n_steps` are likewise required.
std::expected<PyWindTimeResult, analysis::WindError> temporal_wind(const PyModel& self, const PyTurbulenceField& field,
                                                                   const PyWindField& aero, std::uint64_t seed,
                                                                   Unchecked dt, std::uint64_t n_steps,
                                                                   const PyTemporalWindOptions& opts,
                                                                   Omittable<std::vector<NodalMassArg>> nodal_masses);

// Supports, soil springs and bar soil (model_supports.cpp).
void support(PyModel& self, std::int64_t node, std::string dofs, std::optional<double> rot_alpha);
// Six separate optionals, translations first and then rotations, let the body tell a stiffness
// that was not given from one given as zero.
void elastic_support(PyModel& self, std::int64_t node, std::optional<double> kx, std::optional<double> ky,
                     std::optional<double> kz, std::optional<double> krx, std::optional<double> kry,
                     std::optional<double> krz, std::optional<double> rot_alpha);
// The array type fixes the length at 21, so the body never has to deal with a shorter or longer
// list.
void elastic_full_support(PyModel& self, std::int64_t node, std::array<double, 21> k,
                          std::optional<double> rot_alpha);
// One `sign` covers the whole `dofs` string, so directions that need different signs take separate
// calls.
void unilateral_support(PyModel& self, std::int64_t node, std::string dofs, Omittable<double> sign);
// The two bounds can be omitted independently, so the body has to settle a value for one while the
// other is given. Both are `Unchecked`.
void soil_spring(PyModel& self, std::int64_t node, Omittable<std::string> dof, Omittable<Unchecked> f_lo,
                 Omittable<Unchecked> f_hi);
// The four stiffnesses can be left out one by one, and hold for the bar as a single set, where
// `bar_soil_zones` takes a list of them.
void bar_soil(PyModel& self, std::int64_t bar, Omittable<double> kfx, Omittable<double> kfy,
              Omittable<double> kfz, Omittable<double> kmx);
// A zone is exactly five numbers by its type, but the list may hold any number of zones, including
// none.
void bar_soil_zones(PyModel& self, std::int64_t bar, std::vector<std::array<double, 5>> zones);
// `pos` and `neg` are independent flags, so the body can receive both set, one set or neither.
void bar_soil_plastic(PyModel& self, std::int64_t bar, Omittable<std::string> axis, Omittable<double> p_lim,
                      Omittable<bool> pos, Omittable<bool> neg);

// Static solves (model_solve.cpp).
/// The results of a yield-cap solve and the final plastic offset of each cap, in the caps' order.
using UpliftPair = std::tuple<PyResults, std::vector<double>>;
// These solves take the model by const reference and hand the outcome back as a new object, so a
// script must keep the returned results to use them later.
PyResults solve(const PyModel& self);
PyResults solve_uplift(const PyModel& self);
// `cap` is a `std::optional`, so the body receives "no value" as a state of its own, distinct from
// 0.
PyResults solve_uplift_capped(const PyModel& self, std::optional<std::uint64_t> cap);
// The caps belong to the call: the model is const here, so they are not recorded on it and must be
// passed again for the next solve.
UpliftPair solve_uplift_plastic(const PyModel& self, std::vector<PySupportYieldCap> caps);
// `caps` and `cap` are unrelated despite their names: the first is the list of yield caps, the
// second a single optional count.
UpliftPair solve_uplift_plastic_capped(const PyModel& self, std::vector<PySupportYieldCap> caps,
                                       std::optional<std::uint64_t> cap);
// The model is the sole argument, so soil data must have been recorded on it before the call, for
// instance with `soil_spring`.
PyResults solve_plastic_soil(const PyModel& self);
PyResults solve_plastic_soil_capped(const PyModel& self, std::optional<std::uint64_t> cap);
PyResults solve_plastic_soil_bars(const PyModel& self);
PyResults solve_plastic_soil_bars_capped(const PyModel& self, std::optional<std::uint64_t> cap);

// Results store and mesh exports (results_store.cpp, mesh_export.cpp).
std::string results_to_json(const PyModel& self, const PyResults& results, Omittable<std::string> generator,
                            Omittable<std::string> note);
// Nothing in the types ties `results` to `self`; the caller has to pass the model that the results
// came from. The same holds for the other exports here.
void write_vtu(const PyModel& self, const PyResults& results, std::string path);
// Returns the text to the caller and takes no path.
std::string vtu_string(const PyModel& self, const PyResults& results);
void write_xdmf(const PyModel& self, const PyResults& results, std::string path);

// Influence lines (model_influence.cpp).
PyInfluenceLine influence_line(const PyModel& self, std::string kind, std::vector<std::int64_t> load_nodes,
                               Omittable<std::uint64_t> load_comp, std::optional<std::int64_t> node,
                               Omittable<std::uint64_t> comp, std::optional<std::int64_t> bar, Omittable<Unchecked> xi,
                               Omittable<std::string> force_comp);
// `self` is there so that this can be bound as a `Model` method. The chargeable width is
// `Unchecked` and is passed on to `Carriageway::create`, whose refusal is raised.
PyCarriageway add_carriageway(const PyModel& self, std::vector<std::int64_t> bars, Unchecked chargeable_width,
                              Omittable<std::uint8_t> bridge_class);
// Modal analyses (model_modal.cpp).
/// A full nodal mass block: (node, six rows of six).
using NodalBlockArg = std::tuple<std::int64_t, std::array<std::array<Unchecked, 6>, 6>>;
/// The engine's lumped nodal masses of the script's list (none when omitted), in list order.
std::vector<analysis::NodalMass> nodal_mass_records(const Omittable<std::vector<NodalMassArg>>& nodal_masses);
// Takes no added masses, so a script that needs them has to use one of the two methods below.
std::vector<double> modal_frequencies(const PyModel& self);
// An entry here has six numbers for its node, while `modal_analysis_full` takes a six by six
// block, 36 numbers. The two lists are not interchangeable.
PyModalResult modal_analysis(const PyModel& self, Omittable<std::vector<NodalMassArg>> nodal_masses);
PyModalResult modal_analysis_full(const PyModel& self, Omittable<std::vector<NodalBlockArg>> nodal_blocks);

// Time histories and force histories (model_dynamics.cpp).
/// A history or a list of matrix rows: one list of floats per step.
using Rows = std::vector<std::vector<double>>;
/// (displacements, velocities, accelerations, energy).
using TimeHistories = std::tuple<Rows, Rows, Rows, std::vector<double>>;
/// Rayleigh coefficients (a, b) of C = a·M + b·K: any finite pair, a negative one a growth.
using RayleighArg = std::tuple<Finite, Finite>;
/// (a, b), or no damping when omitted.
std::tuple<double, double> rayleigh_pair(const Omittable<RayleighArg>& rayleigh);
/// The Rayleigh pair of a direct time history, which the integration checks with its own text.
using RayleighCoefficients = std::tuple<Unchecked, Unchecked>;
// `rayleigh` uses the unchecked pair, which is a different type from `RayleighArg`, so it cannot
// be handed to `rayleigh_pair`. `u0` and `v0` can be omitted separately.
TimeHistories time_history(const PyModel& self, Unchecked dt, NumberTable<domain::Any> force,
                           Omittable<Uncheckeds> u0, Omittable<Uncheckeds> v0,
                           Omittable<RayleighCoefficients> rayleigh, Omittable<std::string> scheme,
                           Omittable<Unchecked> alpha, Omittable<std::vector<NodalMassArg>> nodal_masses);
// Returns one row per step, the layout in which a history is written. Give it the same
// `nodal_masses` as `time_history`, so that the force and the motion rest on one set of masses.
Rows seismic_force(const PyModel& self, std::uint64_t dir, Uncheckeds accel,
                   Omittable<std::vector<NodalMassArg>> nodal_masses);
// `time_history` receives its own `dt` and cannot learn the one used here from the rows, so the
// script must pass the same step to both.
Rows harmonic_force(const PyModel& self, std::int64_t node, std::uint64_t comp, Unchecked amplitude,
                    Unchecked omega, Unchecked dt, std::uint64_t nsteps);
// `u` has the type of the first member of `TimeHistories`, so displacements can be passed straight
// on; the velocities have that type too and would be accepted by the compiler.
std::vector<std::array<double, 12>> bar_force_history(const PyModel& self, Rows u, std::int64_t bar);

// Influence surfaces (model_influence_surface.cpp).
PyInfluenceSurface influence_surface(const PyModel& self, std::string kind,
                                     std::vector<std::vector<std::int64_t>> node_grid,
                                     Omittable<std::uint64_t> load_comp, std::optional<std::int64_t> node,
                                     Omittable<std::uint64_t> comp, std::optional<std::int64_t> bar,
                                     Omittable<Unchecked> xi, Omittable<std::string> force_comp);
PyScatteredInfluenceSurface scattered_influence_surface(const PyModel& self, std::string kind,
                                                        std::vector<std::int64_t> node_ids,
                                                        Omittable<std::uint64_t> load_comp,
                                                        std::optional<std::int64_t> node, Omittable<std::uint64_t> comp,
                                                        std::optional<std::int64_t> bar, Omittable<Unchecked> xi,
                                                        Omittable<std::string> force_comp);

// Moving loads through the dynamics (model_moving_load.cpp).
/// A deck-path station as the script gives it: (node, s).
using PathStationArg = std::tuple<std::int64_t, Finite>;
// The result has the same row type as `harmonic_force`, and the same duty falls on the script:
// reuse this `dt` when integrating. `r0` is required here, while the sweep below accepts none.
Rows moving_convoy_force(const PyModel& self, std::vector<PathStationArg> path, std::vector<AxleArg> axles,
                         std::vector<SegmentArg> segments, Finite speed, std::uint64_t comp, Finite r0, Finite dt,
                         std::uint64_t nsteps);
// Takes no `dt`: the steps are asked for as a count per crossing, and that count may be absent.
// The path, axles and segments are given once for the whole list of speeds.
std::vector<std::pair<double, double>> hslm_resonance_sweep(
    const PyModel& self, std::vector<PathStationArg> path, std::vector<AxleArg> axles,
    std::vector<SegmentArg> segments, std::uint64_t comp, std::uint64_t privileged_free_dof, Uncheckeds speeds,
    Omittable<RayleighArg> rayleigh, Omittable<std::string> scheme, Omittable<double> alpha,
    std::optional<Finite> r0, std::optional<std::uint64_t> nsteps_per_crossing);

// Influence line about a saved tangent (model_influence.cpp).
PyInfluenceLine influence_line_about(const PyModel& self, const PyTangentState& tangent, std::string kind,
                                     std::vector<std::int64_t> load_nodes, Omittable<std::uint64_t> load_comp,
                                     std::optional<std::int64_t> node, Omittable<std::uint64_t> comp,
                                     std::optional<std::int64_t> bar, Omittable<Unchecked> xi,
                                     Omittable<std::string> force_comp);
// Co-rotational and second-order solves (nonlinear_results.cpp).
PyNonlinearResults solve_nonlinear(const PyModel& self, Omittable<std::uint64_t> max_iterations,
                                   Omittable<Unchecked> tol_rel, Omittable<Unchecked> tol_abs,
                                   Omittable<Unchecked> tol_energy_rel, Omittable<Unchecked> tol_energy_abs,
                                   Omittable<std::uint64_t> substeps, Omittable<std::uint64_t> max_backtracks,
                                   Omittable<bool> allow_unstable, Omittable<bool> allow_snap_through);
// `case_pos` is unsigned, so a negative position cannot be represented. The tolerances are plain
// doubles here but `Unchecked` in `solve_nonlinear`, so a non-finite value may be treated
// differently by the two.
PySecondOrderResults solve_second_order(const PyModel& self, Omittable<std::uint64_t> case_pos,
                                        Omittable<std::uint64_t> max_iterations, Omittable<double> tol_rel_du,
                                        Omittable<double> tol_rel_res);

// Linear, two-state and lateral-torsional buckling (model_buckling.cpp).
std::vector<double> buckling_loads(const PyModel& self, Omittable<std::uint64_t> ref_case);
// Same arguments as `buckling_loads`, but it returns mode objects instead of bare numbers.
std::vector<PyBucklingMode> buckling_modes(const PyModel& self, Omittable<std::uint64_t> ref_case);
// The constant case comes first and the variable case second. Neither can be omitted, and as both
// are plain integers a swap compiles.
std::vector<PyBucklingMode> buckling_modes_two_state(const PyModel& self, std::uint64_t cte_case,
                                                     std::uint64_t var_case);
// Here `var_case` comes first and `cte_case` second, the reverse of `buckling_modes_two_state`;
// positional arguments copied from one to the other would exchange the cases without a type error.
double buckling_lambda_bisection(const PyModel& self, Omittable<std::uint64_t> var_case,
                                 std::optional<std::uint64_t> cte_case, Omittable<double> lambda_tol_rel,
                                 Omittable<double> lambda_max);
// The member is given as a list of bars, so the caller decides which bars belong to it.
PyLtbResult lateral_torsional_buckling(const PyModel& self, std::vector<std::int64_t> member_bars,
                                       Omittable<std::uint64_t> ref_case);

// Arc-length trace and ruin-load bracket (arc_trace.cpp).
PyArcTrace arc_length_trace(const PyModel& self, Unchecked arc_length, Omittable<std::uint64_t> max_steps,
                            Omittable<std::uint64_t> max_iterations, Omittable<double> tol_rel,
                            Omittable<double> tol_abs, Omittable<std::uint64_t> max_cuts,
                            Omittable<std::uint64_t> desired_iterations, Omittable<Unchecked> stop_lambda,
                            Omittable<double> stop_disp_inf);
// `tol_abs` stands last, after `max_backtracks`, whereas in `arc_length_trace` it follows
// `tol_rel`. Keep the two orders apart when editing the binding.
PyRuinLoad ruin_load(const PyModel& self, Omittable<double> lambda_init, Omittable<double> growth,
                     Omittable<double> lambda_max, Omittable<double> lambda_tol_rel, Omittable<std::uint64_t> substeps,
                     Omittable<std::uint64_t> max_iterations, Omittable<double> tol_rel,
                     Omittable<std::uint64_t> max_backtracks, Omittable<double> tol_abs);

// Cable elements, cable statics and deck camber (cable_statics.cpp).
/// A camber target as the script gives it: (node, target z).
using CamberTargetArg = std::tuple<std::int64_t, double>;
// `l0` and `ea` are adjacent doubles with no distinct types, so exchanging them compiles.
std::int64_t add_cable_element(PyModel& self, std::int64_t n1, std::int64_t n2, double l0, double ea,
                               Omittable<double> w);
PyCableStaticResults solve_cable_static(const PyModel& self, Omittable<std::uint64_t> max_iterations,
                                        Omittable<Unchecked> tol_rel, Omittable<std::uint64_t> substeps);
// `u0` comes from the caller as a bare list of numbers; its type says nothing about which model it
// fits. `tol_rel` is a plain double, unlike in `solve_cable_static`.
PyCableStaticResults solve_cable_static_about(const PyModel& self, Uncheckeds u0,
                                              Omittable<std::uint64_t> max_iterations, Omittable<double> tol_rel,
                                              Omittable<std::uint64_t> substeps);
// The `inner_` settings are separate from `max_iterations` and `tol_dev_rel`, so either level can
// be tightened without touching the other.
PyCamberResults solve_deck_camber(const PyModel& self, std::vector<CamberTargetArg> targets,
                                  Omittable<std::uint64_t> max_iterations, Omittable<double> tol_dev_rel,
                                  Omittable<std::uint64_t> inner_max_iterations, Omittable<double> inner_tol_rel,
                                  Omittable<std::uint64_t> inner_substeps);

// Saved tangents and the operations about a cable state (tangent_states.cpp).
PyTangentState tangent_of_case(const PyModel& self, const PyResults& results, std::uint64_t case_pos);
// Gives the same `PyTangentState` as `tangent_of_case` and `tangent_of_snapshot_json`, so the
// influence, modal and buckling methods about a state accept a tangent from any of the three.
PyTangentState tangent_of_cable_state(const PyModel& self, const PyCableStaticResults& results);
// Names its effect directly by `node` and `comp`, with no `kind`, and has `comp` required, unlike
// `influence_line_about`.
PyInfluenceLine cable_influence_about(const PyModel& self, const PyTangentState& tangent, std::int64_t node,
                                      std::uint64_t comp, std::vector<std::int64_t> load_nodes,
                                      Omittable<std::uint64_t> load_comp);
// The tangent is passed in rather than rebuilt, so one saved tangent can serve several load cases.
std::vector<double> linearized_increment_about(const PyModel& self, const PyTangentState& tangent,
                                               std::uint64_t case_pos);

// Modal analyses about a saved tangent (model_modal.cpp).
PyModalResult modal_analysis_on_state(const PyModel& self, const PyTangentState& tangent,
                                      Omittable<std::vector<NodalMassArg>> nodal_masses);
// As with `modal_frequencies`, no added masses can be given; `modal_analysis_on_state` accepts
// them.
std::vector<double> modal_frequencies_on_state(const PyModel& self, const PyTangentState& tangent);
// Staged-construction solves (model_phasage.cpp).
PyPhasage solve_phasage(const PyModel& self, const PyConcrete& concrete, double t0, const PyTimeline& timeline,
                        Omittable<std::string> kernel);
void solve_phasage_pse(const PyModel& self, const PyConcrete& concrete, double t0, const PyTimeline& timeline);

// UELM form finding (uelm.cpp).
PyUelmResults solve_uelm(const PyModel& self, double x_left, double z_left, double x_right, double z_right,
                         std::vector<double> hanger_x, std::vector<double> hanger_load, std::uint64_t sag_node,
                         double sag, Unchecked ea, Unchecked w, std::vector<std::int64_t> segment_cables,
                         std::vector<std::int64_t> cable_nodes, Omittable<std::uint64_t> max_passes,
                         Omittable<double> tol_dev_rel, Omittable<double> inner_tol_rel,
                         Omittable<double> inner_newton_tol_rel);

// Initial-state form finding (initial_state.cpp).
/// A form-finding target as the script gives it: (node, comp, value).
using FormFindingTargetEntry = std::tuple<std::int64_t, std::uint64_t, double>;
// `unknowns`, `targets` and `init` are three independent lists, and their types do not tie one
// length to another.
PyFormFindingResults solve_initial_state(const PyModel& self, std::vector<FormFindingUnknownEntry> unknowns,
                                         std::vector<FormFindingTargetEntry> targets, std::vector<double> init,
                                         Omittable<std::uint64_t> max_iterations, Omittable<double> tol_dev_rel,
                                         Omittable<bool> least_squares, Omittable<double> inner_tol_rel,
                                         Omittable<double> inner_newton_tol_rel);

// Reglage (reglage.cpp).
PyReglageResults solve_reglage(const PyModel& self, std::vector<ReglageUnknownEntry> unknowns,
                               std::vector<ReglageTargetEntry> targets, Omittable<std::string> objective,
                               Omittable<std::uint64_t> max_outer, Omittable<double> tol_drift_rel,
                               Omittable<double> tol_feas_rel, Omittable<double> inner_tol_rel,
                               Omittable<double> inner_newton_tol_rel);

// Cable-aware staged construction (model_phasage.cpp).
/// The run's result, then one state per cable active at its end, ascending by id.
using CablePhasageResult = std::tuple<PyPhasage, std::vector<PyCablePhaseState>>;
// There is no `kernel` argument here, unlike `solve_phasage`. The cable states come beside the
// ordinary result, so code that expects a bare `PyPhasage` must unpack the tuple first.
CablePhasageResult solve_phasage_cables(const PyModel& self, const PyConcrete& concrete, double t0,
                                        const PyTimeline& timeline);

// Creep phasing of one held load case (model_creep_phasing.cpp).
PyResults solve_creep_phasing(const PyModel& self, const PyConcrete& concrete, double t0,
                              std::vector<double> dates, Omittable<std::uint64_t> case_pos);
// Takes an end date `t_end` in place of the explicit list of dates in `solve_creep_phasing`.
PyResults solve_creep_phasing_auto(const PyModel& self, const PyConcrete& concrete, double t0, double t_end,
                                   Omittable<std::string> scheme, Omittable<double> d0,
                                   Omittable<std::uint64_t> case_pos);

// Stage lists, chains, variants, resumption and snapshot tangents (model_phasage_runs.cpp).
PyResults solve_staged_construction(const PyModel& self, std::vector<PyStage> stages);
// The list order is the order of the stages, and a single `PyPhasage` comes back for the whole
// chain.
PyPhasage solve_phasage_chain(const PyModel& self, const PyConcrete& concrete, double t0,
                              std::vector<PyTimeline> stages);
// The common `prefix` is given once and apart from the branches, and the outcome is a list rather
// than the single result of a chain.
std::vector<PyPhasage> solve_phasage_variants(const PyModel& self, const PyConcrete& concrete, double t0,
                                              const PyTimeline& prefix, std::vector<PyTimeline> branches);
// The state arrives as JSON text, not as a live object, so it can be kept between Python sessions.
// There is no `t0`, but the model and the concrete have to be supplied again.
PyPhasage resume_phasage(const PyModel& self, const PyConcrete& concrete, std::string snapshot_json,
                         const PyTimeline& timeline);
// Returns the same tuple as `solve_phasage_cables`, so both can be unpacked by the same script
// code.
CablePhasageResult resume_phasage_cables(const PyModel& self, const PyConcrete& concrete, std::string snapshot_json,
                                         const PyTimeline& timeline);
PyTangentState tangent_of_snapshot_json(const PyModel& self, std::string snapshot_json);

// Buckling about a saved state (model_buckling.cpp).
std::vector<PyBucklingMode> buckling_modes_on_state(const PyModel& self, const PyTangentState& tangent,
                                                    const PyPhaseLoads& add_loads);
// Same inputs as `buckling_modes_on_state`, but it returns plain numbers; `add_loads` is required
// in both.
std::vector<double> buckling_on_state(const PyModel& self, const PyTangentState& tangent, const PyPhaseLoads& add_loads);

}  // namespace ksn::py::model_api
