// EXEC: analysis requests. The strict interpreter solves the load cases at once (on the
// analysis copy of the model) so that GET and RESU read solved values.
#pragma once

#include <expected>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// EXEC [verb clauses...]: the tokens after EXEC.
std::expected<void, ParseErrorKind> cmd_exec(BuilderState& state, Toks args);

}  // namespace ksn::st1
