// EXEC: analysis requests. The strict interpreter runs them at once (on the analysis copy of
// the model) so that GET and RESU read solved values.
#pragma once

#include <expected>

#include "ksn/model/model.hpp"
#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// The model the modal analyses run on: a copy of the deck's model whose densities are
/// mass densities (RO / g_dyn); the deck's model is unchanged.
model::Model modal_model(const BuilderState& state);

/// EXEC [verb clauses...]: the tokens after EXEC.
std::expected<void, ParseErrorKind> cmd_exec(BuilderState& state, Toks args);

}  // namespace ksn::st1
