// Jacks and support redefinitions on the deformed structure. Every amount compared with
// zero is compared exactly: a NaN is never a no-op.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "event_handlers.hpp"
#include "prestress_share.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

/// The current definition of the active support at `node`.
std::expected<model::Support, AnalysisError> active_support(const PhasageRun& run, model::Id node) {
  // Activity is tested first, so an override left for a node that is not active is never returned.
  // Next, an override wins over the model's own definition: after one ReplaceSupport, a later jack
  // or replacement at the node works on the replaced support.
  if (!run.active_supports.contains(node)) return std::unexpected(AnalysisError(AnalysisError::InactiveSupport{node}));
  if (const auto it = run.support_overrides.find(node); it != run.support_overrides.end()) return it->second;
  for (const model::Support& s : run.model->supports) {
    if (s.node == node) return s;
  }
  return std::unexpected(AnalysisError(AnalysisError::InactiveSupport{node}));
}

// The handlers below read component d of the support straight at entry 6 p + d of the full layout,
// with no rotation between frames, so a skewed support cannot pass.
bool axis_aligned_rigid(const model::Support& s) {
  return !s.rot_alpha && std::holds_alternative<model::Rigid>(s.kind);
}

std::expected<void, AnalysisError> require_rigid(const model::Support& s, std::string_view event, model::Id node) {
  if (axis_aligned_rigid(s)) return {};
  return std::unexpected(unsupported(text::format(
      "phasage {} on support node {}: only axis-aligned Rigid supports are supported (elastic / "
      "unilateral kinds and rot_alpha-skewed supports need a support-frame reaction/displacement "
      "transfer) — keep the support rigid or extend the STG-1 surface",
      event, node)));
}

/// The jacked support and its node's offset 6 p in the full layout.
std::expected<std::pair<model::Support, std::size_t>, AnalysisError> jacked_support(
    const PhasageRun& run, model::Id node, std::string_view event) {
  auto s = active_support(run, node);
  if (!s) return std::unexpected(std::move(s.error()));
  if (auto ok = require_rigid(*s, event, node); !ok) return std::unexpected(std::move(ok.error()));
  // The support goes out as a copy, and the offset is that of the node's first component: at
  // position 2 the offset is 12, and dof 1 is entry 13.
  return std::pair{*s, 6 * *run.index.node(node)};
}

// The range test comes first because dof comes from the event and indexes a six-entry array; 6 or
// more gives the same error as a free component.
std::expected<void, AnalysisError> require_blocked(const model::Support& s, model::Id node, std::size_t dof) {
  if (dof <= 5 && s.blocked[dof]) return {};
  return std::unexpected(AnalysisError(AnalysisError::JackNotRigid{node, dof}));
}

void note_state_derived_jack(PhasageRun& run, std::string_view label, model::Id node, bool prestress_share) {
  if (!prestress_share) return;
  invalidate_ledgers(run, text::format("{} on support node {} at date {} (the jack magnitude is derived "
                                       "from the accumulated state, whose prestress share at that DOF "
                                       "is non-zero — the increment is un-decomposable by origin)",
                                       label, node, run.date));
}

using Prescribed = std::array<std::optional<double>, 6>;

// Components without a value are passed on empty, not as a prescribed zero.
std::expected<void, AnalysisError> jack_increment(PhasageRun& run, model::Id node, const Prescribed& p) {
  const model::Load load = model::SupportDisp{node, p[0], p[1], p[2], p[3], p[4], p[5]};
  return book_increment(run, "jack", std::span(&load, 1));
}

}  // namespace

std::expected<void, AnalysisError> jack(PhasageRun& run, const PhaseEvent::Jack& e) {
  auto js = jacked_support(run, e.node, "Jack");
  if (!js) return std::unexpected(std::move(js.error()));
  if (auto ok = require_blocked(js->first, e.node, e.dof); !ok) return ok;
  const std::size_t k = js->second + e.dof;
  const double u = run.acc.u_full[k];
  // All three modes reduce to an increment d on the accumulated displacement u. With u = 0.004,
  // Absolu 0.010 gives d = 0.006, Fois 1.5 gives d = 0.002, and Relatif takes the value as it is.
  double d = e.value;
  if (e.mode == JackMode::Absolu) d = e.value - u;
  if (e.mode == JackMode::Fois) {
    // A factor applied to a zero displacement would give d = 0 whatever its value, so this is
    // reported instead of passing as a no-op.
    if (u == 0.0) return std::unexpected(AnalysisError(AnalysisError::JackZeroScale{e.node, e.dof}));
    d = (e.value - 1.0) * u;
  }
  // Catches a NaN or infinity from the event or the accumulated state, as well as an overflow in
  // the arithmetic above.
  if (!std::isfinite(d)) return std::unexpected(AnalysisError(AnalysisError::JackNotFinite{e.node, e.dof, e.value, d}));
  // Leaves before the ledgers are touched, for instance for Fois 1 or an Absolu target equal to u.
  if (d == 0.0) return {};
  // A Relatif amount comes from the event alone, so it does not depend on the origin of the
  // accumulated state.
  if (e.mode != JackMode::Relatif) {
    note_state_derived_jack(run, "Jack (state-derived mode)", e.node,
                            prestress_share(run, StateEntry::Displacement, k));
  }
  Prescribed p;
  p[e.dof] = d;
  return jack_increment(run, e.node, p);
}

std::expected<void, AnalysisError> jack_to_zero(PhasageRun& run, const PhaseEvent::JackToZero& e) {
  auto js = jacked_support(run, e.node, "JackToZero");
  if (!js) return std::unexpected(std::move(js.error()));
  const auto& [support, o] = *js;
  if (std::holds_alternative<PhaseEvent::DisplacementForm>(e.form)) {
    Prescribed p;
    bool any = false;
    bool share = false;
    for (std::size_t d = 0; d < 6; ++d) {
      const double u = run.acc.u_full[o + d];
      // Free components are left out, since only blocked ones can be prescribed. A NaN
      // displacement is not equal to zero and goes on into the increment.
      if (!support.blocked[d] || u == 0.0) continue;
      p[d] = -u;
      any = true;
      // One flag serves all components because they are booked as a single increment: one with a
      // prestress share is enough.
      share = share || prestress_share(run, StateEntry::Displacement, o + d);
    }
    if (!any) return {};
    note_state_derived_jack(run, "JackToZero (displacement form)", e.node, share);
    return jack_increment(run, e.node, p);
  }

  const std::size_t dof = std::get<PhaseEvent::ReactionForm>(e.form).dof;
  if (auto ok = require_blocked(support, e.node, dof); !ok) return ok;
  // This form scales a single unit solve, which needs a linear response, so it is refused while
  // cables are active. The displacement form has returned by now and is not affected.
  if (!run.active_cables.empty()) {
    return std::unexpected(AnalysisError(AnalysisError::CableEventRejected{
        CableEventError{CableEventError::JackToZeroReaction{e.node}}}));
  }
  const std::size_t k = o + dof;
  const double r = run.acc.reactions[k];
  if (r == 0.0) return {};
  Prescribed unit;
  unit[dof] = 1.0;
  const model::Load load = model::SupportDisp{e.node, unit[0], unit[1], unit[2], unit[3], unit[4], unit[5]};
  // A trial solve from the accumulated displacements; its result is booked only by the commit at
  // the end, after scaling.
  auto inc = run.solve_increment(run.stage_view(), run.acc.u_full, std::span(&load, 1));
  if (!inc) return std::unexpected(std::move(inc.error()));
  // Reaction change at the jacked entry per unit of jack. With r = 120 and s = 40 the scale is -3,
  // the increment's reaction there is -120, and the sum is zero.
  const double s = inc->reactions[k];
  if (s == 0.0) {
    return std::unexpected(unsupported(text::format(
        "phasage JackToZero(Reaction) on support node {} component {}: the unit-jack reaction "
        "influence is exactly zero (the structure offers no resistance at that DOF — a mechanism "
        "direction), so no finite jack can move the reaction",
        e.node, dof)));
  }
  // One unit-influence solve scaled by du* = −R/S: the response is linear in the jack.
  scale(*inc, -r / s);
  // Placed after the solve and the zero-influence check, so a failure in either leaves the ledgers
  // as they were.
  note_state_derived_jack(run, "JackToZero (reaction form)", e.node,
                          prestress_share(run, StateEntry::Reaction, k));
  // The scaled increment is committed directly, without a second solve through jack_increment.
  return commit_increment(run, "jack", *inc);
}

std::expected<void, AnalysisError> replace_support(PhasageRun& run, const PhaseEvent::ReplaceSupport& e) {
  const model::Support& next = e.support;
  const model::Id n = next.node;
  // Held by value, so the old definition is still there to compare with once the override is
  // overwritten below.
  auto old = active_support(run, n);
  if (!old) return std::unexpected(std::move(old.error()));
  if (auto ok = require_rigid(*old, "ReplaceSupport (old definition)", n); !ok) return ok;
  if (auto ok = require_rigid(next, "ReplaceSupport (new definition)", n); !ok) return ok;
  // Stored once both definitions are accepted, so a refusal changes nothing, and before the
  // booking, so the run already holds the new definition when the spring-back is booked.
  run.support_overrides[n] = next;

  const std::size_t o = 6 * *run.index.node(n);
  std::array<double, 6> f{};
  std::vector<std::size_t> released;
  bool share = false;
  for (std::size_t d = 0; d < 6; ++d) {
    // Only components going from blocked to free release a reaction. If the old support blocks 0,
    // 1 and 2 and the new one 1, 2 and 3, only 0 is released; 3 gets no load.
    if (!(old->blocked[d] && !next.blocked[d])) continue;
    released.push_back(o + d);
    // The reaction the support no longer provides is applied reversed: a reaction of 50 becomes a
    // nodal load of -50.
    f[d] = -run.acc.reactions[o + d];
    share = share || prestress_share(run, StateEntry::Reaction, o + d);
  }
  const bool springs_back = std::any_of(f.begin(), f.end(), [](double v) { return v != 0.0; });
  if (springs_back) {
    if (share) {
      invalidate_ledgers(run, text::format("ReplaceSupport on node {} at date {} (the released reaction "
                                           "carries a non-zero prestress share — its spring-back is one "
                                           "un-decomposable mixed-origin increment)",
                                           n, run.date));
    }
    const model::Load load = model::Nodal{n, f[0], f[1], f[2], f[3], f[4], f[5]};
    if (auto ok = book_increment(run, "replace-support", std::span(&load, 1)); !ok) return ok;
  }
  // Runs after the booking, because the loads above are read from these reactions and a free
  // component must end at exactly zero. The total and the three ledgers are cleared together, also
  // when nothing sprang back.
  for (const std::size_t k : released) {
    for (CaseState* s : {&run.acc, &run.ledger_g, &run.ledger_po, &run.ledger_dp}) s->reactions[k] = 0.0;
  }
  return {};
}

}  // namespace ksn::analysis
