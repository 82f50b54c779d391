// The cable events of a phasage run and the coupled increment that every solve goes through
// while a cable is active.
#include <algorithm>
#include <cmath>
#include <set>

#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasing_cables.hpp"
#include "ksn/elements/catenary.hpp"
#include "ksn/text/format.hpp"
#include "prestress_share.hpp"

namespace ksn::analysis {

namespace {

// Turns cable events into changes of unstressed length and solves what they do to the structure.
// Each event checks its cable list, works out a length per cable, and hands slots and lengths to
// `commit_cable_increment`, which solves, stores the lengths and books the increment. The shared
// state is `run.active_cables`, from cable id to current length. Slots carry the length before and
// after, so they must be built while the map still holds the old values.
AnalysisError rejected(CableEventError::Variant v) {
  return AnalysisError(AnalysisError::CableEventRejected{CableEventError{std::move(v)}});
}

AnalysisError coupled_cable(model::Id cable, elements::CableError::Kind kind) {
  return AnalysisError(AnalysisError::CoupledCable{cable, elements::CableError{std::move(kind)}});
}

// The lookup is dereferenced unchecked, so the id must already be known to the index; the events
// ensure this with `check_cable_list`.
const model::CableElement& pool_cable(const PhasageRun& run, model::Id id) {
  return run.model->cables[*run.index.cable(id)];
}

std::expected<void, AnalysisError> require_active(const PhasageRun& run, std::span<const model::Id> ids) {
  for (const model::Id id : ids) {
    if (!run.active_cables.contains(id)) return std::unexpected(rejected(CableEventError::NotActive{id}));
  }
  return {};
}

/// True where the prestress ledgers hold a translation of `position`'s node.
bool anchor_share(const PhasageRun& run, std::size_t position) {
  // Only the three translations count, since an anchor's position does not depend on the node's
  // rotations. Position 4 reads entries 24 to 26.
  for (std::size_t k = 0; k < 3; ++k) {
    if (prestress_share(run, StateEntry::Displacement, 6 * position + k)) return true;
  }
  return false;
}

/// The new length of a tension-target order, against the pre-event anchors.
std::expected<double, AnalysisError> target_length(const PhasageRun& run, const TensionOrder& order,
                                                   bool& share) {
  const model::CableElement& c = pool_cable(run, order.cable);
  const AnchorPosition a = anchor_position(run, c.n1);
  const AnchorPosition b = anchor_position(run, c.n2);
  const double h = std::hypot(b.point.x - a.point.x, b.point.y - a.point.y);
  const double dz = b.point.z - a.point.z;
  const double lc = std::hypot(h, dz);
  const double l0 = run.active_cables.at(order.cable);
  // The larger of chord and current length, or the other one if either is NaN.
  const double scale = std::isnan(lc) ? l0 : std::isnan(l0) ? lc : std::max(lc, l0);
  // The test is relative: at a scale of 100, a horizontal distance of 1e-10 or less is refused.
  // Below, an H target is divided by `h`.
  if (scale * 1e-12 >= h) return std::unexpected(coupled_cable(order.cable, elements::CableError::VerticalChord{h, scale}));
  // Only ever raised, so one affected order marks the whole event.
  share = share || anchor_share(run, a.position) || anchor_share(run, b.position);
  if (c.w == 0.0) {
    // A weightless cable is straight, so its tension runs along the chord and is the same at both
    // ends. With h = 3, dz = 4 and lc = 5, a horizontal target of 60 means a tension of 100.
    const double t = order.kind == TensionOrderKind::H ? order.value * lc / h : order.value;
    // Tested before the sign, because NaN would pass `t <= 0.0` unnoticed.
    if (!std::isfinite(t)) return std::unexpected(coupled_cable(order.cable, elements::CableError::NonFinite{"target tension"}));
    if (t <= 0.0) return std::unexpected(coupled_cable(order.cable, elements::CableError::NonPositiveTarget{t}));
    // Solves lc = l0·(1 + t/EA) for l0: with EA = 900, t = 100 and lc = 5 the length is 4.5.
    return c.ea * lc / (c.ea + t);
  }
  using M = elements::TensionTarget::Measure;
  // With self-weight the two end tensions can differ, so the solver must be told which one is
  // meant.
  const M measure = order.kind == TensionOrderKind::H ? M::H : order.kind == TensionOrderKind::T1 ? M::T1 : M::T2;
  auto solved = elements::tension_control_l0(h, dz, {measure, order.value}, c.ea, c.w, kPhasageCableOptions);
  if (!solved) return std::unexpected(AnalysisError(AnalysisError::CoupledCable{order.cable, std::move(solved.error())}));
  return solved->l0;
}

}  // namespace

// Shared first check of the events. Order matters for the reported error: a model without cables
// comes before an empty list, and an unknown id before a duplicate.
std::expected<void, AnalysisError> check_cable_list(const PhasageRun& run, std::span<const model::Id> ids) {
  if (run.model->cables.empty()) return std::unexpected(rejected(CableEventError::NoCables{}));
  if (ids.empty()) return std::unexpected(rejected(CableEventError::EmptyList{}));
  std::set<model::Id> seen;
  for (const model::Id id : ids) {
    if (!run.index.cable(id)) return std::unexpected(rejected(CableEventError::MissingCable{id}));
    if (!seen.insert(id).second) return std::unexpected(rejected(CableEventError::DuplicateCable{id}));
  }
  return {};
}

AnchorPosition anchor_position(const PhasageRun& run, model::Id node) {
  const std::size_t p = *run.index.node(node);
  const model::Vec3& x = run.model->nodes[p].pos;
  // Six displacements per node, the first three being translations; the accumulated values are
  // added to the model's coordinates.
  const double* u = &run.acc.u_full.at(6 * p);
  return {p, {x.x + u[0], x.y + u[1], x.z + u[2]}};
}

// Slots come out in the model's cable order, not in that of `new_ids`. Active cables are included
// even when the event leaves them alone, because they still respond to moving anchors. An override
// applies only to an active cable; a new one takes the model's length.
std::vector<CableSlot> cable_slots(const PhasageRun& run, std::span<const model::Id> new_ids,
                                   const std::map<model::Id, double>& overrides) {
  std::vector<CableSlot> out;
  for (const model::CableElement& c : run.model->cables) {
    CableSlot s;
    if (const auto it = run.active_cables.find(c.id); it != run.active_cables.end()) {
      s.was_active = true;
      s.l0_before = it->second;
      const auto o = overrides.find(c.id);
      s.l0_after = o != overrides.end() ? o->second : it->second;
    } else if (std::find(new_ids.begin(), new_ids.end(), c.id) != new_ids.end()) {
      s.l0_after = c.l0;
    } else {
      continue;
    }
    s.cable = c.id;
    s.node1 = *run.index.node(c.n1);
    s.node2 = *run.index.node(c.n2);
    s.ea = c.ea;
    s.w = c.w;
    out.push_back(s);
  }
  return out;
}

// Solves one increment on the stage described by `view` and returns it in the full model's layout,
// without booking it.
std::expected<CaseState, AnalysisError> cable_increment(PhasageRun& run, const StageView& view,
                                                        std::span<const double> u_full,
                                                        std::span<const model::Load> loads,
                                                        std::span<const CableSlot> slots) {
  std::set<model::Id> nodes(view.active_supports.begin(), view.active_supports.end());
  for (const model::Id id : view.active_bars) {
    if (const auto p = run.index.bar(id)) {
      nodes.insert(run.model->bars[*p].n1);
      nodes.insert(run.model->bars[*p].n2);
    }
  }
  for (const CableSlot& s : slots) {
    for (const std::size_t p : {s.node1, s.node2}) {
      const model::Id node = run.model->nodes[p].id;
      // This covers cables that were already active too, so a stage that no longer holds one of
      // their anchors is refused, even where the shortcut below would return zero.
      if (!nodes.contains(node)) return std::unexpected(rejected(CableEventError::AnchorInactive{s.cable, node}));
    }
  }
  // The lengths are compared exactly, so any change triggers a solve. A newly activated cable
  // never counts as unchanged, and an empty slot list does.
  const bool unchanged = std::all_of(slots.begin(), slots.end(),
                                     [](const CableSlot& s) { return s.was_active && s.l0_before == s.l0_after; });
  if (loads.empty() && unchanged) return zero_state(run);

  // Overrides go into a working copy; the run's own model stays as it is.
  model::Model w = stage_working_model(*run.model, view.active_bars, view.active_supports, view.hinges);
  apply_support_overrides(w.supports, view.support_overrides);
  for (model::Bar& b : w.bars) {
    if (const auto it = view.section_overrides.find(b.id); it != view.section_overrides.end()) b.section = it->second;
  }
  auto inc = solve_cable_increment(w, loads, u_full, slots, kPhasageCableOptions);
  if (!inc) return std::unexpected(std::move(inc.error()));
  // Sized for all bars of the model and filled by full-model position, so bars outside the stage
  // keep zero forces and displacements.
  std::vector<std::array<double, 12>> f(run.model->bars.size()), d(run.model->bars.size());
  for (const BarForces& b : inc->bar_forces) {
    const std::size_t p = *run.index.bar(b.bar);
    f[p] = b.f_local;
    d[p] = b.d_local;
  }
  CaseState out = state_from_vectors(run, std::move(inc->u_full), std::move(inc->reactions), f, d);
  // The vectors carry only end values, so the span part of each bar is added afterwards.
  for (const BarForces& b : inc->bar_forces) add_span(out.bar_forces[*run.index.bar(b.bar)], b, 1.0);
  return out;
}

std::expected<void, AnalysisError> commit_cable_increment(PhasageRun& run, std::span<const CableSlot> slots,
                                                          std::span<const std::pair<model::Id, double>> new_lengths,
                                                          std::string_view label) {
  // No external loads are passed: the change of lengths alone drives the increment. If the solve
  // fails, the stored lengths are still the old ones.
  auto inc = cable_increment(run, run.stage_view(), run.acc.u_full, {}, slots);
  if (!inc) return std::unexpected(std::move(inc.error()));
  // The lengths are written before the booking, whose redistribution solves with them.
  for (const auto& [id, l0] : new_lengths) run.active_cables[id] = l0;
  return commit_increment(run, label, *inc);
}

std::expected<void, AnalysisError> activate_cables(PhasageRun& run, const PhaseEvent::ActivateCables& e) {
  if (auto ok = check_cable_list(run, e.cables); !ok) return ok;
  for (const model::Id id : e.cables) {
    // All refusals in this loop and the next come before the commit, so a rejected list changes
    // nothing.
    if (run.active_cables.contains(id)) return std::unexpected(rejected(CableEventError::AlreadyActive{id}));
  }
  const std::set<model::Id> structure = run.structure_nodes();
  std::vector<std::pair<model::Id, double>> pairs;
  for (const model::Id id : e.cables) {
    const model::CableElement& c = pool_cable(run, id);
    for (const model::Id anchor : {c.n1, c.n2}) {
      if (!structure.contains(anchor)) return std::unexpected(rejected(CableEventError::AnchorInactive{id, anchor}));
    }
    pairs.emplace_back(id, c.l0);
  }
  return commit_cable_increment(run, cable_slots(run, e.cables, {}), pairs, "cable-activate");
}

// All orders are resolved before anything is committed, so each target sees the same anchors and
// no order sees another's effect. The solve then moves the anchors, so the resulting tension can
// differ from the target.
std::expected<void, AnalysisError> tension_cables(PhasageRun& run, const PhaseEvent::TensionCables& e) {
  std::vector<model::Id> ids;
  for (const TensionOrder& o : e.orders) ids.push_back(o.cable);
  if (auto ok = check_cable_list(run, ids); !ok) return ok;
  if (auto ok = require_active(run, ids); !ok) return ok;
  std::map<model::Id, double> overrides;
  std::vector<std::pair<model::Id, double>> pairs;
  bool share = false;
  for (const TensionOrder& o : e.orders) {
    // For an L0 order the value is the length itself; for the other kinds it is a force and is
    // replaced below.
    double l0 = o.value;
    if (o.kind == TensionOrderKind::L0) {
      if (!(std::isfinite(l0) && l0 > 0.0)) return std::unexpected(rejected(CableEventError::BadLength{o.cable, l0}));
    } else {
      auto resolved = target_length(run, o, share);
      if (!resolved) return std::unexpected(std::move(resolved.error()));
      l0 = *resolved;
    }
    overrides[o.cable] = l0;
    pairs.emplace_back(o.cable, l0);
  }
  auto ok = commit_cable_increment(run, cable_slots(run, {}, overrides), pairs, "cable-tension");
  // A failed commit leaves the ledgers valid, and direct L0 orders never raise the flag.
  if (ok && share) {
    invalidate_ledgers(run, text::format("TensionCables (tension-target order) at date {} (the L0 resolution reads "
                                         "anchor displacements whose prestress share is non-zero — the increment "
                                         "is un-decomposable by origin)",
                                         run.date));
  }
  return ok;
}

std::expected<void, AnalysisError> cable_thermal(PhasageRun& run, const PhaseEvent::CableThermal& e) {
  if (auto ok = check_cable_list(run, e.cables); !ok) return ok;
  if (auto ok = require_active(run, e.cables); !ok) return ok;
  if (!std::isfinite(e.dt)) return std::unexpected(rejected(CableEventError::ThermalNotFinite{"dt"}));
  if (!std::isfinite(e.alpha)) return std::unexpected(rejected(CableEventError::ThermalNotFinite{"alpha"}));
  // With alpha = 1.2e-5 and dt = 20 the factor is 1.00024, taking a length of 50 to 50.012.
  const double factor = 1.0 + e.alpha * e.dt;
  std::map<model::Id, double> overrides;
  std::vector<std::pair<model::Id, double>> pairs;
  for (const model::Id id : e.cables) {
    // Scales the current length, not the model's, so successive thermal events multiply.
    const double l0 = run.active_cables.at(id) * factor;
    // Finite inputs can still fail here: a product alpha·dt of -1 or below leaves no positive
    // length, and a huge one overflows.
    if (!(std::isfinite(l0) && l0 > 0.0)) return std::unexpected(rejected(CableEventError::BadLength{id, l0}));
    overrides[id] = l0;
    pairs.emplace_back(id, l0);
  }
  return commit_cable_increment(run, cable_slots(run, {}, overrides), pairs, "cable-thermal");
}

}  // namespace ksn::analysis
