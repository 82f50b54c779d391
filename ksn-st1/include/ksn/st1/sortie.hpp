// SORTIE of the lenient converter: names an output whose banner the script prints.
#pragma once

#include <expected>

#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

struct BuilderState;

/// SORTIE ['name'] ...: records the quoted name, or an empty name when the first argument is
/// not a quoted text; the other arguments are ignored.
std::expected<void, ParseErrorKind> sortie_command(BuilderState& state, Toks args);

}  // namespace ksn::st1
