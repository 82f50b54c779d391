// `Model` staged-construction solves beyond the single run: the legacy stage list, chains of
// timelines, variant branches from a common prefix, resumption from a snapshot's JSON text
// (with and without cables) and the saved tangent of a snapshot.
#include <string>
#include <utility>
#include <vector>

#include "api/model_methods.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasage_result.hpp"
#include "ksn/analysis/phasage_variants.hpp"
#include "ksn/analysis/phasing_cables.hpp"
#include "ksn/analysis/staged_construction.hpp"
#include "ksn/analysis/tangent_state.hpp"
#include "ksn/io/snapshot.hpp"

namespace ksn::py::model_api {

namespace {

// Drives the engine's multi-stage solves from script objects: timelines are reduced to their event
// lists, snapshots are parsed from JSON text, and most outcomes are wrapped by `phasage_from_run`
// with the model's record. The resumed runs go step by step: parse, rebuild the run, play the
// events, then finish it. Each step that can fail raises with its own prefix, so the message tells
// which one stopped. `finish` takes the run by move, so whatever is needed from the run has to be
// read before that call.
std::vector<std::vector<analysis::PhaseEvent>> event_lists(const std::vector<PyTimeline>& timelines) {
  std::vector<std::vector<analysis::PhaseEvent>> out;
  out.reserve(timelines.size());
  for (const PyTimeline& t : timelines) out.push_back(t.events);
  return out;
}

// Shared by the three functions that accept snapshot text, so a malformed one gives the same
// message in each of them, before any engine work starts.
analysis::PhasingSnapshot parsed_snapshot(const std::string& text) {
  auto read = io::snapshot_from_json(text);
  if (!read) raise_value_error("snapshot parse failed: " + read.error().message());
  return std::move(read->snapshot);
}

}  // namespace

PyResults solve_staged_construction(const PyModel& self, std::vector<PyStage> stages) {
  std::vector<analysis::Stage> copied;
  copied.reserve(stages.size());
  for (PyStage& s : stages) {
    // `stages` was received by value, so its lists can be moved out instead of copied. The five
    // fields are filled by position: swapping two of them could still compile and would exchange,
    // say, activated and deactivated bars.
    copied.push_back(analysis::Stage{std::move(s.activate_bars), std::move(s.deactivate_bars),
                                     std::move(s.activate_supports), std::move(s.deactivate_supports),
                                     std::move(s.loads)});
  }
  auto cases = take_or_raise(analysis::solve_staged_construction(self.record, copied), "staged construction failed: ");
  // The results are built from the solved cases together with the nodes and bars of the model, not
  // with those of a single stage.
  return PyResults{analysis::Results(std::move(cases), self.record.nodes, self.record.bars)};
}

PyPhasage solve_phasage_chain(const PyModel& self, const PyConcrete& concrete, double t0,
                              std::vector<PyTimeline> stages) {
  const auto lists = event_lists(stages);
  // All the lists go to the engine in one call, in the order the script gave them, and one run
  // comes back for the whole chain.
  auto run = take_or_raise(analysis::chain_phasage(self.record, concrete.law, t0, lists), "phasage chain failed: ");
  return phasage_from_run(std::move(run), self.record);
}

std::vector<PyPhasage> solve_phasage_variants(const PyModel& self, const PyConcrete& concrete, double t0,
                                              const PyTimeline& prefix, std::vector<PyTimeline> branches) {
  const auto lists = event_lists(branches);
  // The common prefix is passed apart from the branches, so the script need not repeat its events
  // at the head of each branch.
  auto runs = take_or_raise(analysis::solve_phasage_variants(self.record, concrete.law, t0, prefix.events, lists),
                            "phasage variants failed: ");
  std::vector<PyPhasage> out;
  out.reserve(runs.size());
  // Results follow the order of the runs the engine returns, and each one is paired with the same
  // model record.
  for (analysis::Phasage& r : runs) out.push_back(phasage_from_run(std::move(r), self.record));
  return out;
}

PyPhasage resume_phasage(const PyModel& self, const PyConcrete& concrete, std::string snapshot_json,
                         const PyTimeline& timeline) {
  const analysis::PhasingSnapshot snapshot = parsed_snapshot(snapshot_json);
  // No `t0` is asked for, unlike in the other solves: the run is rebuilt from the snapshot, with
  // the model and the concrete law supplied again by the caller.
  auto run = take_or_raise(analysis::PhasageRun::resume(self.record, concrete.law, snapshot), "resume failed: ");
  // The events are played on `run` itself, and an error raises before `finish`, so a run stopped
  // partway is not handed to the script.
  if (auto ok = analysis::run_events(run, timeline.events); !ok) {
    raise_value_error("phasage failed: " + ok.error().message());
  }
  return phasage_from_run(analysis::finish(std::move(run)), self.record);
}

CablePhasageResult resume_phasage_cables(const PyModel& self, const PyConcrete& concrete, std::string snapshot_json,
                                         const PyTimeline& timeline) {
  const analysis::PhasingSnapshot snapshot = parsed_snapshot(snapshot_json);
  // Rebuilding with `resume_with_cables` is what sets this path apart from `resume_phasage`; the
  // events are then played by the same `run_events`.
  auto run =
      take_or_raise(analysis::PhasageRun::resume_with_cables(self.record, concrete.law, snapshot), "resume failed: ");
  if (auto ok = analysis::run_events(run, timeline.events); !ok) {
    raise_value_error("cable phasage failed: " + ok.error().message());
  }
  // Cable states have to be read here, after the events and before the return statement moves
  // `run` into `finish`.
  auto cables = take_or_raise(analysis::cable_phase_states(run), "cable state evaluation failed: ");
  std::vector<PyCablePhaseState> states;
  states.reserve(cables.size());
  for (analysis::CablePhaseState& c : cables) states.push_back(PyCablePhaseState{std::move(c)});
  return {phasage_from_run(analysis::finish(std::move(run)), self.record), std::move(states)};
}

PyTangentState tangent_of_snapshot_json(const PyModel& self, std::string snapshot_json) {
  const analysis::PhasingSnapshot snapshot = parsed_snapshot(snapshot_json);
  // No timeline is played: the tangent is that of the snapshot as parsed, evaluated on this
  // model's record.
  return PyTangentState{
      take_or_raise(analysis::TangentState::of_snapshot(self.record, snapshot), "staged tangent failed: ")};
}

}  // namespace ksn::py::model_api
