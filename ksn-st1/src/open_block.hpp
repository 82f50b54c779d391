// The block whose rows a deck is reading, and the refusal of a command row it cannot hold: a
// block left without its FIN would otherwise take the rest of the deck as rows.
#pragma once

#include <expected>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// Whether a block (or a skipped block whose rows are known) takes the next rows.
bool block_open(const BuilderState& state);

/// Refuses `statement` when a block is open, the statement starts with a command word and the
/// block has no row of that word: the refusal names the block and the line that opened it.
std::expected<void, ParseErrorKind> refuse_command_in_open_block(const BuilderState& state, Toks statement);

}  // namespace ksn::st1
