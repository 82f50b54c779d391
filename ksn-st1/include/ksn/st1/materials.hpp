// Bar materials (CONS): a material id given directly, or constants that name an identical
// material of the model or a new one.
#pragma once

#include <expected>
#include <string_view>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// The note of a CONS line with AMORTISSEMENT in the lenient mode.
inline constexpr std::string_view kConsDampingNote =
    "CONS ... AMORTISSEMENT (per-material damping-set reference) recognized but not yet applied "
    "-- kestrane has no per-material damping; damping enters at the EXEC SPECTRE (CQC xi) / EXEC "
    "HISTORIQUE (Rayleigh alpha,beta) step (a later converter commit).";

/// CONS id-list (MAT id | keyword value ...): tokens after the command word, or a whole row.
std::expected<void, ParseErrorKind> cmd_cons(BuilderState& state, Toks args);

}  // namespace ksn::st1
