// The row handlers of the fire-study blocks: the whole statement of the open block.
#pragma once

#include <expected>

#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

struct BuilderState;

std::expected<void, ParseErrorKind> exposition_line(BuilderState& state, Toks s);
std::expected<void, ParseErrorKind> fire_section_line(BuilderState& state, Toks s);
std::expected<void, ParseErrorKind> armature_line(BuilderState& state, Toks s);
std::expected<void, ParseErrorKind> incendie_line(BuilderState& state, Toks s);

/// Lowers an EXPOSITION block still open at the end of the deck.
void close_exposition_at_end(BuilderState& state);

}  // namespace ksn::st1
