// Routing of the rows of the open fire-study blocks, and what the end of the deck does with
// them.
#include "ksn/st1/fire_blocks.hpp"

#include "fire_rows.hpp"
#include "ksn/st1/builder_state.hpp"

namespace ksn::st1 {

std::optional<std::expected<void, ParseErrorKind>> process_fire_line(BuilderState& state, Toks statement) {
  if (state.exposition_block) return exposition_line(state, statement);
  if (state.fire_section_block) return fire_section_line(state, statement);
  if (state.armature_block) return armature_line(state, statement);
  if (state.incendie_block) return incendie_line(state, statement);
  return std::nullopt;
}

void close_fire_at_end(BuilderState& state) {
  close_exposition_at_end(state);
  state.fire_section_block.reset();
  state.armature_block.reset();
  state.incendie_block.reset();
}

}  // namespace ksn::st1
