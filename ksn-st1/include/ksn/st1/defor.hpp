// CHARG DEFOR rows: concentrated dislocations (CON) and imposed strains, uniform (UNI) or
// linear over a range (LIN), always in the bar's local frame.
#pragma once

#include <expected>
#include <span>
#include <string_view>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// DEFOR ids CON|UNI|LIN clauses. `args` are the tokens after DEFOR (or a whole DEFOR
/// sub-block row).
std::expected<void, ParseErrorKind> charg_defor_line(BuilderState& state, Toks args);

/// Refuses the word "glo": imposed deformations have no global frame.
std::expected<void, ParseErrorKind> refuse_glo_frame(std::string_view lowered_word);

/// The clauses after LIN for the bars `ids` (list values, in list order): one
/// `ImposedStrainLinear` per bar.
std::expected<void, ParseErrorKind> read_imposed_strain_lin(BuilderState& state, Toks args,
                                                            std::span<const double> ids);

/// The clauses after UNI for the bars `ids`: one `ImposedStrain` per bar.
std::expected<void, ParseErrorKind> read_imposed_strain_uni(BuilderState& state, Toks args,
                                                            std::span<const double> ids);

}  // namespace ksn::st1
