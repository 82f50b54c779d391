// INCENDIE blocks of the lenient converter: the fire action and the load case of a fire study.
#include <utility>

#include "ksn/st1/builder_state.hpp"
#include "fire_rows.hpp"
#include "ksn/st1/fire_blocks.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {

std::expected<void, ParseErrorKind> incendie_header(BuilderState& state, Toks args) {
  auto id = read_value(state, args, 0);
  if (!id) return std::unexpected(id.error());
  state.incendie_block = IncendieOpen{round_to_int64(id->first), std::nullopt, std::nullopt};
  return {};
}

std::expected<void, ParseErrorKind> incendie_line(BuilderState& state, Toks s) {
  IncendieOpen& b = *state.incendie_block;
  if (s[0].is_word("fin")) {
    // A study without its fire or its load case is dropped.
    if (b.feu && b.charg) state.deck.incendie_defs.push_back({b.number, *b.feu, *b.charg});
    state.incendie_block.reset();
    return {};
  }
  for (std::size_t i = 0; i < s.size();) {
    const bool feu = s[i].is_word("feu");
    if (!feu && !s[i].is_word("charg")) {
      ++i;
      continue;
    }
    auto v = read_value(state, s, i + 1);
    if (!v) return std::unexpected(v.error());
    (feu ? b.feu : b.charg) = round_to_int64(v->first);
    i = v->second;
  }
  return {};
}

}  // namespace ksn::st1
