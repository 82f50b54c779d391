// The row handlers of the SPECTRE and AMORTISSEMENT blocks: the whole statement of the open
// block.
#pragma once

#include <expected>

#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

struct BuilderState;

std::expected<void, ParseErrorKind> spectre_line(BuilderState& state, Toks s);
std::expected<void, ParseErrorKind> amortissement_line(BuilderState& state, Toks s);

/// Record the blocks still open at the end of the deck.
void close_spectre_at_end(BuilderState& state);
void close_amortissement_at_end(BuilderState& state);

}  // namespace ksn::st1
