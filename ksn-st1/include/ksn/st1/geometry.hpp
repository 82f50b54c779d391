// The geometry commands: nodes (NOEUD), generated nodes and bars (GENER), bars (BARRE) and
// their roll angle (BETA), end releases (ART) and rigid end offsets (EXC).
#pragma once

#include <expected>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// Whether the token is the word X, Y or Z (any case); false for no token.
bool is_axis_kw(const Token* t);

/// Each takes the tokens after its command word (or a whole continuation row).
std::expected<void, ParseErrorKind> cmd_noeud(BuilderState& state, Toks args);
std::expected<void, ParseErrorKind> cmd_gener(BuilderState& state, Toks args);
std::expected<void, ParseErrorKind> cmd_barre(BuilderState& state, Toks args);
std::expected<void, ParseErrorKind> cmd_beta(BuilderState& state, Toks args);
std::expected<void, ParseErrorKind> cmd_art(BuilderState& state, Toks args);
std::expected<void, ParseErrorKind> cmd_exc(BuilderState& state, Toks args);

}  // namespace ksn::st1
