// The phasage event step: the analysis-regime guard, the dispatch to each kind's handler,
// the increment protocol that books every increment, and the timeline drivers.
#include <optional>
#include <utility>
#include <variant>

#include "ksn/analysis/gnl_stage_increment.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasing_cables.hpp"
#include "ksn/analysis/phasing_tendon_loads.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"
#include "ksn/util/overloaded.hpp"
#include "compression_only.hpp"
#include "event_handlers.hpp"

namespace ksn::analysis {

namespace {

/// Where an increment is booked, and whether the K = 1 redistribution follows it.
struct Route {
  // Key that callers pass to `book_increment`; `route` matches it exactly, so the spelling here
  // and at the call site must agree.
  std::string_view label;
  // Pointer to member, applied to the run itself in `add_increment`, so adding a route needs a
  // table row and no new branch.
  CaseState PhasingAccumulation::* ledger;
  bool redistribute;
};

// Tendon losses go to `ledger_dp` and tensioning to `ledger_po`; the other increments go to
// `ledger_g`. The three rows that skip redistribution are the creep and loss increments. A new
// increment label needs a row here before anything can book it.
constexpr Route kRoutes[] = {
    {"charg", &PhasingAccumulation::ledger_g, true},
    {"deactivate-release", &PhasingAccumulation::ledger_g, true},
    {"jack", &PhasingAccumulation::ledger_g, true},
    {"replace-support", &PhasingAccumulation::ledger_g, true},
    {"date-creep", &PhasingAccumulation::ledger_g, false},
    {"date-losses", &PhasingAccumulation::ledger_dp, false},
    {"loss-ratio", &PhasingAccumulation::ledger_dp, false},
    {"prestress", &PhasingAccumulation::ledger_po, true},
    {"detension", &PhasingAccumulation::ledger_po, true},
    {"bench_release", &PhasingAccumulation::ledger_po, true},
    {"cable-activate", &PhasingAccumulation::ledger_g, true},
    {"cable-tension", &PhasingAccumulation::ledger_po, true},
    {"cable-thermal", &PhasingAccumulation::ledger_g, true},
};

// Linear scan of the table. An unknown label is a programming error, not a user error, so it
// throws instead of returning an `AnalysisError`.
const Route& route(std::string_view label) {
  for (const Route& r : kRoutes) {
    if (r.label == label) return r;
  }
  throw std::logic_error("phasage increment label without a ledger route");
}

AnalysisError regime_error(RegimeError::Variant v) { return AnalysisError(AnalysisError::RegimeGuard{RegimeError{std::move(v)}}); }

/// True for the kinds the regime guard refuses under a nonlinear regime.
bool linear_only(const PhaseEvent& event, const PhasageRun& run) {
  // The named lambdas are exact matches and win over the generic one, so a kind added to the event
  // variant is refused under a nonlinear regime until it is listed here.
  return std::visit(
      Overloaded{
          [](const PhaseEvent::Activate&) { return false; },
          [](const PhaseEvent::Charg&) { return false; },
          [](const PhaseEvent::Etat&) { return false; },
          [](const PhaseEvent::Sauver&) { return false; },
          [](const PhaseEvent::ActivatePlaced&) { return false; },
          [](const PhaseEvent::ModifySection&) { return false; },
          [](const PhaseEvent::SetRegime&) { return false; },
          [&](const PhaseEvent::Date&) {
            // A nonlinear Date passes for one pairing only, SecondOrder with a KelvinChain kernel.
            // `set_regime` lets a OneShot run enter SecondOrder, for example, but its next Date is
            // still refused here.
            return !(run.regime == AnalysisRegime::SecondOrder &&
                     run.kernel.kind == CreepKernel::Kind::KelvinChain);
          },
          [](const auto&) { return true; },
      },
      event.value);
}

std::expected<void, AnalysisError> charg(PhasageRun& run, const PhaseEvent::Charg& e) {
  // Booked first, so a load case that fails to solve leaves no invalidation note behind.
  if (auto ok = book_increment(run, "charg", e.loads); !ok) return ok;
  if (run.regime != AnalysisRegime::Linear) {
    invalidate_ledgers(run, text::format("Charg solved under the {} regime at date {} (ledger weighting is a "
                                         "superposition construct — linear-regime timelines only; "
                                         "the raw ledgers stay readable and their sum still reproduces the master "
                                         "state)",
                                         word(run.regime), run.date));
  }
  return {};
}

std::expected<void, AnalysisError> sauver(PhasageRun& run, const PhaseEvent::Sauver& e) {
  // A snapshot needs a OneShot kernel and a history that is linear throughout; the checks below
  // cover the regime now and then the regimes of past increments.
  if (run.kernel.kind != CreepKernel::Kind::OneShot) {
    return std::unexpected(AnalysisError(AnalysisError::HereditarySnapshot{std::string(run.kernel.word())}));
  }
  // The guard in `apply_event` lets Sauver through under a nonlinear regime, so this is where it
  // is refused, with the snapshot's own label in the error.
  if (run.regime != AnalysisRegime::Linear) {
    return std::unexpected(regime_error(
        RegimeError::SnapshotStamps{e.label, text::format("regime {} active", word(run.regime))}));
  }
  // Going back to Linear does not clear the past. With SecondOrder, Charg, Linear, Sauver, the
  // check above passes, but the "charg" stamp still carries SecondOrder and refuses the snapshot.
  // A nonlinear regime entered and left with no increment booked leaves no stamp and does not
  // block.
  for (const auto& [label, regime] : run.regime_stamps) {
    if (regime == AnalysisRegime::Linear) continue;
    return std::unexpected(regime_error(RegimeError::SnapshotStamps{
        e.label, text::format("a {}-regime increment was solved ({})", word(regime), label)}));
  }
  run.save_points.emplace_back(e.label, capture_snapshot(run, e.label));
  return {};
}

std::expected<void, AnalysisError> set_regime(PhasageRun& run, AnalysisRegime to) {
  // Returning to Linear, or staying put, needs no check; the refusals below concern only entry
  // into a different nonlinear regime.
  if (to == run.regime || to == AnalysisRegime::Linear) {
    run.regime = to;
    return {};
  }
  const std::string w(word(to));
  // Volterra is refused for both nonlinear regimes, KelvinChain only for Corotational, and OneShot
  // for neither.
  if (run.kernel.kind == CreepKernel::Kind::Volterra) {
    return std::unexpected(regime_error(RegimeError::HereditaryKernel{w, "volterra"}));
  }
  if (run.kernel.kind == CreepKernel::Kind::KelvinChain && to == AnalysisRegime::Corotational) {
    return std::unexpected(regime_error(RegimeError::CorotationalKernel{"kelvin_chain"}));
  }
  // Closed hinges stay in the map and do not block the switch; one open hinge is enough to refuse
  // it.
  for (const auto& [key, h] : run.hinges) {
    if (!h.closed) return std::unexpected(regime_error(RegimeError::OpenHinges{w}));
  }
  if (!run.active_cables.empty()) return std::unexpected(regime_error(RegimeError::ActiveCables{w}));
  for (const LiveTendon& t : run.live_tendons) {
    // Both values must be positive to block: a tendon with either at zero does not count as
    // loss-tracked and may stay live across the switch.
    if (t.losses.ep > 0.0 && t.losses.ap > 0.0) {
      return std::unexpected(regime_error(RegimeError::LossTrackedTendons{w}));
    }
  }
  // Reached only once every refusal is behind, so a refused switch leaves the old regime in force.
  run.regime = to;
  return {};
}

}  // namespace

void invalidate_ledgers(PhasageRun& run, std::string note) {
  // The first note wins: later nonlinear load cases do not overwrite the event that first broke
  // the ledgers.
  if (!run.ledger_invalidated_by) run.ledger_invalidated_by = std::move(note);
}

void add_increment(PhasageRun& run, std::string_view label, const CaseState& inc) {
  // The same increment goes into the master state and into exactly one ledger, which keeps the sum
  // of the ledgers equal to the master state. Book through this function rather than touching
  // either side alone.
  accumulate(run.acc, inc);
  // The ledgers split a state by origin, which a beam-column reading cannot: only the whole
  // state reads its span through the second-order records.
  carry_second_order(run.acc, inc);
  accumulate(run.*route(label).ledger, inc);
}

std::expected<void, AnalysisError> commit_increment(PhasageRun& run, std::string_view label,
                                                    const CaseState& inc) {
  // Looked up before anything is written, so an unknown label throws with the accumulated state
  // untouched.
  const Route& r = route(label);
  add_increment(run, label, inc);
  // The stamp records the regime the increment was solved in; `sauver` reads it later.
  run.regime_stamps.emplace_back(std::string(label), run.regime);
  if (!r.redistribute) return {};
  // Runs on an increment already booked and stamped, and uses its bar forces to update the live
  // tendons. An error here therefore returns with the increment in place; callers stop the
  // timeline on it.
  return redistribute_tendon_forces(run, &PhasingAccumulation::ledger_po, run.live_tendons, inc.bar_forces);
}

std::expected<void, AnalysisError> book_increment(PhasageRun& run, std::string_view label,
                                                  std::span<const model::Load> loads,
                                                  std::span<const double> tendons_before) {
  // The linear solve takes no tendon forces, so `tendons_before` matters only to the nonlinear
  // branch below.
  if (run.regime == AnalysisRegime::Linear) {
    auto inc = run.solve_increment(run.stage_view(), run.acc.u_full, loads);
    if (!inc) return std::unexpected(std::move(inc.error()));
    return commit_increment(run, label, *inc);
  }
  // Read now, after the caller has changed the tendons. A caller that lowered forces first, as the
  // deferred losses do, passes the earlier ones: a member force of 1000 that lost 50 gives 1000
  // before and 950 after. With no earlier forces given, both sides are equal and the increment
  // sees no change in prestress.
  MemberTendons tendons{{}, tendon_axial_forces(run)};
  tendons.before = tendons_before.empty() ? tendons.after
                                          : std::vector<double>(tendons_before.begin(), tendons_before.end());
  auto inc = gnl_stage_increment(run, run.stage_view(), run.acc, run.regime, loads, tendons);
  if (!inc) return std::unexpected(std::move(inc.error()));
  return commit_increment(run, label, *inc);
}

std::expected<void, AnalysisError> apply_event(PhasageRun& run, const PhaseEvent& event) {
  // Checked ahead of the dispatch, so a refused event has changed nothing in the run.
  if (run.regime != AnalysisRegime::Linear && linear_only(event, run)) {
    return std::unexpected(regime_error(
        RegimeError::EventUnderRegime{std::string(event.kind_name()), std::string(word(run.regime))}));
  }
  return std::visit(
      Overloaded{
          [&](const PhaseEvent::Activate& e) -> std::expected<void, AnalysisError> {
            // Identifiers are checked first because the `activate` call below reports no error of
            // its own.
            if (auto ok = check_stage_ids(*run.model, run.index, e.bars, e.supports, "phasage Activate"); !ok) return ok;
            activate(run, e.bars, e.supports);
            return {};
          },
          [&](const PhaseEvent::Deactivate& e) { return deactivate(run, e.bars, e.supports); },
          [&](const PhaseEvent::Charg& e) { return charg(run, e); },
          [&](const PhaseEvent::Etat& e) -> std::expected<void, AnalysisError> {
            run.etats.emplace_back(e.label, run.acc);
            return {};
          },
          [&](const PhaseEvent::Sauver& e) { return sauver(run, e); },
          [&](const PhaseEvent::SetRegime& e) { return set_regime(run, e.regime); },
          [&](const PhaseEvent::Jack& e) { return jack(run, e); },
          [&](const PhaseEvent::JackToZero& e) { return jack_to_zero(run, e); },
          [&](const PhaseEvent::ReplaceSupport& e) { return replace_support(run, e); },
          [&](const PhaseEvent::PlaceHinge& e) { return place_hinge(run, e); },
          [&](const PhaseEvent::CloseHinge& e) { return close_hinge(run, e); },
          [&](const PhaseEvent::ReplaceHinge& e) { return replace_hinge(run, e); },
          [&](const PhaseEvent::ModifySection& e) { return modify_section(run, e); },
          [&](const PhaseEvent::ActivatePlaced& e) { return activate_placed(run, e); },
          [&](const PhaseEvent::ActivateCables& e) { return activate_cables(run, e); },
          [&](const PhaseEvent::TensionCables& e) { return tension_cables(run, e); },
          [&](const PhaseEvent::CableThermal& e) { return cable_thermal(run, e); },
          [&](const PhaseEvent::Date& e) { return date_event(run, e.t); },
          [&](const PhaseEvent::Prestress& e) {
            // Plain prestress takes the same path as prestress with losses, each tendon paired
            // with a default `TendonLosses`.
            std::vector<std::pair<model::Tendon, TendonLosses>> tendons;
            for (const model::Tendon& t : e.tendons) tendons.emplace_back(t, TendonLosses{});
            return tension_tendons(run, tendons);
          },
          [&](const PhaseEvent::PrestressLosses& e) { return tension_tendons(run, e.tendons); },
          [&](const PhaseEvent::PrestressLossRatio& e) { return prestress_loss_ratio(run, e.bars, e.ratio); },
          [&](const PhaseEvent::Detension& e) { return detension(run, e.bars); },
          [&](const PhaseEvent::Grout& e) { return grout(run, e.bars); },
          [&](const PhaseEvent::ReleaseBench& e) { return release_bench(run, e.bars); },
          [&](const auto&) -> std::expected<void, AnalysisError> {
            // Catches kinds without a handler above; an unhandled kind compiles and fails at run
            // time with its name in the message.
            return std::unexpected(AnalysisError(assembly::AssemblyError{assembly::AssemblyError::Unsupported{
                text::format("phasage {} events are not available in this build", event.kind_name())}}));
          },
      },
      event.value);
}

std::expected<void, AnalysisError> run_events(PhasageRun& run, std::span<const PhaseEvent> events) {
  reserve_placements(run, events);
  // The events one date gathers happen at once on site (the bars of a tendon stressed in one
  // go, the props struck after it): the state between two of them never exists, so the props
  // are judged on what all of them leave, before the next Date moves the clock, before an
  // Etat or a Sauver records the state, and at the end of the list.
  std::optional<std::size_t> first;
  // `first` and `last` bound the events not yet judged; `last` means something only while `first`
  // is set.
  std::size_t last = 0;
  const auto judge = [&]() -> std::expected<void, AnalysisError> {
    if (!first) return {};
    std::vector<model::Support> active;
    // Overrides are applied to copies of the active supports, so the model keeps its own
    // definitions.
    for (const model::Support& s : run.model->supports) {
      if (run.active_supports.contains(s.node)) active.push_back(s);
    }
    apply_support_overrides(active, run.support_overrides);
    // Built while `first` still holds a value, since the reset below empties it. A lone event is
    // named by itself, several by their range.
    const std::string where =
        *first == last
            ? text::format("phasage event {} ({}) at date {}", last, events[last].kind_name(), run.date)
            : text::format("phasage events {} to {} ({} to {}) at date {}", *first, last, events[*first].kind_name(),
                           events[last].kind_name(), run.date);
    first.reset();
    return check_compression_only(run.index, active, run.acc, where);
  };
  for (std::size_t i = 0; i < events.size(); ++i) {
    poll_interrupt();
    const auto& value = events[i].value;
    const bool records = std::holds_alternative<PhaseEvent::Etat>(value) || std::holds_alternative<PhaseEvent::Sauver>(value);
    // For Activate, Charg, Date, Charg, Etat (0 to 4), the Date first judges 0 to 1 at the old
    // date, then opens a new group; the Etat judges 2 to 3 before recording. The final call then
    // finds nothing left.
    if (records || std::holds_alternative<PhaseEvent::Date>(value)) {
      if (auto ok = judge(); !ok) return ok;
    }
    if (auto ok = apply_event(run, events[i]); !ok) return ok;
    // Recording events join no group, so two in a row trigger one judgement and never appear as
    // the end of a reported range.
    if (records) continue;
    if (!first) first = i;
    last = i;
  }
  return judge();
}

std::expected<Phasage, AnalysisError> solve_phasage(const model::Model& model,
                                                    const model::TimeDependentConcrete& concrete,
                                                    double t0, CreepKernel kernel,
                                                    std::span<const PhaseEvent> events) {
  auto run = PhasageRun::create(model, concrete, t0, std::move(kernel));
  // An error at creation or in any event ends the solve and is returned alone; no partial phasage
  // comes back.
  if (!run) return std::unexpected(std::move(run.error()));
  if (auto ok = run_events(*run, events); !ok) return std::unexpected(std::move(ok.error()));
  return finish(std::move(*run));
}

}  // namespace ksn::analysis
