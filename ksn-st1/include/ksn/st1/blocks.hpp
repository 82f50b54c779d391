// Converter blocks of fire actions (FEU), reinforcing steels (ACIER), prestressing steels
// (PREC) and ground-acceleration records (ACCELEROGRAMME): their headers and lines.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// The number of a block header, rounded, and its title when a quoted string follows it.
struct BlockHeader {
  DeckId id = 0;
  std::optional<std::string> title;
};

/// Reads the header at the start of `args` (the tokens after the block word).
std::expected<BlockHeader, ParseErrorKind> read_block_header(const BuilderState& state, Toks args);

/// Headers: the tokens after the block word.
std::expected<void, ParseErrorKind> feu_header(BuilderState& state, Toks args);
std::expected<void, ParseErrorKind> acier_header(BuilderState& state, Toks args);
std::expected<void, ParseErrorKind> prec_header(BuilderState& state, Toks args);
std::expected<void, ParseErrorKind> accelerogramme_header(BuilderState& state, Toks args);

/// The line handler of the open FEU, ACIER, PREC or ACCELEROGRAMME block, when one is open.
std::optional<std::expected<void, ParseErrorKind>> process_block_line(BuilderState& state, Toks statement);

/// At the end of the deck: ACCELEROGRAMME and PREC blocks still open are recorded, FEU and
/// ACIER blocks dropped.
void close_blocks_at_end(BuilderState& state);

}  // namespace ksn::st1
