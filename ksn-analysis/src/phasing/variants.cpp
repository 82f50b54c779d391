// Chains of stage timelines on one run and variant branches continuing copies of a prefix.
#include <optional>
#include <utility>

#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasage_variants.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis {

namespace {

/// The factored system of the stage every branch starts on, for the branches to start their
/// caches with: the prefix's own when it solved on that stage, else prepared here once when
/// several branches would each factor it. Its factor is immutable and read by every branch at
/// once, which also lets their solves share one copy in the memory caches. None when the stage
/// has no system of its own (no bar, active cables) or preparing it fails: a branch solving on
/// it then meets that failure itself.
std::optional<StageSystem> prefix_stage_system(const PhasageRun& prefix, std::size_t branches) {
  const StageView view = prefix.stage_view();
  if (!view.active_cables.empty()) return std::nullopt;
  const std::optional<StageSystem>& own = prefix.stage_cache.entry;
  if (own && own->key == StageKey::of(view)) return own;
  if (branches < 2) return std::nullopt;
  auto prepared = prepare_stage_system(*prefix.model, view);
  if (!prepared) return std::nullopt;
  return std::move(*prepared);
}

}  // namespace

std::expected<Phasage, AnalysisError> chain_phasage(const model::Model& model,
                                                    const model::TimeDependentConcrete& concrete,
                                                    double t0,
                                                    std::span<const std::vector<PhaseEvent>> stages) {
  if (stages.empty()) {
    return std::unexpected(AnalysisError(AnalysisError::Composition{PhasageEnvelopeError{PhasageEnvelopeError::EmptyChain{}}}));
  }
  auto run = PhasageRun::create(model, concrete, t0, CreepKernel{});
  if (!run) return std::unexpected(std::move(run.error()));
  for (const auto& stage : stages) {
    if (auto ok = run_events(*run, stage); !ok) return std::unexpected(std::move(ok.error()));
  }
  return finish(std::move(*run));
}

std::expected<std::vector<Phasage>, AnalysisError> solve_phasage_variants(
    const model::Model& model, const model::TimeDependentConcrete& concrete, double t0,
    std::span<const PhaseEvent> prefix, std::span<const std::vector<PhaseEvent>> branches) {
  auto run = PhasageRun::create(model, concrete, t0, CreepKernel{});
  if (!run) return std::unexpected(std::move(run.error()));
  if (auto ok = run_events(*run, prefix); !ok) return std::unexpected(std::move(ok.error()));
  return run_variants(*run, branches);
}

std::expected<std::vector<Phasage>, AnalysisError> run_variants(
    const PhasageRun& prefix, std::span<const std::vector<PhaseEvent>> branches) {
  if (branches.empty()) return std::unexpected(AnalysisError(AnalysisError::NoVariantBranches{}));
  const std::optional<StageSystem> shared_stage = prefix_stage_system(prefix, branches.size());
  // par_map, not par_try_map: every branch runs to its end, whatever another one did.
  auto slots = pool::par_map(branches.size(), 1, [&](std::size_t i) -> std::expected<Phasage, AnalysisError> {
    auto state = PhasingState::create(*prefix.model, *prefix.concrete, prefix.t0_start);
    if (!state) return std::unexpected(std::move(state.error()));
    state->kernel = prefix.kernel;
    PhasageRun run = PhasageRun::assemble(std::move(*state), static_cast<const PhasingAccumulation&>(prefix));
    run.save_points = prefix.save_points;
    run.resumed_from = prefix.resumed_from;
    run.stage_cache.entry = shared_stage;
    if (auto ok = run_events(run, branches[i]); !ok) return std::unexpected(std::move(ok.error()));
    return finish(std::move(run));
  });
  std::vector<Phasage> out;
  out.reserve(slots.size());
  for (auto& slot : slots) {
    if (!slot) return std::unexpected(std::move(slot.error()));
    out.push_back(std::move(*slot));
  }
  return out;
}

}  // namespace ksn::analysis
