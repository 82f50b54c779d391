// Timelines run in pieces: chains of stage timelines on one run, and variant branches that
// each continue their own copy of one prefix run, in parallel.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include "ksn/analysis/phasage_result.hpp"
#include "ksn/analysis/phase_event.hpp"
#include "ksn/analysis/phasing_state.hpp"

namespace ksn::analysis {

/// @brief The stages' events run one after another on one one_shot run, as one timeline.
/// An empty stage list is refused; the first failing event's error is returned unchanged.
std::expected<Phasage, AnalysisError> chain_phasage(const model::Model& model,
                                                    const model::TimeDependentConcrete& concrete,
                                                    double t0,
                                                    std::span<const std::vector<PhaseEvent>> stages);

/// @brief The prefix runs once on a one_shot run, then every branch continues a copy of it.
/// A failing prefix event is returned before the branch list is looked at.
std::expected<std::vector<Phasage>, AnalysisError> solve_phasage_variants(
    const model::Model& model, const model::TimeDependentConcrete& concrete, double t0,
    std::span<const PhaseEvent> prefix, std::span<const std::vector<PhaseEvent>> branches);

/// @brief One task per branch on the worker pool, each on a fresh state and a deep copy of
/// the prefix's accumulation; every branch runs to its end and the error of the first
/// failing branch in branch order is returned.
/// @param[in] prefix read only; the model and law it references are shared by the branches
std::expected<std::vector<Phasage>, AnalysisError> run_variants(
    const PhasageRun& prefix, std::span<const std::vector<PhaseEvent>> branches);

}  // namespace ksn::analysis
