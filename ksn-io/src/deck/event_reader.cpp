// Event-list walk and message composition of the deck reader.
#include "event_reader.hpp"

#include <limits>
#include <vector>

#include "ksn/text/format.hpp"
#include "scalar_forms.hpp"

namespace ksn::io::deck {

// Builds the place by following `parent` pointers up to the root, so each ancestor `Path` must
// still be alive. For `nodes[2].x` the steps give "nodes", "nodes[2]" and "nodes[2].x"; a key
// directly under the root gets no leading dot.
std::string Path::text() const {
  switch (kind) {
    case Kind::Root: return ".";
    case Kind::Key:
      return parent->is_root() ? std::string(key) : parent->text() + "." + std::string(key);
    case Kind::Index: return text::format("{}[{}]", parent->text(), index);
    case Kind::Unwritten: return parent->is_root() ? std::string("?") : parent->text() + ".?";
  }
  return {};
}

Fault content_fault(const Path& path, std::string_view text, const Mark& mark) {
  std::string out;
  if (!path.is_root()) out = path.text() + ": ";
  out += text;
  out += position_suffix(mark);
  return out;
}

Fault type_fault(const Path& path, const Event& node, std::string_view expected) {
  switch (node.kind) {
    case EventKind::Scalar: return content_fault(path, scalar_fault(node, expected), node.mark);
    case EventKind::SequenceStart:
      return content_fault(path, text::format("invalid type: sequence, expected {}", expected),
                           node.mark);
    case EventKind::MappingStart:
      return content_fault(path, text::format("invalid type: map, expected {}", expected),
                           node.mark);
    // `Nothing`, the root of an empty text, is neither scalar nor collection and ends up here.
    default:
      return content_fault(path, text::format("invalid type: unit value, expected {}", expected),
                           node.mark);
  }
}

// An empty quoted scalar does not count, so `""` where a sequence is wanted is a type fault, not
// an empty list.
bool is_empty_value(const Event& e) {
  return e.kind == EventKind::Nothing ||
         (e.kind == EventKind::Scalar && e.style == ScalarStyle::Plain && e.value.empty());
}

// With 50 events and 10 blanked ones the limit is 6000.
Reader::Reader(const EventList& list)
    : list_(list), repeat_limit_(100 * static_cast<std::uint64_t>(list.events.size() + list.blanked_events)) {}

namespace {

// Compares before adding, since a wrapped sum would look small and slip under the limit.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

Result<void> Reader::check_repetition() const {
  // replayed[i]: the events the aliases before event i replay when each is read once in
  // place. An alias whose node ends before it replays that node's events and, again, what
  // the aliases inside that node replay: a difference of two prefix sums.
  const auto& events = list_.events;
  std::vector<std::uint64_t> replayed(events.size() + 1, 0);
  for (std::size_t i = 0; i < events.size(); ++i) {
    std::uint64_t charge = 0;
    if (events[i].kind == EventKind::Alias) {
      const std::size_t target = events[i].target;
      const Event& node = events[target];
      charge = node.end - target + node.blanked;
      // Say a node fills events 11 to 15 and holds three aliases of 10 events each: an alias at 16
      // is charged 5 + 30 = 35. For an alias inside its own node, `replayed[node.end]` is not
      // filled yet and the subtraction would wrap.
      if (node.end <= i) charge = saturating_add(charge, replayed[node.end] - replayed[target]);
    }
    replayed[i + 1] = saturating_add(replayed[i], charge);
  }
  if (replayed.back() > repeat_limit_) return std::unexpected(Fault("repetition limit exceeded"));
  return {};
}

Result<const Event*> Reader::event(std::size_t i) const {
  if (i < list_.events.size()) return &list_.events[i];
  return std::unexpected(list_.document_error.value_or("unexpected end of the document"));
}

Result<void> Reader::enter(const Event& collection) {
  // The budget counts collections open at once, as `leave` gives each one back; from 128, the
  // 129th nested level is refused.
  if (budget_ == 0) return std::unexpected("recursion limit exceeded" + position_suffix(collection.mark));
  --budget_;
  return {};
}

Result<std::size_t> Reader::skip(std::size_t i) const {
  std::size_t depth = 0;
  // A scalar or alias leaves `depth` at 0 and ends after one step; `[a, b]` takes four. `i` must
  // be the start of a node, because an end event met first would wrap the unsigned depth.
  do {
    auto e = event(i);
    if (!e) return std::unexpected(e.error());
    switch ((*e)->kind) {
      case EventKind::SequenceStart:
      case EventKind::MappingStart: ++depth; break;
      case EventKind::SequenceEnd:
      case EventKind::MappingEnd: --depth; break;
      default: break;
    }
    ++i;
  } while (depth != 0);
  return i;
}

Result<bool> Reader::absent(const Event& e, const Path& path) const {
  if (e.kind == EventKind::Nothing) return true;
  // Quoting keeps a null spelling as text: `"null"` is a value, not an absence.
  if (e.kind != EventKind::Scalar || e.style != ScalarStyle::Plain) return false;
  switch (classify_tag(e.tag)) {
    case TagClass::None: return e.value.empty() || is_null_spelling(e.value);
    case TagClass::Null:
      if (is_null_spelling(e.value)) return true;
      return std::unexpected(content_fault(
          path, text::format("invalid value: {}, expected null", describe_string(e.value)),
          e.mark));
    // Under any other tag even an empty text counts as a value, left to the member's own reader.
    default: return false;
  }
}

}  // namespace ksn::io::deck
