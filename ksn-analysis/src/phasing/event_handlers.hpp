// Handlers of the phasage events that change the structure: its bars and supports, the
// support definitions and jacks, and the phase hinges.
#pragma once

#include <algorithm>
#include <cstddef>
#include <expected>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "ksn/analysis/phase_event.hpp"
#include "ksn/analysis/phasing_state.hpp"

namespace ksn::analysis {

/// An assembly "unsupported" refusal carrying `text`.
inline AnalysisError unsupported(std::string text) {
  return AnalysisError(assembly::AssemblyError{assembly::AssemblyError::Unsupported{std::move(text)}});
}

/// Whether `bar` is one of `bars`.
inline bool names_bar(std::span<const model::Id> bars, model::Id bar) {
  return std::find(bars.begin(), bars.end(), bar) != bars.end();
}

/// @brief Activates the model bar `id` at position `pos`, not active yet: it joins
/// stress-free with its creep clock restarted. `hint` is where `id` goes in the set of
/// active bars (its lower bound there, or any position: a wrong hint only costs a search).
void activate_bar(PhasageRun& run, model::Id id, std::size_t pos, std::set<model::Id>::const_iterator hint);

/// @brief Removes bars and supports; what they carried springs back onto the remaining
/// structure as one "deactivate-release" increment.
std::expected<void, AnalysisError> deactivate(PhasageRun& run, std::span<const model::Id> bars,
                                              std::span<const model::Id> supports);

/// Imposes a displacement increment at one rigidly blocked DOF of an active support.
std::expected<void, AnalysisError> jack(PhasageRun& run, const PhaseEvent::Jack& e);
/// Drives a support's blocked DOFs, or the reaction of one of them, back to zero.
std::expected<void, AnalysisError> jack_to_zero(PhasageRun& run, const PhaseEvent::JackToZero& e);
/// Redefines the blocked set of an active support on the deformed structure.
std::expected<void, AnalysisError> replace_support(PhasageRun& run, const PhaseEvent::ReplaceSupport& e);

/// Opens, closes and swaps phase hinges: bookkeeping only, no solve.
std::expected<void, AnalysisError> place_hinge(PhasageRun& run, const PhaseEvent::PlaceHinge& e);
std::expected<void, AnalysisError> close_hinge(PhasageRun& run, const PhaseEvent::CloseHinge& e);
std::expected<void, AnalysisError> replace_hinge(PhasageRun& run, const PhaseEvent::ReplaceHinge& e);

/// Swaps an active bar's section; the accumulated state stays as the old section's layer.
std::expected<void, AnalysisError> modify_section(PhasageRun& run, const PhaseEvent::ModifySection& e);
/// Activation that records where each fresh node was placed relative to the deformed
/// structure.
std::expected<void, AnalysisError> activate_placed(PhasageRun& run, const PhaseEvent::ActivatePlaced& e);
/// Makes room in the placement ledger, once, for every record `events` can add: at most the
/// two ends of each bar their placed activations list, and one record per node.
void reserve_placements(PhasageRun& run, std::span<const PhaseEvent> events);

/// @brief Advances the clock to `t`: the creep and shrinkage increment of the run's kernel,
/// then the deferred tendon losses.
std::expected<void, AnalysisError> date_event(PhasageRun& run, double t);
/// @brief The deferred losses of every loss-bearing live tendon over [clock, t] on the master
/// state as it stands, solved and booked as one "date-losses" increment; the concrete creeps
/// and shrinks at the age of the tendon's bar.
/// @param[in] ratio creep strain ratio
std::expected<void, AnalysisError> deferred_tendon_losses(PhasageRun& run, double t, double ratio);

/// @brief Applies `ratio` of the design-life deferred loss of the named bars' loss-bearing
/// tendons now, crediting it against later Dates.
std::expected<void, AnalysisError> prestress_loss_ratio(PhasageRun& run,
                                                        std::span<const model::Id> bars, double ratio);
/// @brief Tensions the tendons after friction and anchorage set-back as one "prestress"
/// increment; the tendons live before it shorten elastically.
std::expected<void, AnalysisError> tension_tendons(
    PhasageRun& run, std::span<const std::pair<model::Tendon, TendonLosses>> tendons);
/// Releases and drops every live tendon of the named bars in one "detension" increment.
std::expected<void, AnalysisError> detension(PhasageRun& run, std::span<const model::Id> bars);
/// Bonds every live tendon of the named bars; solves nothing.
std::expected<void, AnalysisError> grout(PhasageRun& run, std::span<const model::Id> bars);
/// Transfers the named bars' on-bench pretensioned strands to the member.
std::expected<void, AnalysisError> release_bench(PhasageRun& run, std::span<const model::Id> bars);

}  // namespace ksn::analysis
