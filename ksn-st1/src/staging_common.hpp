// Helpers shared by the MATERIAU, CABLE and PHASAGE rows.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "entity_list.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {

/// The bar ids of the list at `start` (TOUT: every bar of the model so far), rounded, and the
/// index after the list.
struct BarIds {
  std::vector<DeckId> ids;
  std::size_t next = 0;
};

inline std::expected<BarIds, ParseErrorKind> read_bar_ids(const BuilderState& state, Toks toks, std::size_t start) {
  auto list = read_entity_list(state, toks, start, Entities::Bars);
  if (!list) return std::unexpected(list.error());
  BarIds out;
  out.ids.reserve(list->values.size());
  for (const double v : list->values) out.ids.push_back(round_to_int64(v));
  out.next = list->next;
  return out;
}

/// The rows of the open MATERIAU, CABLE and PHASAGE blocks: the whole statement.
std::expected<void, ParseErrorKind> materiau_row(BuilderState& state, Toks s);
std::expected<void, ParseErrorKind> cable_row(BuilderState& state, Toks s);
std::expected<void, ParseErrorKind> phasage_row(BuilderState& state, Toks s);

/// The lower-cased word of an identifier token, or nothing.
inline std::optional<std::string> word_of(const Token* t) {
  if (t == nullptr || !t->is(TokenKind::Ident)) return std::nullopt;
  return ascii_lower(t->text());
}

}  // namespace ksn::st1
