// Numeric values inside commands, DIM arrays and GET result queries.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/list.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// The note GET records in the lenient mode, where nothing is solved.
inline constexpr std::string_view kGetNote =
    "GET (read a solved result into a $-buffer) cannot be resolved -- the lenient converter "
    "does not solve: no analysis runs inside the engine while the deck is converted, so the "
    "$-buffers read 0 in the deck's statements and ECRIRE prints a value taken from them as "
    "<unresolved GET>. Reproduce with res.node_disp / reaction / bar_force_at after "
    "building that case.";

/// What ECRIRE prints for a value taken from an unresolved GET.
inline constexpr std::string_view kUnresolvedValue = "<unresolved GET>";

/// A variable (or an array element, "B(2)") whose value comes from an unresolved GET, and
/// that GET's text.
struct UnresolvedRead {
  std::string name;
  std::string get;
};

/// The first variable `toks` name whose value comes from an unresolved GET, if any.
std::optional<UnresolvedRead> unresolved_read(const BuilderState& state, Toks toks);

/// Whether `toks` name a variable whose value comes from an unresolved GET.
bool reads_unresolved(const BuilderState& state, Toks toks);

/// Records that variable `name` now holds a value from the unresolved GET `get`, or, with no
/// GET, a resolved value.
void mark_unresolved(BuilderState& state, std::string_view name, std::optional<std::string> get);

/// The same for element `position` (from 0) of the array `name`.
void mark_unresolved_element(BuilderState& state, std::string_view name, std::size_t position,
                             std::optional<std::string> get);

/// The refusal of a value the converter would otherwise build on an unresolved GET's 0;
/// `refused` says what is not built on it.
ParseErrorKind unresolved_value_error(const UnresolvedRead& read,
                                      std::string_view refused = "a model record is not built");

/// The id list at the start of `toks`, as read_id_list reads it, and the number of tokens it
/// used; refused when a value or list name of it comes from an unresolved GET. That refusal is
/// the only `Malformed` error it gives: the reader's own are list and expression errors.
std::expected<std::pair<IdList, std::size_t>, ParseErrorKind> read_resolved_id_list(const BuilderState& state,
                                                                                    Toks toks);

/// Whether an error of read_resolved_id_list is its refusal of an unresolved GET's value, which a
/// reader that drops or notes an unreadable list still passes on.
inline bool refused_unresolved(const ParseErrorKind& error) { return std::holds_alternative<Malformed>(error.value); }

/// One value written without blanks from `index` (up to a comma or a blank): its value and
/// the index after it.
std::expected<std::pair<double, std::size_t>, ParseErrorKind> read_value(const BuilderState& state,
                                                                         Toks toks,
                                                                         std::size_t index);

/// DIM name(n) [name(n) ...]: `args` are the tokens after DIM.
std::expected<void, ParseErrorKind> cmd_dim(BuilderState& state, Toks args);

/// GET kind entity id [CHARG case]: copies one solved result into the $-buffers.
std::expected<void, ParseErrorKind> cmd_get(BuilderState& state, Toks args);

}  // namespace ksn::st1
