// Operations on the builder state shared by the handlers.
#include "ksn/st1/builder_state.hpp"

#include <algorithm>
#include <functional>

#include "ksn/st1/limits.hpp"

#include "ksn/text/format.hpp"

namespace ksn::st1 {

// Holds the bookkeeping that the statement handlers share: notes without repeats, output text, and
// the limits on records and bytes. The checks compare running totals in the state with the limits
// in its options, and the counting functions raise those totals only after their check has passed.
// Notes are the exception: they are added first, and check_note_bytes reports an excess
// afterwards.
void push_note(BuilderState& state, std::string_view note) {
  const std::size_t hash = std::hash<std::string_view>{}(note);
  const auto [first, last] = state.note_positions.equal_range(hash);
  // Equal hashes do not prove equal notes, so the stored texts are compared before one is dropped
  // as a repeat.
  for (auto it = first; it != last; ++it) {
    if (state.deck.notes[it->second] == note) return;
  }
  // The size before the append is the index the new note will have, so this must come first.
  state.note_positions.emplace(hash, state.deck.notes.size());
  state.deck.notes.emplace_back(note);
  state.note_bytes += note.size();
}

std::expected<void, ParseErrorKind> check_note_bytes(const BuilderState& state, std::string_view subject) {
  if (state.note_bytes <= kMaxScriptBytes) return {};
  return std::unexpected(ParseErrorKind::malformed(
      std::string(subject), text::format("script limit of {} bytes reached by the notes", kMaxScriptBytes)));
}

std::expected<void, ParseErrorKind> append_output(BuilderState& state, std::string_view subject,
                                                  std::string_view text) {
  const std::size_t limit = state.options.limits.output_bytes;
  // Refuses the text whole rather than cutting it; filling the limit exactly is allowed.
  if (state.deck.output.size() + text.size() > limit) {
    return std::unexpected(ParseErrorKind::malformed(
        std::string(subject), text::format("deck output limit of {} bytes reached", limit)));
  }
  state.deck.output += text;
  return {};
}

// Only tests for room and charges nothing; count_model_records does both.
std::expected<void, ParseErrorKind> check_model_room(const BuilderState& state, std::string_view subject,
                                                     std::size_t record_bytes, std::uint64_t count) {
  const std::uint64_t limit = state.options.limits.model_records;
  // The min keeps the subtraction from wrapping when the total is already past the limit. With a
  // limit of 100 and 98 used, a count of 2 passes and 3 fails.
  if (count > limit - std::min(limit, state.model_records)) {
    return std::unexpected(ParseErrorKind::malformed(
        std::string(subject), text::format("model limit of {} records reached", limit)));
  }
  // Divided rather than multiplied, so that no count can overflow the product.
  const std::uint64_t byte_limit = state.options.limits.model_bytes;
  const std::uint64_t room = byte_limit - std::min(byte_limit, state.model_bytes);
  // A record size of 0 is taken as 1 to avoid dividing by zero. With 100 bytes left and records of
  // 48, 100 / 48 = 2, so a count of 3 is refused.
  if (count > 0 && count > room / std::max<std::size_t>(record_bytes, 1)) {
    return std::unexpected(ParseErrorKind::malformed(
        std::string(subject), text::format("model limit of {} bytes reached", byte_limit)));
  }
  return {};
}

std::expected<void, ParseErrorKind> count_model_records(BuilderState& state, std::string_view subject,
                                                        std::size_t record_bytes, std::uint64_t count) {
  if (auto ok = check_model_room(state, subject, record_bytes, count); !ok) return ok;
  state.model_records += count;
  state.model_bytes += count * record_bytes;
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

// Gives 1 when no line is known or the line lies within those added before the deck.
std::size_t deck_line(const BuilderState& state) {
  const std::size_t before = state.options.lines_before_deck;
  return state.line && *state.line > before ? *state.line - before : 1;
}

// A selected phase that is out of range gives null and does not fall back to the current results.
// The pointer leads into the state, so it must not outlive a change to those results.
const analysis::Results* selected_results(const BuilderState& state) {
  if (state.selected_phase) {
    return *state.selected_phase < state.phase_states.size() ? &state.phase_states[*state.selected_phase] : nullptr;
  }
  return state.current_results ? &*state.current_results : nullptr;
}

}  // namespace ksn::st1
