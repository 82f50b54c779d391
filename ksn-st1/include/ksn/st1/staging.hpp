// Construction phasing in the strict interpreter: ACTIVER / DESACTIVER maintain the active
// bars and supports, PHASAGE solves the substructure they select.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "ksn/model/model.hpp"
#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// The note ACTIVER, DESACTIVER, PHASAGE and ETAT record in the lenient converter.
inline constexpr std::string_view kPhasingNote =
    "PHASAGE / ETAT / ACTIVER (construction phasing) deferred -- the converter emits the FULL static model (all "
    "elements active); rebuild the staging with the kestrane phasing/Timeline API (solve_phasage / run_variants), "
    "which the engine fully supports.";

/// ACTIVER / DESACTIVER BARRE|APPUI ids: `args` are the tokens after the command word.
std::expected<void, ParseErrorKind> activer_command(BuilderState& state, Toks args, bool activate);
std::expected<void, ParseErrorKind> cmd_activer(BuilderState& state, Toks args);
std::expected<void, ParseErrorKind> cmd_desactiver(BuilderState& state, Toks args);

/// PHASAGE: solves the staged substructure (or the whole model) and selects its results.
std::expected<void, ParseErrorKind> cmd_phasage(BuilderState& state, Toks args);

/// The substructure of the active bars: their end nodes, the supports on those nodes (only
/// the active ones when any is), every section and material, and the loads that reach it.
model::Model staged_model(const model::Model& m, const std::vector<DeckId>& active_bars,
                          const std::vector<DeckId>& active_supports);

}  // namespace ksn::st1
