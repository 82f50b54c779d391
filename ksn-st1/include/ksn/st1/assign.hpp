// Assignments to deck variables (scalars, lists, array elements) and the ECRIRE statement.
#pragma once

#include <expected>
#include <string_view>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// NAME = rhs: a list assignment when a comma or VIDE, PAS or A appears outside parentheses,
/// else a scalar assignment of one whole expression.
std::expected<void, ParseErrorKind> assign_statement(BuilderState& state, std::string_view name,
                                                     Toks rhs);

/// NAME(index) = rhs: writes one element (from 1) of a DIM array.
std::expected<void, ParseErrorKind> assign_array_element(BuilderState& state,
                                                         std::string_view name, Toks index,
                                                         Toks rhs);

/// ECRIRE / EC: appends one line of quoted texts and values (six-decimal exponent form).
std::expected<void, ParseErrorKind> ecrire_statement(BuilderState& state, Toks args);

}  // namespace ksn::st1
