// The command dispatcher: routes one statement to a skipped region, an open block, an
// assignment, a continuation row or the handler of its command word.
#pragma once

#include <expected>
#include <string_view>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// Runs one statement (at least one token, no `Sep`).
std::expected<void, ParseErrorKind> dispatch_command(BuilderState& state, Toks statement);

/// Whether `statement` continues the command of the state's continuation context.
bool continues_context(const BuilderState& state, Toks statement);

/// OPTION: sets the model's analysis option from PLANE, GRILL or SPATIALE.
std::expected<void, ParseErrorKind> option_command(BuilderState& state, Toks args);

/// TITRE: the deck's title from a quoted string.
std::expected<void, ParseErrorKind> titre_command(BuilderState& state, Toks args);

}  // namespace ksn::st1
