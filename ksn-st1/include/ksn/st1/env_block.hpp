// ENV blocks of the lenient converter: an envelope or, with COMB, a factored combination over
// terms naming load cases (with coefficients) or other sources.
#pragma once

#include <expected>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// ENV id [COMB] ['title']: opens the block. `args` are the tokens after ENV.
std::expected<void, ParseErrorKind> env_header(BuilderState& state, Toks args);

/// One statement of the open block: FIN closes it, otherwise one term line.
std::expected<void, ParseErrorKind> process_env_line(BuilderState& state, Toks statement);

/// Records a block still open at the end of the deck.
void close_env_at_end(BuilderState& state);

}  // namespace ksn::st1
