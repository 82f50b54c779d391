// Supports (APPUI): blocked directions, a rotated support frame, and elastic stiffnesses
// whose terms may run over several lines.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ksn/model/records.hpp"
#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// APPUI id-list clause... (tokens after the command word, or a whole row of an APPUI block).
std::expected<void, ParseErrorKind> cmd_appui(BuilderState& state, Toks args);

/// The DOF index 0..5 of DX, DY, DZ, RX, RY or RZ (any case).
std::optional<std::size_t> parse_dof_kw(std::string_view word);

/// Every value from `start` to the end of the statement.
std::expected<std::vector<double>, ParseErrorKind> read_values_to_end(const BuilderState& state,
                                                                      Toks toks, std::size_t start);

/// The stiffness of 6 diagonal terms (all present) or of 21 terms given row by row, stored
/// column by column.
model::SupportKind el_support_kind(bool diagonal, std::span<const double> terms);

/// A line read while an EL stiffness waits for terms.
std::expected<void, ParseErrorKind> el_continuation(BuilderState& state, Toks line);

/// The refusal of a deck that ends while an EL stiffness still waits, if one does.
std::optional<ParseErrorKind> pending_el_at_end(const BuilderState& state);

}  // namespace ksn::st1
