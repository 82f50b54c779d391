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
#include "ksn/text/format.hpp"

namespace ksn::py {

const analysis::BarForces& find_bar_forces(const analysis::Results& r, std::int64_t bar, std::uint64_t case_pos) {
  if (case_pos >= r.cases.size()) raise_value_error(text::format("case {} out of range", case_pos));
  for (const analysis::BarForces& b : r.cases[case_pos].bar_forces) {
    if (b.bar == bar) return b;
  }
  raise_value_error(text::format("no bar {} in results", bar));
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

double bar_force_at(const PyResults& self, std::int64_t bar, std::string comp, double xi,
                    Omittable<std::uint64_t> case_) {
  const auto k = static_cast<ForceComponent>(parse_force_component(comp));
  return find_bar_forces(self.record, bar, case_.value_or(0)).force_at(k, station_on_bar(xi));
}

double bar_disp_at(const PyResults& self, std::int64_t bar, std::string dof, double xi,
                   Omittable<std::uint64_t> case_) {
  const std::size_t d = parse_dof(dof);
  return find_bar_forces(self.record, bar, case_.value_or(0)).local_disp_at(station_on_bar(xi))[d];
}

// constant + Σ coeffs[k]·F_k, the products summed left to right in component order so that
// the value equals the same sum formed from `bar_force_at` values.
double generalized_stress_at(const PyResults& self, std::int64_t bar, std::array<double, 6> coeffs,
                             Omittable<double> constant, Omittable<double> xi, Omittable<std::uint64_t> case_) {
  const double at = station_on_bar(xi.value_or(0.0));
  const std::array<double, 6> f = find_bar_forces(self.record, bar, case_.value_or(0)).forces_at(at);
  double sum = coeffs[0] * f[0];
  for (std::size_t k = 1; k < 6; ++k) sum = sum + coeffs[k] * f[k];
  return constant.value_or(0.0) + sum;
}

constexpr Member results_members[] = {
    method<"Results.node_disp(node, dof, case=0)", node_disp>(
        "Displacement component (`\"dx\"..\"rz\"`) at a node, for a load case (default 0)."),
    method<"Results.reaction(node, dof, case=0)", reaction>(
        "Reaction component (`\"dx\"..\"rz\"`) at a node, for a load case (default 0)."),
    method<"Results.bar_force_at(bar, comp, xi, case=0)", bar_force_at>(
        "Internal force component (`\"N\"..\"Mz\"`) at a **study section** `xi ∈ [0,1]` on a bar, for a load\n"
        "case (default 0); an `xi` outside [0, 1] or not finite raises `ValueError`. Exact EFFORT recovery — see\n"
        "`BarForces::force_at`. **Sign convention:** this returns\n"
        "the internal **tension-positive** axial `N` (N < 0 in compression), NOT the RESU\n"
        "compression-positive convention — the Python API exposes the internal FE convention throughout.\n\n"
        "Components are in the bar's local axes: x from `n1` to `n2`; z the part of global +Z normal to x\n"
        "(upward on a horizontal bar), y = z × x (global +Y on a vertical bar), y and z then rolled by the bar's\n"
        "`beta`. A sagging moment (tension at the bottom) is My < 0 on a horizontal bar of a spatial model, and\n"
        "Mz > 0 in a plane model or on a bar rolled so that its local y points up (`beta` = π/2)."),
    method<"Results.bar_disp_at(bar, dof, xi, case=0)", bar_disp_at>(
        "Local-frame displacement component (`\"dx\"..\"rz\"`) at a **study section** `xi ∈ [0,1]` on a bar,\n"
        "for a load case (default 0). DEPLA recovery — see `BarForces::local_disp_at`. The local axes are those\n"
        "of `bar_force_at`."),
    method<"Results.generalized_stress_at(bar, coeffs, constant=0.0, xi=0.0, case=0)", generalized_stress_at>(
        "**CONTRG** generalized stress `Σ coeff·force_at(xi) + constant` at a study section `xi ∈ [0,1]` on a\n"
        "bar (default case 0). `coeffs` is the 6-list `[cfn, cfty, cftz, cfmx, cfmy, cfmz]` already resolved\n"
        "for this section — use `contrg_coeffs(...)` to evaluate a CTE/LIN/PARA variation first."),
    method<"Results.table(family, case=0, end=\"origin\", nodes=None, bars=None)", results_table>(
        "**RESU / LISTER** — extract a presentation table over the solved results.\n"
        "\n"
        "`family`: `\"depla\"` (nodal displacements), `\"contr\"` (bar end internal forces `[N..Mz]`,\n"
        "tension-positive), or `\"press\"` (support pressures / reactions). `case` is the load-case index\n"
        "(default 0). `end`: `\"origin\"` (default) or `\"extremity\"` for `contr`. Optional `nodes` /\n"
        "`bars` lists restrict the table to those entities (LISTER selection; output is always\n"
        "canonically id-sorted for byte-stability). Raises on an unknown entity / out-of-range case /\n"
        "unknown family (typed reject). For `\"contrg\"` (fibre stresses) use [`contrg_table`]."),
    method<"Results.combine(terms)", results_combine>(
        "Linear combination (`COMB`) of load cases: `terms` is a list of `(case_index, coefficient)`.\n"
        "Returns a new `Results` with the combination as its single case (index 0).\n\n"
        "Only superposable cases combine: the two cases of an `envelope` result (its min and max) are not, and\n"
        "naming one raises the same \"combine: a case index is out of range\" as an index past the last case.\n"
        "Combine the load cases first, then take the envelope of the combinations."),
    method<"Results.envelope(combos)", results_envelope>(
        "Pointwise per-component min/max **envelope** (`ENV`) over a list of linear combinations: `combos` is\n"
        "a list of combinations, each a list of `(case_index, coefficient)` terms. Returns a new `Results`\n"
        "whose **case 0 is the per-component MIN** and **case 1 the per-component MAX**. A plain ENV of cases\n"
        "is one single-term combo per source; a favourable/unfavourable ENV COMB is the envelope over its\n"
        "corner combinations (so the interval is exact). The min/max are on the raw stored components, so a\n"
        "node displacement / reaction has meaningful case-0=min / case-1=max labels; a bar END force (read\n"
        "through a sign-transforming accessor) is bracketed by the two cases as a set (take `min`/`max` over\n"
        "both). Raises `ValueError` on an out-of-range index / empty combo list."),
    method<"Results.contrg_table(fibres, props_by_bar, case=0, end=\"origin\")", results_contrg_table>(
        "**RESU CONTRG** — normal-fibre stress table at the section fibre points of each bar, at\n"
        "`end` (`\"origin\"`/`\"extremity\"`), for `case`. `fibres` is a list of `(label, y, z)` fibre\n"
        "points (one column each); `props_by_bar` maps a bar id to its section properties as\n"
        "`(sx, iy, iz)` (the area + the two bending inertias used by the normal-stress recovery —\n"
        "`σ = N/Sx + My·z/Iy − Mz·y/Iz`). Bit-identical to the section machinery's value. A bar with no\n"
        "supplied props raises (no fibre is silently dropped)."),
    method<"Results.eval_node_envelope(env)", eval_node_envelope>(
        "Evaluate a typed node (displacement / reaction) **envelope** over CHARG sources — returns a\n"
        "`NodeEnvelope` with per-node concomitant `(min, max)`. Sources are referenced by load-case id.\n\n"
        "`env` must privilege a node component (`\"depla:…\"` or `\"reaction:…\"`): an `Envelope` built with\n"
        "`privileged=None` or an effort component, a source id that no case carries, or a factored or \"comb\"\n"
        "source on the non-superposable cases of an `envelope` result all raise the one text \"node envelope\n"
        "evaluation failed (…)\"."),
    method<"Results.eval_effort_envelope(env)", eval_effort_envelope>(
        "Evaluate a typed **effort** (bar-force) envelope over CHARG sources — returns an\n"
        "`EffortEnvelope` with per-bar concomitant `(min, max)` end forces.\n\n"
        "`env` must privilege an effort component (`\"effort:…\"`): an `Envelope` built with `privileged=None`\n"
        "or a node component, a source id that no case carries, or a factored or \"comb\" source on the\n"
        "non-superposable cases of an `envelope` result all raise the one text \"effort envelope evaluation\n"
        "failed (…)\"."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(Results) = ksn::py::class_def<ksn::py::PyResults>({
    .name = "Results",
    .doc = "Static-analysis results (`kestrane.Results`).",
    .members = ksn::py::results_members,
});
