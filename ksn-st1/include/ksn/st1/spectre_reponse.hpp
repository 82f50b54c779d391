// The SPECTRE n REPONSE block of the lenient converter: which spectrum a response-spectrum
// request reads, its direction weights and its modal combination rule.
#pragma once

#include <array>
#include <expected>
#include <optional>

#include "ksn/st1/deck_records.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

struct BuilderState;

/// An open SPECTRE n REPONSE block; no spectrum and no rule until a row gives them.
struct PendingResponse {
  std::optional<DeckId> spectre;
  std::optional<SpectrumResponse::Rule> rule;
  std::array<double, 3> pond{};
  DeckId id = 0;
};

/// One row of the open response block: SPECTRE n, SRSS, CQC, LIN, POND axis value ..., FIN.
std::expected<void, ParseErrorKind> spectre_reponse_line(BuilderState& state, Toks s);

/// Records the open response block (SRSS when no rule was given); a block that names no
/// spectrum is refused. Closed in every case.
std::expected<void, ParseErrorKind> close_spectre_reponse(BuilderState& state);

}  // namespace ksn::st1
