// The Python `Timeline` class: one method per staged-construction event. The binding
// extracts every argument before a body runs, so each body only parses its words and
// appends one event through `add`; a failed call appends nothing. Ids, ranges and
// finiteness are judged by the run that applies the event.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/keywords.hpp"
#include "api/phase_loads.hpp"
#include "api/tendon.hpp"
#include "api/tendon_losses.hpp"
#include "api/timeline.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

using analysis::PhaseEvent;
using Ids = std::vector<std::int64_t>;
using Order = std::tuple<std::int64_t, std::string, double>;

void add(PyTimeline& self, PhaseEvent::Variant event) { self.events.push_back(PhaseEvent{std::move(event)}); }

PyTimeline new_timeline() { return PyTimeline{}; }

void splice(PyTimeline& self, const PyTimeline& group) {
  self.events.reserve(self.events.size() + group.events.size());
  self.events.insert(self.events.end(), group.events.begin(), group.events.end());
}

std::int64_t event_count(const PyTimeline& self) { return static_cast<std::int64_t>(self.events.size()); }

Ids or_empty(Omittable<Ids> ids) { return std::move(ids).value_or(Ids{}); }

void activate(PyTimeline& self, Omittable<Ids> bars, Omittable<Ids> supports) {
  add(self, PhaseEvent::Activate{or_empty(std::move(bars)), or_empty(std::move(supports))});
}

void deactivate(PyTimeline& self, Omittable<Ids> bars, Omittable<Ids> supports) {
  add(self, PhaseEvent::Deactivate{or_empty(std::move(bars)), or_empty(std::move(supports))});
}

void activate_placed(PyTimeline& self, Omittable<Ids> bars, Omittable<Ids> supports, Omittable<std::string> mode,
                     Omittable<std::string> rule, std::optional<std::int64_t> carrier) {
  const auto m = parse_placement_mode(mode ? *mode : std::string("rel"));
  const auto r = parse_repercussion_rule(rule ? *rule : std::string("rigid_lever"));
  add(self, PhaseEvent::ActivatePlaced{or_empty(std::move(bars)), or_empty(std::move(supports)), m, r, carrier});
}

void charg(PyTimeline& self, const PyPhaseLoads& loads) { add(self, PhaseEvent::Charg{loads.loads}); }

void date(PyTimeline& self, Unchecked t) { add(self, PhaseEvent::Date{t}); }
void etat(PyTimeline& self, std::string label) { add(self, PhaseEvent::Etat{std::move(label)}); }
void sauver(PyTimeline& self, std::string label) { add(self, PhaseEvent::Sauver{std::move(label)}); }
void set_regime(PyTimeline& self, std::string regime) {
  add(self, PhaseEvent::SetRegime{parse_analysis_regime(regime)});
}

// --- supports, hinges and sections ------------------------------------------------------

void jack(PyTimeline& self, std::int64_t node, std::string dof, double value, Omittable<std::string> mode) {
  const std::size_t d = parse_dof(dof);
  const auto m = parse_jack_mode(mode ? *mode : std::string("relatif"));
  add(self, PhaseEvent::Jack{node, d, value, m});
}

void jack_to_zero(PyTimeline& self, std::int64_t node) {
  add(self, PhaseEvent::JackToZero{node, PhaseEvent::DisplacementForm{}});
}

void jack_reaction_to_zero(PyTimeline& self, std::int64_t node, std::string dof) {
  add(self, PhaseEvent::JackToZero{node, PhaseEvent::ReactionForm{parse_dof(dof)}});
}

void replace_support(PyTimeline& self, std::int64_t node, std::string dofs) {
  add(self, PhaseEvent::ReplaceSupport{model::Support{node, parse_dof_list(dofs), model::Rigid{}, std::nullopt}});
}

void place_hinge(PyTimeline& self, std::int64_t bar, std::string end, Omittable<bool> ry, Omittable<bool> rz) {
  add(self, PhaseEvent::PlaceHinge{bar, parse_hinge_end(end), ry.value_or(false), rz.value_or(false)});
}

void close_hinge(PyTimeline& self, std::int64_t bar, std::string end) {
  add(self, PhaseEvent::CloseHinge{bar, parse_hinge_end(end)});
}

void replace_hinge(PyTimeline& self, std::int64_t bar, std::string end, Omittable<bool> ry, Omittable<bool> rz) {
  add(self, PhaseEvent::ReplaceHinge{bar, parse_hinge_end(end), ry.value_or(false), rz.value_or(false)});
}

void modify_section(PyTimeline& self, std::int64_t bar, std::int64_t section) {
  add(self, PhaseEvent::ModifySection{bar, section});
}

// --- prestress ---------------------------------------------------------------------------

analysis::TendonLosses phase_losses(const model::TendonLosses& r) {
  return analysis::TendonLosses{r.p0, r.mu, r.alpha, r.k, r.s, r.delta, r.ep, r.ap, r.relaxation,
                                r.sigma_pi, r.fpk, r.bonded, r.pretension, r.length};
}

void add_losses(PyTimeline& self, const model::Tendon& tendon, const model::TendonLosses& losses) {
  add(self, PhaseEvent::PrestressLosses{{{tendon, phase_losses(losses)}}});
}

void prestress(PyTimeline& self, const PyTendon& tendon) { add(self, PhaseEvent::Prestress{{tendon.record}}); }

void prestress_losses(PyTimeline& self, const PyTendon& tendon, Omittable<double> p0, Omittable<double> mu,
                      Omittable<double> alpha, Omittable<double> k, Omittable<double> s, Omittable<double> delta,
                      Omittable<double> ep, Omittable<double> ap, std::optional<std::string> relaxation,
                      Omittable<double> sigma_pi, Omittable<double> fpk, Omittable<bool> bonded,
                      std::optional<std::string> pretension, Omittable<double> l_bt, Omittable<double> bond_lg1,
                      Omittable<double> bond_alpha, Omittable<bool> on_bench, Omittable<bool> origin_transfer,
                      Omittable<double> origin_offset, Omittable<bool> extremity_transfer,
                      Omittable<double> extremity_offset, std::optional<double> length) {
  // Both words are read before any number is judged, the relaxation class first.
  if (relaxation) parse_relaxation_class(*relaxation);
  const std::optional<model::BondShape> shape =
      pretension ? std::optional<model::BondShape>(parse_bond_shape(*pretension)) : std::nullopt;
  model::TendonLosses r =
      losses_from_arguments(p0, mu, alpha, k, s, delta, ep, ap, relaxation, sigma_pi, fpk, bonded, length);
  if (shape) {
    model::BondLaw law{*shape, 0.0, 0.0};
    if (*shape == model::BondShape::Bilineaire) {
      law = model::BondLaw{*shape, bond_lg1.value_or(0.0), bond_alpha.value_or(0.0)};
    }
    r.pretension = model::PretensionBond{law,
                                         l_bt.value_or(0.0),
                                         on_bench.value_or(false) ? model::BenchState::OnBench
                                                                  : model::BenchState::Transferred,
                                         origin_transfer.value_or(false),
                                         origin_offset.value_or(0.0),
                                         extremity_transfer.value_or(false),
                                         extremity_offset.value_or(0.0)};
  }
  add_losses(self, tendon.record, r);
}

void prestress_with_losses(PyTimeline& self, const PyTendon& tendon, const PyTendonLosses& losses) {
  add_losses(self, tendon.record, losses.record);
}

void prestress_loss_ratio(PyTimeline& self, Ids bars, double ratio) {
  add(self, PhaseEvent::PrestressLossRatio{std::move(bars), ratio});
}
void grout(PyTimeline& self, Ids bars) { add(self, PhaseEvent::Grout{std::move(bars)}); }
void detension(PyTimeline& self, Ids bars) { add(self, PhaseEvent::Detension{std::move(bars)}); }
void release_bench(PyTimeline& self, Ids bars) { add(self, PhaseEvent::ReleaseBench{std::move(bars)}); }

// --- cables ------------------------------------------------------------------------------

void activate_cables(PyTimeline& self, Ids cables) { add(self, PhaseEvent::ActivateCables{std::move(cables)}); }

void tension_cables(PyTimeline& self, std::vector<Order> orders) {
  std::vector<analysis::TensionOrder> parsed;
  parsed.reserve(orders.size());
  for (const auto& [cable, kind, value] : orders) {
    parsed.push_back(analysis::TensionOrder{cable, parse_tension_order_kind(kind), value});
  }
  add(self, PhaseEvent::TensionCables{std::move(parsed)});
}

void cable_thermal(PyTimeline& self, Ids cables, double dt, double alpha) {
  add(self, PhaseEvent::CableThermal{std::move(cables), dt, alpha});
}

constexpr Member timeline_members[] = {
    method<"Timeline.splice(group)", splice>(
        "Append copies of all events of another timeline `group`, in order; the group is unchanged."),
    method<"Timeline.event_count()", event_count>("The number of events accumulated so far."),
    method<"Timeline.activate(bars=..., supports=...)", activate>(
        "Cast `bars` stress-free and activate `supports` (node ids of supports declared on the model). The\n"
        "bars' concrete is the run's `t0` days old now and ages with the clock from here on: its creep and\n"
        "shrinkage are read at its own age, however old the concrete activated before it. The run refuses a\n"
        "bar or support the model lacks."),
    method<"Timeline.deactivate(bars=..., supports=...)", deactivate>(
        "Remove bars and supports; what they carried is released onto the reduced structure as one\n"
        "spring-back increment. A removed bar reads zero forces from then on, in the state and in every\n"
        "ledger (the earlier Etat states keep theirs). The run refuses a bar or support the model lacks."),
    method<"Timeline.activate_placed(bars=..., supports=..., mode=\"rel\", rule=\"rigid_lever\", carrier=None)",
           activate_placed>(
        "Numerically `activate`, plus a placement record for every node entering through `bars`\n"
        "(`mode` \"rel\" or \"abs\", `rule` \"rigid_lever\" or \"pcp_compat\", optional `carrier` node), read\n"
        "afterwards with `Phasage.placements()`."),
    method<"Timeline.charg(loads)", charg>(
        "Apply a copy of a `PhaseLoads` list as one sustained-load increment."),
    method<"Timeline.prestress(tendon)", prestress>(
        "Tension a `Tendon` at constant force, with no loss chain. The tendon lies inside its bar along its\n"
        "profile and deflects with it: under the geometric regimes its tension and the concrete's compression\n"
        "cancel in the geometric stiffness (see `set_regime`)."),
    method<"Timeline.prestress_losses(tendon, p0=0.0, mu=0.0, alpha=0.0, k=0.0, s=0.0, delta=0.0, ep=0.0, "
           "ap=0.0, relaxation=None, sigma_pi=0.0, fpk=0.0, bonded=True, pretension=None, l_bt=0.0, "
           "bond_lg1=0.0, bond_alpha=0.0, on_bench=False, origin_transfer=False, origin_offset=0.0, "
           "extremity_transfer=False, extremity_offset=0.0, length=None)",
           prestress_losses>(
        "Tension a `Tendon` with the full loss chain: friction (`mu`, `alpha`, `k`, `s`), set-back `delta`,\n"
        "elastic shortening (`ep`, `ap`), relaxation class \"1\"/\"2\"/\"3\" with `sigma_pi`, `fpk`; later dates\n"
        "accrue the deferred losses. `bonded=False` reads the mean coupling over the free length until a\n"
        "`grout`. `pretension` (\"lineaire\", \"parabol\", \"bilineaire\") makes it a pre-tensioned strand with\n"
        "transmission length `l_bt` from the flagged free ends; `on_bench` holds it on the casting bench\n"
        "until `release_bench`; a negative `origin_offset` (`extremity_offset`) debonds the strand over that\n"
        "length from the bar's end, its free end lying inside the bar. The bond's eccentric shear and the anchor\n"
        "moments act on the tendon's own bar, through its end releases and phase hinges. Without `pretension`\n"
        "the bond keywords have no effect. `length` is the\n"
        "tendon's own length (see `TendonLosses`).\n\n" LOSS_UNITS_DOC "\n\n" SETBACK_DOC),
    method<"Timeline.prestress_with_losses(tendon, losses)", prestress_with_losses>(
        "As `prestress_losses`, with the loss inputs of a `TendonLosses` object."),
    method<"Timeline.grout(bars)", grout>("Turn the live unbonded tendons of `bars` bonded; no solve."),
    method<"Timeline.detension(bars)", detension>("Release every live tendon of `bars` as one increment."),
    method<"Timeline.prestress_loss_ratio(bars, ratio)", prestress_loss_ratio>(
        "Apply now `ratio` times the full deferred loss of the loss-bearing tendons of `bars`; later\n"
        "dates complete only the remainder."),
    method<"Timeline.release_bench(bars)", release_bench>(
        "Cut the casting bench of the on-bench strands of `bars`: the member takes the prestress."),
    method<"Timeline.date(t)", date>(
        "Advance the clock to `t` days: creep and shrinkage of each bar at the age of its own concrete,\n"
        "then the deferred prestress losses."),
    method<"Timeline.etat(label)", etat>("Record the accumulated state as one result case under `label`."),
    method<"Timeline.sauver(label)", sauver>(
        "Capture the resumable state under `label` (no numeric effect); read it with\n"
        "`Phasage.snapshot_json(label)`, resume with `Model.resume_phasage`."),
    method<"Timeline.set_regime(regime)", set_regime>(
        "The regime (\"linear\", \"second_order\", \"corotational\") of the following increments. Both\n"
        "geometric regimes solve each increment about the accumulated state, so that on an unchanged structure\n"
        "the loads end in one state whatever their order or stages (under \"corotational\" within the axial\n"
        "strain the moved chords take, which the compression amplifies: within 1 % for eight bars at 0.8 of\n"
        "the Euler load). Under \"second_order\" the accumulated axial\n"
        "forces soften or stiffen the increment and its new axial forces act on the deflection the bars already\n"
        "carry (the increment closes [K − KG(N)]·d = F for the whole state); the state's bars read My, Mz and\n"
        "the deflections between their ends as `Model.solve_second_order` does, as the beam-column of their\n"
        "whole axial force under their end values and span loads. Under \"corotational\" the increment is\n"
        "solved on the nodes moved to their accumulated translations, each bar holding the axial force the\n"
        "earlier stages left in its member, which turns with its chord; its bending starts from the moved\n"
        "chords. A staged co-rotational state reads its spans from its end values alone (moments linear\n"
        "between the ends, deflections the cubic through the end displacements and rotations; its loads are\n"
        "nodal), with no P-delta within a bar: draw bars short against the buckling length, as for\n"
        "`Model.solve_nonlinear`.\n\n"
        "In both regimes a bar's axial force is its member's: the concrete's with the timeline's tendons on\n"
        "the bar (`prestress`, `prestress_losses`; a pretensioned strand once released from its bench, at the\n"
        "mean of the force developed at the bar's ends). Those tendons lie inside the member along their\n"
        "profiles, bonded or in their ducts, and deflect with it: their tension and the concrete's compression\n"
        "cancel in the geometric stiffness, so a member under its own prestress alone is not amplified whatever\n"
        "the prestress, and its tendons' losses change nothing there (a pinned 8 m column prestressed at 0.4 or\n"
        "1.2 of its Euler load and loaded at mid-height creeps as without the tendons: 1.000, 1.893 and 2.280\n"
        "times its first-order deflection at 28, 365 and 10000 days), while an external compression acts as\n"
        "on the bare member. The bars report the concrete's forces. A tendon held only at its anchors and\n"
        "deviators (an external tendon) is no timeline tendon: apply its anchor and deviator forces as loads\n"
        "(`charg`), which the member carries as an external compression, with their P-delta between them.\n\n"
        "Dates under \"second_order\" (kernel \"kelvin_chain\" only) take the relaxation loss of the tendons\n"
        "that regime admits (those that track no concrete strain) and creep with the compression: the creep\n"
        "deflects the member, the axial force turns the deflection into moment, which creeps in turn. Each\n"
        "sub-step's own force change creeps with it and the sub-steps are bounded on the creep that change\n"
        "adds, so the history converges whatever dates are given (a pinned column at 0.6 of its Euler load:\n"
        "within 0.6 % of a converged integration at 10000 days from a single date). Each bar creeps under\n"
        "the moment of its deflected span, P-delta included, read at its ends and mid-span. Past the effective\n"
        "Euler load N_E/(1 + φ) there is no creep equilibrium: the deflection grows without bound with time\n"
        "and the member fails by creep buckling; each date reads how far it has got by then (that column,\n"
        "which passes it within months of its loading, deflects some 217 times its first-order deflection at\n"
        "10000 days). The growth magnifies the mesh's error in the short-term Euler load: that column drawn\n"
        "in 4 bars reads 1.0 % low at 10000 days, in 2 bars 12.9 % low; draw such members in 4 bars at least.\n"
        "Such a state is still an equilibrium at its date and is not refused; a compression past the short-term\n"
        "Euler load is (an indefinite tangent). A date whose creep takes the structure past its critical load\n"
        "(the tangent goes indefinite, or the second-order fixed point finds no equilibrium, however short the\n"
        "sub-step) is refused with the increment's text followed by \"(creep buckling: under the creep up to\n"
        "day D the structure has passed its effective critical load)\": a fixed-base portal at 0.9 of its\n"
        "sway buckling load gets there 1.8 days after its loading at day 28; at 0.65 it sways by metres and\n"
        "each date up to 10000 days is a state."),
    method<"Timeline.jack(node, dof, value, mode=\"relatif\")", jack>(
        "Impose a displacement at a rigidly blocked DOF (\"dx\" .. \"rz\") of the active support at `node`:\n"
        "\"absolu\" sets the total, \"relatif\" adds `value`, \"fois\" scales the current displacement."),
    method<"Timeline.jack_to_zero(node)", jack_to_zero>(
        "Drive every blocked DOF of the active support at `node` back to zero displacement."),
    method<"Timeline.jack_reaction_to_zero(node, dof)", jack_reaction_to_zero>(
        "Jack one blocked DOF until its accumulated reaction is zero."),
    method<"Timeline.place_hinge(bar, end, ry=False, rz=False)", place_hinge>(
        "Place a phase hinge at `end` (\"origin\" or \"extremity\") of an active bar, releasing the local\n"
        "rotations `ry` and/or `rz`; the joint must be moment-free."),
    method<"Timeline.replace_support(node, dofs)", replace_support>(
        "Redefine the active rigid support at `node` on the deformed structure with the blocked DOFs\n"
        "`dofs` (words such as \"dz rx\"); follow with `jack_to_zero` to bring them back to zero."),
    method<"Timeline.close_hinge(bar, end)", close_hinge>(
        "Close the open hinge (clavage): the rotation accumulated while open is locked in."),
    method<"Timeline.replace_hinge(bar, end, ry=False, rz=False)", replace_hinge>(
        "Swap the released set of the open hinge; leaving rotations close, entering ones must be\n"
        "moment-free."),
    method<"Timeline.modify_section(bar, section)", modify_section>(
        "Swap an active bar's section with no solve; later increments stress the new section\n"
        "(listed by `Phasage.section_stages()`)."),
    method<"Timeline.activate_cables(cables)", activate_cables>(
        "Install cable elements at their unstrained length; their pull is one coupled increment."),
    method<"Timeline.tension_cables(orders)", tension_cables>(
        "Re-tension active cables together: orders `(cable, kind, value)` with kind \"l0\" (unstrained\n"
        "length) or \"h\", \"t1\", \"t2\" (tension targets against the pre-event chord)."),
    method<"Timeline.cable_thermal(cables, dt, alpha)", cable_thermal>(
        "Multiply the cables' unstrained lengths by 1 + `alpha`·`dt`, then re-equilibrate."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(Timeline) = ksn::py::class_def<ksn::py::PyTimeline>({
    .name = "Timeline",
    .doc = "A **staged-construction timeline** (`kestrane.Timeline`): the ordered events of a phasage study,\n"
           "one method per event. Building computes nothing; each run applies the events in order and\n"
           "judges ids and values then.",
    .members = ksn::py::timeline_members,
    .constructor = ksn::py::constructor<"Timeline()", ksn::py::new_timeline>(),
});
