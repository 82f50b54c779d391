// RESU in the strict interpreter: the header, the item rows and the tables printed at FIN;
// ETAT (the phase state results are read from) and CONV EFFORT (the axial-force sign).
#pragma once

#include <expected>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// RESU source-word id: opens the strict block. `args` are the tokens after RESU.
std::expected<void, ParseErrorKind> resu_header(BuilderState& state, Toks args);

/// RESU in the lenient converter: [source-word id-list]; opens the request block.
std::expected<void, ParseErrorKind> resu_header_lenient(BuilderState& state, Toks args);

/// One row of the lenient block; FIN records the request. An unreadable row is noted; only an
/// id taken from an unresolved GET is refused.
std::expected<void, ParseErrorKind> process_resu_line(BuilderState& state, Toks row);

/// Records a lenient block still open at the end of the deck.
void close_resu_at_end(BuilderState& state);

/// One row of the open strict block; FIN prints its tables into the deck's output.
std::expected<void, ParseErrorKind> process_resu_item(BuilderState& state, Toks row);

/// ETAT n: GET and RESU read phase state n from here on.
std::expected<void, ParseErrorKind> cmd_etat(BuilderState& state, Toks args);

/// CONV EFFORT TRAC|COMP.
std::expected<void, ParseErrorKind> cmd_conv(BuilderState& state, Toks args);

}  // namespace ksn::st1
