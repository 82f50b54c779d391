// Load cases: the CHARG header, the rows of an open case (NOEUD, APPUI, TEMP, POIDS and the
// routing of BARRE and DEFOR rows and sub-blocks).
#pragma once

#include <expected>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// CHARG number [COMB] ['title']: appends a load case and opens it (or opens it as a
/// combined case). `args` are the tokens after CHARG.
std::expected<void, ParseErrorKind> cmd_charg(BuilderState& state, Toks args);

/// One row of the open load case (the whole row).
std::expected<void, ParseErrorKind> charg_row(BuilderState& state, Toks row);

/// NOEUD ids, then FX..MZ clauses or up to six bare values: one `Nodal` per id.
std::expected<void, ParseErrorKind> charg_noeud_line(BuilderState& state, Toks args);

/// APPUI ids, then DX..RZ clauses: one `SupportDisp` per id.
std::expected<void, ParseErrorKind> charg_appui_line(BuilderState& state, Toks args);

/// TEMP ids [UNI], then DT, GY, GZ clauses or up to three bare values: one `Thermal` per id.
std::expected<void, ParseErrorKind> charg_temp_line(BuilderState& state, Toks args);

}  // namespace ksn::st1
