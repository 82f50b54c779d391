// ARMATURE blocks of the lenient converter: rows of rebars of one steel with their count and
// cover.
#include <string>
#include <utility>

#include "ksn/st1/blocks.hpp"
#include "ksn/st1/builder_state.hpp"
#include "fire_rows.hpp"
#include "ksn/st1/fire_blocks.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {

// The block is opened only once its header has been read, so a failure leaves any earlier one in
// place. On success, an unfinished earlier block is dropped.
std::expected<void, ParseErrorKind> armature_header(BuilderState& state, Toks args) {
  auto h = read_block_header(state, args);
  if (!h) return std::unexpected(h.error());
  DeckArmature a;
  a.number = h->id;
  a.name = std::move(h->title);
  state.armature_block = std::move(a);
  return {};
}

// Needs an open block and at least one token, as s[0] is read unchecked.
std::expected<void, ParseErrorKind> armature_line(BuilderState& state, Toks s) {
  if (s[0].is_word("fin")) {
    state.deck.armature_defs.push_back(std::move(*state.armature_block));
    state.armature_block.reset();
    return {};
  }
  ArmatureLayer layer;
  bool has_acier = false;
  for (std::size_t i = 0; i < s.size();) {
    const bool acier = s[i].is_word("acier");
    const bool nombre = s[i].is_word("nombre");
    const bool enrobage = s[i].is_word("enrobage");
    // Unknown tokens are stepped over one at a time, so extra words do not fail the row.
    if (!acier && !nombre && !enrobage) {
      ++i;
      continue;
    }
    // ENROBAGE is followed by its face word, whatever it is, then the cover.
    std::size_t at = i + 1;
    if (enrobage) {
      const Token* face = s.get(at);
      // Only SUP clears the flag. For ENROBAGE SUP 0.03, the cover is then read two tokens after
      // ENROBAGE.
      layer.from_inf = face == nullptr || !face->is_word("sup");
      ++at;
    }
    auto v = read_value(state, s, at);
    if (!v) return std::unexpected(v.error());
    if (acier) {
      layer.acier = round_to_int64(v->first);
      has_acier = true;
    } else if (nombre) {
      layer.nombre = round_to_int64(v->first);
    } else {
      layer.enrobage = v->first;
    }
    i = v->second;
  }
  // A row that names no ACIER is dropped without an error, even if it gave a count or a cover.
  if (has_acier) state.armature_block->layers.push_back(layer);
  return {};
}

}  // namespace ksn::st1
