// Routing of the rows of the open MATERIAU, CABLE and PHASAGE blocks, and what the end of the
// deck does with them.
#include "ksn/st1/staging_blocks.hpp"

#include <utility>

#include "staging_common.hpp"

namespace ksn::st1 {

std::optional<std::expected<void, ParseErrorKind>> process_staging_line(BuilderState& state, Toks statement) {
  if (state.materiau_block) return materiau_row(state, statement);
  if (state.cable_block) return cable_row(state, statement);
  if (state.phasage_block) return phasage_row(state, statement);
  return std::nullopt;
}

std::expected<void, ParseErrorKind> close_staging_at_end(BuilderState& state) {
  if (auto ok = close_materiau(state); !ok) return ok;
  if (state.cable_block) {
    state.deck.cable_defs.push_back(std::move(state.cable_block->cable));
    state.cable_block.reset();
  }
  if (state.phasage_block) {
    state.deck.phasage_defs.push_back(std::move(state.phasage_block->block));
    state.phasage_block.reset();
  }
  return {};
}

}  // namespace ksn::st1
