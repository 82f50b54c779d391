// Continuing a run from a save point behind the model and concrete-law fingerprint gates.
#include <utility>

#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/model/canonical.hpp"

namespace ksn::analysis {

namespace {

/// The fingerprint gates; the model's presented fingerprint on success.
std::expected<std::uint64_t, AnalysisError> check_fingerprints(const model::Model& model,
                                                               const model::TimeDependentConcrete& concrete,
                                                               const PhasingSnapshot& snapshot) {
  // Both gates run before any state is built, and the model is compared first, so when both differ
  // the caller sees the model mismatch.
  const std::uint64_t presented = model::model_fingerprint(model);
  if (presented != snapshot.model_fingerprint) {
    return std::unexpected(AnalysisError(AnalysisError::ModelFingerprintMismatch{snapshot.model_fingerprint, presented}));
  }
  const std::uint64_t law = model::concrete_fingerprint(concrete);
  if (law != snapshot.concrete_fingerprint) {
    return std::unexpected(AnalysisError(AnalysisError::ConcreteFingerprintMismatch{snapshot.concrete_fingerprint, law}));
  }
  // Equal to the snapshot's own value at this point; returning it spares the caller a second hash
  // of the model.
  return presented;
}

/// A fresh one_shot state with the snapshot restored into it.
std::expected<PhasageRun, AnalysisError> restored_run(const model::Model& model,
                                                      const model::TimeDependentConcrete& concrete,
                                                      const PhasingSnapshot& snapshot,
                                                      std::uint64_t presented) {
  // The state is created at the start of the timeline, not at the save date; the clock position
  // comes back with the restored accumulation.
  auto state = PhasingState::create(model, concrete, snapshot.t0_start);
  if (!state) return std::unexpected(std::move(state.error()));
  // The restore reads the state to check the snapshot, so it has to come before the state is moved
  // into the run.
  auto acc = restore_snapshot(*state, snapshot);
  if (!acc) return std::unexpected(std::move(acc.error()));
  PhasageRun run = PhasageRun::assemble(std::move(*state), std::move(*acc));
  run.resumed_from = ResumedFrom{snapshot.label, snapshot.date, presented};
  return run;
}

}  // namespace

// Resumes a model without cables. The fingerprints are checked before the cables, so a model that
// is not the saved one is reported as such even if it has cables.
std::expected<PhasageRun, AnalysisError> PhasageRun::resume(const model::Model& model,
                                                            const model::TimeDependentConcrete& concrete,
                                                            const PhasingSnapshot& snapshot) {
  auto presented = check_fingerprints(model, concrete, snapshot);
  if (!presented) return std::unexpected(std::move(presented.error()));
  if (!model.cables.empty()) {
    return std::unexpected(AnalysisError(AnalysisError::CablesRejected{
        "the phasage timeline driver (phasing v1, SUITE resume)",
        "resume the cable-aware driver - PhasageRun::resume_with_cables"}));
  }
  return restored_run(model, concrete, snapshot, *presented);
}

std::expected<PhasageRun, AnalysisError> PhasageRun::resume_with_cables(
    const model::Model& model, const model::TimeDependentConcrete& concrete,
    const PhasingSnapshot& snapshot) {
  // The reverse order of `resume`: a model without cables is refused before any fingerprint is
  // computed. Past this test both entry points share the same gates and restore, so they differ
  // only in which models they accept.
  if (model.cables.empty()) {
    return std::unexpected(AnalysisError(AnalysisError::CableEventRejected{CableEventError{CableEventError::NoCables{}}}));
  }
  auto presented = check_fingerprints(model, concrete, snapshot);
  if (!presented) return std::unexpected(std::move(presented.error()));
  return restored_run(model, concrete, snapshot, *presented);
}

}  // namespace ksn::analysis
