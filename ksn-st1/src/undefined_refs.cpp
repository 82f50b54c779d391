// Omission, with a note, of records naming undefined nodes or bars in the lenient converter.
#include "ksn/st1/undefined_refs.hpp"

#include <string>
#include <type_traits>
#include <variant>

#include "ksn/text/format.hpp"
#include "ksn/text/keyword.hpp"

namespace ksn::st1 {

std::expected<bool, ParseErrorKind> keep_reference(BuilderState& state, std::string_view subject,
                                                   std::string_view record, std::string_view kind, model::Id id,
                                                   bool defined) {
  if (defined) return true;
  const std::string what = text::format("{} names undefined {} {}", record, kind, id);
  if (!state.lenient) {
    // The reader checks the tables as they stand at this line, so a forward reference is refused
    // too: the hint says where the definition has to go.
    const char* defining = kind == "node" ? "NOEUD/GENER" : "BARRE/GENER";
    return std::unexpected(ParseErrorKind::malformed(
        std::string(subject), text::format("{} (define it with {} before this line)", what, defining)));
  }
  if (auto counted = count_script_record(state, subject); !counted) return std::unexpected(counted.error());
  const std::string line = state.line ? text::format("line {}: ", deck_line(state)) : std::string();
  push_note(state, text::format("{}{}: {}; it is left out of the converted model", line, text::ascii_upper(subject),
                                what));
  if (auto room = check_note_bytes(state, subject); !room) return std::unexpected(std::move(room.error()));
  return false;
}

std::expected<std::vector<model::Id>, ParseErrorKind> keep_bars(BuilderState& state, std::string_view subject,
                                                                std::string_view record, std::vector<model::Id> ids) {
  std::vector<model::Id> kept;
  kept.reserve(ids.size());
  for (const model::Id id : ids) {
    auto keep = keep_reference(state, subject, record, "bar", id, state.index.bars.contains(id));
    if (!keep) return std::unexpected(std::move(keep.error()));
    if (*keep) kept.push_back(id);
  }
  return kept;
}

std::expected<bool, ParseErrorKind> keep_load(BuilderState& state, std::string_view subject, const model::Load& load) {
  return std::visit(
      [&](const auto& l) -> std::expected<bool, ParseErrorKind> {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, model::SelfWeight>) {
          return true;
        } else if constexpr (std::is_same_v<L, model::Nodal> || std::is_same_v<L, model::SupportDisp>) {
          return keep_reference(state, subject, "a load", "node", l.node, state.index.nodes.contains(l.node));
        } else {
          return keep_reference(state, subject, "a load", "bar", l.bar, state.index.bars.contains(l.bar));
        }
      },
      load);
}

}  // namespace ksn::st1
