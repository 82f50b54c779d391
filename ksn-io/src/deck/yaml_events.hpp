// The events of the first YAML document of a text, as libyaml parses them, with anchors
// resolved to event positions. The deck reader walks this list; an alias is a jump back
// into it, never a copy.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ksn::io::deck {

/// A start position, counted from 0.
struct Mark {
  std::size_t offset = 0;
  std::size_t line = 0;
  std::size_t column = 0;

  bool at_text_start() const { return line == 0 && column == 0; }
  bool operator==(const Mark&) const = default;
};

enum class EventKind { Scalar, Alias, SequenceStart, SequenceEnd, MappingStart, MappingEnd, Nothing };

enum class ScalarStyle { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

struct Event {
  EventKind kind = EventKind::Nothing;
  Mark mark{};
  /// Scalar content.
  std::string value{};
  ScalarStyle style = ScalarStyle::Plain;
  /// Tag as libyaml resolves it ("tag:yaml.org,2002:int", "!local"); empty when untagged.
  std::string tag{};
  /// Alias: position of the anchored node's first event.
  std::size_t target = 0;
  /// Collection: the events its text held inside it that thinning took away (counted in
  /// what an alias repeating it is charged).
  std::size_t blanked = 0;
  /// Position after the node that starts here (after its matching end for a collection;
  /// the end of the list when the document was cut short inside it).
  std::size_t end = 0;
};

/// The first document of a text.
struct EventList {
  std::vector<Event> events{};
  /// A syntax error or an unknown anchor that cut the list short, as its final message.
  std::optional<std::string> document_error{};
  /// Events of the text's first document that its thinning took away (flow content nested
  /// past the reading limit): they still count toward the reading's bounds.
  std::size_t blanked_events = 0;
  /// Whether libyaml yields anything after the first document (another document or an
  /// error there).
  bool more_documents = false;
};

/// Parses `text` with libyaml, keeping the events of its first document.
EventList collect_events(std::string_view text);

/// " at line {} column {}" (counted from 1), or nothing at the first character.
std::string position_suffix(const Mark& mark);

}  // namespace ksn::io::deck
