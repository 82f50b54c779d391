// Cross-sections of bars (CARA): the constant form with its wrapped rows, the SECTION form,
// CARA VAR blocks of linearly or parabolically varying sections, and CARA PSE soil zones.
#pragma once

#include <expected>
#include <string_view>

#include "ksn/model/records.hpp"
#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// CARA: the tokens after the command word, or a whole continuation row of a constant entity.
std::expected<void, ParseErrorKind> cmd_cara(BuilderState& state, Toks args);

/// Stores `v` in the field of `props` that the lowered keyword names (SX ... EXTZ); false
/// for another word.
bool store_section_prop(model::Props& props, std::string_view word, double v);

/// Keyword and value pairs (SX ... EXTZ) from `start` to the end of `toks` into `props`.
std::expected<void, ParseErrorKind> read_section_props(const BuilderState& state, Toks toks, std::size_t start,
                                                       model::Props& props);

/// Completes section properties for the analysis option: under PLANE a zero iy is iz and a
/// zero ix 1e-6; under GRILL a zero iz is iy, or 1e-6 when iy is zero too.
void complete_section_props(model::AnalysisOption option, model::Props& props);

/// The id of the first constant section equal to `props` completed for the model option, or
/// of a new one with the next free id.
std::expected<model::Id, ParseErrorKind> intern_constant_section(BuilderState& state, model::Props props);

/// Closes the open constant entity: its bars get the interned section.
std::expected<void, ParseErrorKind> flush_pending_cara(BuilderState& state);

/// Whether `statement` is an OR, MI or EX row of an open CARA VAR block.
bool is_cara_var_station(Toks statement);

/// One OR, MI or EX row of the open CARA VAR block.
std::expected<void, ParseErrorKind> cara_var_station(BuilderState& state, Toks statement);

/// Closes the open CARA VAR block, if any: a new VarLin or VarPara section for its bars.
std::expected<void, ParseErrorKind> close_cara_var(BuilderState& state);

/// The CARA VAR header: the tokens after VAR.
std::expected<void, ParseErrorKind> cara_var_header(BuilderState& state, Toks args);

/// A CARA PSE row: the tokens after CARA PSE, or a whole continuation row.
std::expected<void, ParseErrorKind> process_cara_pse_line(BuilderState& state, Toks statement);

/// Closes the open CARA PSE entity: its bars get the interned section and their soil zones.
std::expected<void, ParseErrorKind> flush_pending_cara_pse(BuilderState& state);

/// Closes every open CARA entity (PSE, then constant) before a statement that continues none.
std::expected<void, ParseErrorKind> flush_pending_sections(BuilderState& state);

/// At the end of the deck: closes the open CARA entities and gives the fire sections their
/// armatures.
std::expected<void, ParseErrorKind> finish_sections(BuilderState& state);

}  // namespace ksn::st1
