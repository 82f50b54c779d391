// Rows of a combined load case (CHARG n COMB ... FIN): scaled copies of the loads of earlier
// cases appended to the combined case.
#pragma once

#include <expected>

#include "ksn/model/loads.hpp"
#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// One statement of the open combined block: FIN closes it; otherwise [CHARG] list [coef].
std::expected<void, ParseErrorKind> process_comb_line(BuilderState& state, Toks row);

/// `load` with its force, strain, displacement or gravity values times `coef`; ids,
/// abscissae, frames and which optional components are present copied unchanged.
model::Load scale_load(const model::Load& load, double coef);

}  // namespace ksn::st1
