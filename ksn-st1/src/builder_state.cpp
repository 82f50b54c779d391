// Operations on the builder state shared by the handlers.
#include "ksn/st1/builder_state.hpp"

#include <algorithm>

#include "ksn/text/format.hpp"

namespace ksn::st1 {

void push_note(BuilderState& state, std::string_view note) {
  if (state.note_texts.emplace(note).second) state.deck.notes.emplace_back(note);
}

std::expected<void, ParseErrorKind> append_output(BuilderState& state, std::string_view subject,
                                                  std::string_view text) {
  const std::size_t limit = state.options.limits.output_bytes;
  if (state.deck.output.size() + text.size() > limit) {
    return std::unexpected(ParseErrorKind::malformed(
        std::string(subject), text::format("deck output limit of {} bytes reached", limit)));
  }
  state.deck.output += text;
  return {};
}

std::expected<void, ParseErrorKind> check_model_room(const BuilderState& state, std::string_view subject,
                                                     std::uint64_t count) {
  const std::uint64_t limit = state.options.limits.model_records;
  if (count > limit - std::min(limit, state.model_records)) {
    return std::unexpected(ParseErrorKind::malformed(
        std::string(subject), text::format("model limit of {} records reached", limit)));
  }
  return {};
}

std::expected<void, ParseErrorKind> count_model_records(BuilderState& state,
                                                        std::string_view subject,
                                                        std::uint64_t count) {
  if (auto ok = check_model_room(state, subject, count); !ok) return ok;
  state.model_records += count;
  return {};
}

std::expected<void, ParseErrorKind> count_script_record(BuilderState& state, std::string_view subject) {
  const std::uint64_t limit = state.options.limits.script_records;
  if (state.script_records >= limit) {
    return std::unexpected(ParseErrorKind::malformed(
        std::string(subject), text::format("script limit of {} records reached", limit)));
  }
  ++state.script_records;
  return {};
}

const analysis::Results* selected_results(const BuilderState& state) {
  if (state.selected_phase) {
    return *state.selected_phase < state.phase_states.size() ? &state.phase_states[*state.selected_phase] : nullptr;
  }
  return state.current_results ? &*state.current_results : nullptr;
}

}  // namespace ksn::st1
