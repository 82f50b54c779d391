// Operations on the builder state shared by the handlers.
#include "ksn/st1/builder_state.hpp"

#include <algorithm>

namespace ksn::st1 {

void push_note(BuilderState& state, std::string_view note) {
  auto& notes = state.deck.notes;
  if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.emplace_back(note);
}

}  // namespace ksn::st1
