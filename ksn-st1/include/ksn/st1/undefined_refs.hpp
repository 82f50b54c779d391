// Records that name a node or bar the deck never defined. The converted script looks such
// ids up by name, so letting one through gives a script that dies on a bare KeyError.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "ksn/model/loads.hpp"
#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"

namespace ksn::st1 {

/// Whether a record of command `subject` (`record` says which, e.g. "bar 15") that names
/// `kind` ("node" or "bar") `id` may enter the model: true when `defined`. Otherwise the strict
/// reader refuses it as malformed `subject`: "{record} names undefined {kind} {id} (define it
/// with NOEUD/GENER before this line)", BARRE/GENER for a bar; the lenient converter leaves
/// it out, with the note "line {}: {SUBJECT}: {record} names undefined {kind} {id}; it is left
/// out of the converted model".
std::expected<bool, ParseErrorKind> keep_reference(BuilderState& state, std::string_view subject,
                                                   std::string_view record, std::string_view kind, model::Id id,
                                                   bool defined);

/// `ids` without the bars `keep_reference` leaves out, each a `record` of `subject`.
std::expected<std::vector<model::Id>, ParseErrorKind> keep_bars(BuilderState& state, std::string_view subject,
                                                                std::string_view record, std::vector<model::Id> ids);

/// `keep_reference` for the node or bar that `load` acts on (a self weight names none).
std::expected<bool, ParseErrorKind> keep_load(BuilderState& state, std::string_view subject, const model::Load& load);

}  // namespace ksn::st1
