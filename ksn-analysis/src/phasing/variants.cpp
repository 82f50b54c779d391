// Chains of stage timelines on one run and variant branches continuing copies of a prefix.
#include <optional>
#include <utility>

#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasage_variants.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis {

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
  // par_map, not par_try_map: every branch runs to its end, whatever another one did.
  auto slots = pool::par_map(branches.size(), 1, [&](std::size_t i) -> std::expected<Phasage, AnalysisError> {
    auto state = PhasingState::create(*prefix.model, *prefix.concrete, prefix.t0_start);
    if (!state) return std::unexpected(std::move(state.error()));
    state->kernel = prefix.kernel;
    PhasageRun run = PhasageRun::assemble(std::move(*state), static_cast<const PhasingAccumulation&>(prefix));
    run.save_points = prefix.save_points;
    run.resumed_from = prefix.resumed_from;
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
