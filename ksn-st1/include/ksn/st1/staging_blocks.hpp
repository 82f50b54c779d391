// Converter blocks of time-dependent concretes (MATERIAU), prestressing cables (CABLE) and
// construction sequences (PHASAGE): their headers, rows and closing.
#pragma once

#include <expected>
#include <optional>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// Headers: the tokens after the block word.
std::expected<void, ParseErrorKind> materiau_header(BuilderState& state, Toks args);
std::expected<void, ParseErrorKind> cable_header(BuilderState& state, Toks args);
std::expected<void, ParseErrorKind> phasage_header(BuilderState& state, Toks args);

/// One row of the open MATERIAU, CABLE or PHASAGE block, when one is open.
std::optional<std::expected<void, ParseErrorKind>> process_staging_line(BuilderState& state, Toks statement);

/// Closes the open MATERIAU block: its material replaces every model material of its id and
/// its record joins the deck's concretes.
std::expected<void, ParseErrorKind> close_materiau(BuilderState& state);

/// At the end of the deck: the open MATERIAU, CABLE and PHASAGE blocks are recorded (an open
/// inner CHARG of the PHASAGE block is dropped).
std::expected<void, ParseErrorKind> close_staging_at_end(BuilderState& state);

}  // namespace ksn::st1
