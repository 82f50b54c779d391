// The phasage timeline driver: the event step (regime guard, dispatch, the increment
// protocol that books each increment into the master state and one origin ledger), the
// save points of a run, and the drivers that run a timeline to its result.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ksn/analysis/phasage_result.hpp"
#include "ksn/analysis/phase_event.hpp"
#include "ksn/analysis/phasing_state.hpp"

namespace ksn::analysis {

/// @brief Applies one event: the regime guard, then the kind's handler. A failed event may
/// have changed the run; drivers drop such a run.
std::expected<void, AnalysisError> apply_event(PhasageRun& run, const PhaseEvent& event);

/// @brief Applies the events in order and returns the first error; later events are not
/// applied. The compression-only supports are judged once per instant: on the state all the
/// events since the last Date leave, before the next Date, Etat or Sauver and at the end of
/// the list (so the end of a chain's stage or of the variants' prefix closes an instant).
std::expected<void, AnalysisError> run_events(PhasageRun& run, std::span<const PhaseEvent> events);

/// @brief A fresh run on `model`, every event in order, then the finished result.
std::expected<Phasage, AnalysisError> solve_phasage(const model::Model& model,
                                                    const model::TimeDependentConcrete& concrete,
                                                    double t0, CreepKernel kernel,
                                                    std::span<const PhaseEvent> events);

/// @brief The increment protocol every loading handler uses: solves `loads` on the current
/// stage, books the increment into `acc` and the origin ledger of `label`, stamps it with
/// the current regime and, where `label` asks for it, runs the K = 1 redistribution over
/// every live tendon.
/// @param[in] label one of "charg", "deactivate-release", "jack", "replace-support",
/// "date-creep", "date-losses", "loss-ratio", "prestress", "detension", "bench_release",
/// "cable-activate", "cable-tension", "cable-thermal"
/// @param[in] tendons_before under a geometric regime, the tendons' axial forces
/// (`tendon_axial_forces`) before `loads` changed their forces; empty when the loads change
/// none, the run's live tendons then holding the same before and after
std::expected<void, AnalysisError> book_increment(PhasageRun& run, std::string_view label,
                                                  std::span<const model::Load> loads,
                                                  std::span<const double> tendons_before = {});

/// The commit half of the protocol: books an increment already solved.
std::expected<void, AnalysisError> commit_increment(PhasageRun& run, std::string_view label,
                                                    const CaseState& increment);

/// Adds a solved increment into `acc` and the origin ledger of `label`; no stamp, no
/// redistribution (the Date's creep sub-steps stamp once for the whole step).
void add_increment(PhasageRun& run, std::string_view label, const CaseState& increment);

/// Activates bars (stress-free, creep clock restarted) and supports; solves nothing.
void activate(PhasageRun& run, std::span<const model::Id> bars, std::span<const model::Id> supports);

/// Writes `note` as the ledger invalidation note unless one is already there.
void invalidate_ledgers(PhasageRun& run, std::string note);

/// The ids among `bars` whose state in `state` (found through `index`) has an end force
/// that is not exactly zero (NaN counts), in list order.
std::vector<model::Id> any_bar_end_force_nonzero(std::span<const model::Id> bars,
                                                 const model::ModelIndex& index,
                                                 const CaseState& state);

/// The save point of a run under `label`; reads the run and changes nothing.
PhasingSnapshot capture_snapshot(const PhasageRun& run, const std::string& label);

/// @brief The checks of a save point against `model` (validated, `index` its index), the
/// first failing one refused naming the field: the layout, bar order and bar lengths of
/// every state, in-span terms within their bars and rigidities >= 0; the canonical order of
/// the ledgers; ids that exist (bars, declared supports, sections, cables, nodes) with a
/// clock for every active bar, hinges, section swaps and placements on the active
/// structure; live tendons with the loss inputs their tensioning accepts; every recorded day
/// between the clock start and the clock.
std::expected<void, AnalysisError> check_snapshot(const model::Model& model, const model::ModelIndex& index,
                                                  const PhasingSnapshot& snapshot);

/// @brief The accumulation a snapshot describes: `check_snapshot` against the run state's
/// model, then the shrinkage already applied against the run's concrete law at the
/// snapshot's date. Regime stamps empty, regime linear, no hereditary state.
std::expected<PhasingAccumulation, AnalysisError> restore_snapshot(const PhasingState& state,
                                                                   const PhasingSnapshot& snapshot);

/// A set of the listed ids.
std::set<model::Id> id_hash_set(std::span<const model::Id> ids);
/// An identical copy of the live tendon records.
std::vector<LiveTendon> live_tendon_copy(std::span<const LiveTendon> tendons);

}  // namespace ksn::analysis
