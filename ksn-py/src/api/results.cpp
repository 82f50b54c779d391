// The Python `Results` class: point queries of a solved static state (nodal displacements
// and reactions, internal forces, local displacements and generalized stresses along a bar),
// and the member table of every `Results` method.
#include "api/results.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "api/contrg_table.hpp"
#include "api/effort_envelope.hpp"
#include "api/keywords.hpp"
#include "api/node_envelope.hpp"
#include "api/results_methods.hpp"
#include "core/declare.hpp"
#include "ksn/analysis/envelope.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

// A props_by_bar dict holds numbers, (sx, iy, iz) per bar, which the listing of number
// parameters knows through its "any number" domain.
template <>
struct detail::DomainsOf<BarPropsMap> : detail::DomainsOf<double> {};

std::size_t find_bar_position(const analysis::Results& r, std::int64_t bar, std::uint64_t case_pos) {
  if (case_pos >= r.cases.size()) raise_value_error(text::format("case {} out of range", case_pos));
  const std::vector<analysis::BarForces>& bars = r.cases[case_pos].bar_forces;
  for (std::size_t p = 0; p < bars.size(); ++p) {
    if (bars[p].bar == bar) return p;
  }
  raise_value_error(text::format("no bar {} in results", bar));
}

const analysis::BarForces& find_bar_forces(const analysis::Results& r, std::int64_t bar, std::uint64_t case_pos) {
  return r.cases[case_pos].bar_forces[find_bar_position(r, bar, case_pos)];
}

double station_on_bar(double xi) {
  if (!(xi >= 0.0 && xi <= 1.0)) {
    raise_value_error(text::format("xi = {} is not a station on the bar: xi is the relative abscissa in [0, 1]", xi));
  }
  return xi;
}

namespace {

using analysis::BarForces;
using analysis::ForceComponent;

double node_value(std::optional<double> value, std::int64_t node, std::uint64_t case_pos) {
  if (!value) raise_value_error(text::format("no result for node {} case {}", node, case_pos));
  return *value;
}

double node_disp(const PyResults& self, std::int64_t node, std::string dof, Omittable<std::uint64_t> case_) {
  const std::size_t d = parse_dof(dof);
  const std::uint64_t c = case_.value_or(0);
  return node_value(self.record.node_disp(c, node, d), node, c);
}

double reaction(const PyResults& self, std::int64_t node, std::string dof, Omittable<std::uint64_t> case_) {
  const std::size_t d = parse_dof(dof);
  const std::uint64_t c = case_.value_or(0);
  return node_value(self.record.reaction(c, node, d), node, c);
}

// What `read` gives on bar `bar` of state `case_pos`: the state's own record, or on an
// envelope the extreme over its combinations of each one's record, since the stored end
// extremes of an envelope state come from different combinations and carry no span.
template <class Read>
double read_bar(const PyResults& self, std::int64_t bar, std::uint64_t case_pos, Read&& read) {
  const analysis::Results& r = self.record;
  const std::size_t pos = find_bar_position(r, bar, case_pos);
  if (r.envelope_members) return analysis::envelope_read(r, case_pos, pos, read);
  return read(r.cases[case_pos].bar_forces[pos]);
}

double bar_force_at(const PyResults& self, std::int64_t bar, std::string comp, double xi,
                    Omittable<std::uint64_t> case_) {
  const auto k = static_cast<ForceComponent>(parse_force_component(comp));
  const double at = station_on_bar(xi);
  return read_bar(self, bar, case_.value_or(0), [&](const BarForces& b) { return b.force_at(k, at); });
}

double bar_disp_at(const PyResults& self, std::int64_t bar, std::string dof, double xi,
                   Omittable<std::uint64_t> case_) {
  const std::size_t d = parse_dof(dof);
  const double at = station_on_bar(xi);
  return read_bar(self, bar, case_.value_or(0), [&](const BarForces& b) { return b.local_disp_at(at)[d]; });
}

// constant + Σ coeffs[k]·F_k, the products summed left to right in component order so that
// the value equals the same sum formed from `bar_force_at` values. The weights are finite: a
// NaN or infinite one leaves no stress a number.
double generalized_stress_at(const PyResults& self, std::int64_t bar, std::array<Finite, 6> coeffs,
                             Omittable<Finite> constant, Omittable<double> xi, Omittable<std::uint64_t> case_) {
  const double at = station_on_bar(xi.value_or(0.0));
  const double c = constant.value_or(0.0);
  return read_bar(self, bar, case_.value_or(0), [&](const BarForces& b) {
    const std::array<double, 6> f = b.forces_at(at);
    double sum = coeffs[0] * f[0];
    for (std::size_t k = 1; k < 6; ++k) sum = sum + coeffs[k] * f[k];
    return c + sum;
  });
}

constexpr Member results_members[] = {
    method<"Results.node_disp(node, dof, case=0)", node_disp>(
        "Displacement component (`\"dx\"..\"rz\"`) at a node, for a load case (default 0), in global axes: at a\n"
        "node whose support frame is turned (`rot_alpha`) too, where the modal results read the frame's axes."),
    method<"Results.reaction(node, dof, case=0)", reaction>(
        "Reaction component (`\"dx\"..\"rz\"`) at a node, for a load case (default 0): the force (or moment)\n"
        "the support exerts on the structure, so a support under gravity loads reads a positive `dz` (upward).\n"
        "In global axes: at a node whose support frame is turned (`rot_alpha`) the force its blocked frame DOFs\n"
        "take, read along X, Y, Z."),
    method<"Results.bar_force_at(bar, comp, xi, case=0)", bar_force_at>(
        "Internal force component (`\"N\"..\"Mz\"`) at a **study section** `xi ∈ [0,1]` on a bar, for a load\n"
        "case (default 0); an `xi` outside [0, 1] or not finite raises `ValueError`. Exact EFFORT recovery — see\n"
        "`BarForces::force_at`. **Sign convention:** this returns\n"
        "the internal **tension-positive** axial `N` (N < 0 in compression), NOT the RESU\n"
        "compression-positive convention — the Python API exposes the internal FE convention throughout.\n\n"
        "Components are in the bar's local axes: x from `n1` to `n2`; z the part of global +Z normal to x\n"
        "(upward on a horizontal bar), y = z × x (global +Y on a vertical bar), y and z then rolled by the bar's\n"
        "`beta`. A sagging moment (tension at the bottom) is My < 0 on a horizontal bar of a spatial model, and\n"
        "Mz > 0 in a plane model or on a bar rolled so that its local y points up (`beta` = π/2).\n\n"
        "On a result of `envelope`, case 0 gives the least and case 1 the greatest value over its combinations at\n"
        "`xi`, each combination recovered on its own (the extremes at one station may come from different\n"
        "combinations). In a second-order result (`Model.solve_second_order`, or a staged state under the\n"
        "\"second_order\" regime) the end forces include the\n"
        "geometric term and My, Mz between the ends add the axial force times the bar's deflection (its\n"
        "beam-column); Ty, Tz stay in the local axes."),
    method<"Results.bar_disp_at(bar, dof, xi, case=0)", bar_disp_at>(
        "Local-frame displacement component (`\"dx\"..\"rz\"`) at a **study section** `xi ∈ [0,1]` on a bar,\n"
        "for a load case (default 0). DEPLA recovery — see `BarForces::local_disp_at`. The local axes are those\n"
        "of `bar_force_at`; on an `envelope` result, the least (case 0) or greatest (case 1) over its combinations.\n"
        "The displacements are those of the bar itself: at a released end (`ry_or` ...) the rotation is the\n"
        "bar's own end rotation, not the node's. The rotations in span are the slopes of the bar's axis\n"
        "(`rz` = v′, `ry` = −w′): on a bar with shear areas they include the shear strain, so at an end they\n"
        "differ from the node rotation by it. The in-span terms use the bar's mid-span rigidities: on a\n"
        "varying section they are those of that constant one.\n"
        "In a second-order result (staged ones included) the deflections and slopes between the ends are the\n"
        "bar's beam-column's under its axial force."),
    method<"Results.generalized_stress_at(bar, coeffs, constant=0.0, xi=0.0, case=0)", generalized_stress_at>(
        "**CONTRG** generalized stress `Σ coeff·force_at(xi) + constant` at a study section `xi ∈ [0,1]` on a\n"
        "bar (default case 0). `coeffs` is the 6-list `[cfn, cfty, cftz, cfmx, cfmy, cfmz]` already resolved\n"
        "for this section — use `contrg_coeffs(...)` to evaluate a CTE/LIN/PARA variation first; a NaN or infinite\n"
        "coefficient or constant raises `ValueError` naming it. On an `envelope`\n"
        "result, the least (case 0) or greatest (case 1) sum over its combinations, not the sum of each force's\n"
        "own extreme."),
    method<"Results.table(family, case=0, end=\"origin\", nodes=None, bars=None)", results_table>(
        "**RESU / LISTER** — extract a presentation table over the solved results.\n"
        "\n"
        "`family`: `\"depla\"` (nodal displacements), `\"contr\"` (bar end internal forces `[N..Mz]`,\n"
        "tension-positive), or `\"press\"` (support pressures / reactions), the nodes' in global axes as\n"
        "`node_disp` and `reaction` read them. `case` is the load-case index\n"
        "(default 0). `end`: `\"origin\"` (default) or `\"extremity\"` for `contr`. Optional `nodes` /\n"
        "`bars` lists restrict the table to those entities (LISTER selection; output is always\n"
        "canonically id-sorted for byte-stability). Raises on an unknown entity / out-of-range case /\n"
        "unknown family (typed reject). For `\"contrg\"` (fibre stresses) use [`contrg_table`]."),
    method<"Results.combine(terms)", results_combine>(
        "Linear combination (`COMB`) of load cases: `terms` is a list of `(case_index, coefficient)`.\n"
        "Returns a new `Results` with the combination as its single case (index 0).\n\n"
        "Only superposable cases combine: the two cases of an `envelope` result (its min and max) and the states of\n"
        "a nonlinear analysis or of staged construction are not, and naming one raises `ValueError` saying so;\n"
        "an index past the last case (or no term) raises \"combine: a case index is out of range\". Combine the\n"
        "load cases first, then take the envelope of the combinations. A NaN or infinite coefficient raises\n"
        "`ValueError` naming its term, and so does a combined value that overflows (naming the value)."),
    method<"Results.envelope(combos)", results_envelope>(
        "Pointwise per-component min/max **envelope** (`ENV`) over a list of linear combinations: `combos` is\n"
        "a list of combinations, each a list of `(case_index, coefficient)` terms. Returns a new `Results`\n"
        "whose **case 0 is the per-component MIN** and **case 1 the per-component MAX**. A plain ENV of cases\n"
        "is one single-term combo per source; a favourable/unfavourable ENV COMB is the envelope over its\n"
        "corner combinations (so the interval is exact). The min/max are those of each quantity as it is\n"
        "reported: node displacements and reactions as stored, bar forces as `bar_force_at`, the `contr` table,\n"
        "the results store and the mesh export read them (N tension-positive), at both bar ends. Each value\n"
        "takes its own extreme, so the values of one case are not concomitant (use `eval_effort_envelope` for\n"
        "that). Reads between the bar ends (`bar_force_at`, `bar_disp_at`, `generalized_stress_at` and\n"
        "`contrg_table`) take the extreme over the combinations, each recovered on its own. Raises `ValueError`\n"
        "on an out-of-range index / empty combo list, on a NaN or infinite factor (naming its combination and\n"
        "term), on a combined value that overflows (naming the combination and the value) and on a case that\n"
        "is not superposable."),
    method<"Results.contrg_table(fibres, props_by_bar, case=0, end=\"origin\")", results_contrg_table>(
        "**RESU CONTRG** — normal-fibre stress table at the section fibre points of each bar, at\n"
        "`end` (`\"origin\"`/`\"extremity\"`), for `case`. `fibres` is a list of `(label, y, z)` fibre\n"
        "points (one column each); `props_by_bar` maps a bar id to its section properties as\n"
        "`(sx, iy, iz)` (the area + the two bending inertias used by the normal-stress recovery —\n"
        "`σ = N/Sx + My·z/Iy − Mz·y/Iz`). Bit-identical to the section machinery's value. A bar with no\n"
        "supplied props raises (no fibre is silently dropped). On an `envelope` result, each fibre's least\n"
        "(case 0) or greatest (case 1) stress over the combinations."),
    method<"Results.eval_node_envelope(env)", eval_node_envelope>(
        "Evaluate a typed node (displacement / reaction) **envelope** over CHARG sources — returns a\n"
        "`NodeEnvelope` with per-node concomitant `(min, max)`. Sources are referenced by load-case id.\n\n"
        "`env` must privilege a node component (`\"depla:…\"` or `\"reaction:…\"`): an `Envelope` built with\n"
        "`privileged=None` or an effort component, or a source id that no case carries, raises \"node envelope\n"
        "evaluation failed (…)\". A factored or \"comb\" source on a case that is not superposable (the results\n"
        "of a nonlinear analysis, a construction stage or an `envelope`) and a NaN or infinite cfmin or cfmax\n"
        "raise `ValueError` naming the term."),
    method<"Results.eval_effort_envelope(env)", eval_effort_envelope>(
        "Evaluate a typed **effort** (bar-force) envelope over CHARG sources — returns an\n"
        "`EffortEnvelope` with per-bar concomitant `(min, max)` end forces.\n\n"
        "`env` must privilege an effort component (`\"effort:…\"`): an `Envelope` built with `privileged=None`\n"
        "or a node component, or a source id that no case carries, raises \"effort envelope evaluation\n"
        "failed (…)\". A factored or \"comb\" source on a case that is not superposable (the results of a\n"
        "nonlinear analysis, a construction stage or an `envelope`) and a NaN or infinite cfmin or cfmax raise\n"
        "`ValueError` naming the term."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(Results) = ksn::py::class_def<ksn::py::PyResults>({
    .name = "Results",
    .doc = "Static-analysis results (`kestrane.Results`).",
    .members = ksn::py::results_members,
});
