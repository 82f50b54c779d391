// libyaml front end: turns a text into the event list of its first document.
#include "yaml_events.hpp"

#include <yaml.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <unordered_map>

#include "flow_thinning.hpp"
#include "ksn/text/format.hpp"

namespace ksn::io::deck {
namespace {

Mark to_mark(const yaml_mark_t& m) { return {m.index, m.line, m.column}; }

std::string text_of(const yaml_char_t* s) {
  return s == nullptr ? std::string{} : std::string(reinterpret_cast<const char*>(s));
}

ScalarStyle to_style(yaml_scalar_style_t style) {
  switch (style) {
    case YAML_SINGLE_QUOTED_SCALAR_STYLE: return ScalarStyle::SingleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE: return ScalarStyle::DoubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE: return ScalarStyle::Literal;
    case YAML_FOLDED_SCALAR_STYLE: return ScalarStyle::Folded;
    default: return ScalarStyle::Plain;
  }
}

/// libyaml's problem with its position, then its context with its own position.
std::string syntax_message(const yaml_parser_t& parser) {
  std::string out = parser.problem != nullptr ? parser.problem : "unknown libyaml error";
  const Mark problem = to_mark(parser.problem_mark);
  if (!problem.at_text_start()) {
    out += position_suffix(problem);
  } else if (parser.problem_offset != 0) {
    out += text::format(" at position {}", parser.problem_offset);
  }
  if (parser.context != nullptr) {
    out += ", ";
    out += parser.context;
    const Mark context = to_mark(parser.context_mark);
    if (!context.at_text_start() && context != problem) out += position_suffix(context);
  }
  return out;
}

/// Open depth (the root collection counting 1) from which a flow collection is never read:
/// the reading refuses the collection at depth 129 on the way down.
constexpr std::size_t kThinDepth = 136;

/// Bytes handed to libyaml per read, so that what it has taken stays close to what it has
/// parsed and the rest of the text can still be thinned.
constexpr std::size_t kChunk = 64;

/// Owns one libyaml parser over a copy of a text, which it hands over in small chunks.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input(&parser_, &Parser::read, this);
  }
  ~Parser() { yaml_parser_delete(&parser_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  /// The next event, or false on a syntax error (then `error()` tells it).
  bool next(yaml_event_t& event) { return yaml_parser_parse(&parser_, &event) != 0; }
  std::string error() const { return syntax_message(parser_); }

  /// Thins the flow collection that starts at character `index` when its text allows it
  /// (see flow_thinning.hpp). Calls come in document order.
  void thin(std::size_t index) {
    const std::size_t open = byte_of(index);
    if (open < thinned_until_ || utf16_) return;
    const FlowScan scan = scan_plain_flow(text_, open);
    // Past a refusal, a collection nested inside would be refused at the same place.
    thinned_until_ = scan.end + 1;
    if (scan.plain && served_ <= scan.end) blank_flow_rest(text_, open, served_, scan.end);
  }

 private:
  static int read(void* data, unsigned char* buffer, std::size_t size, std::size_t* size_read) {
    auto& self = *static_cast<Parser*>(data);
    const std::size_t n = std::min({size, kChunk, self.text_.size() - self.served_});
    std::memcpy(buffer, self.text_.data() + self.served_, n);
    self.served_ += n;
    *size_read = n;
    return 1;
  }

  /// Byte offset of a character index of the (UTF-8) text; libyaml counts characters.
  std::size_t byte_of(std::size_t index) {
    if (index < chars_) {
      chars_ = 0;
      bytes_ = 0;
    }
    while (chars_ < index && bytes_ < text_.size()) {
      ++bytes_;
      while (bytes_ < text_.size() && (static_cast<unsigned char>(text_[bytes_]) & 0xC0) == 0x80) {
        ++bytes_;
      }
      ++chars_;
    }
    return bytes_;
  }

  yaml_parser_t parser_{};
  std::string text_;
  std::size_t served_ = 0;
  std::size_t thinned_until_ = 0;
  std::size_t chars_ = 0;
  std::size_t bytes_ = 0;
  /// libyaml reads a text with a UTF-16 byte order mark as UTF-16: its characters are then
  /// not those counted here.
  bool utf16_ = text_.starts_with("\xFF\xFE") || text_.starts_with("\xFE\xFF");
};

/// Frees a libyaml event at scope exit.
struct EventGuard {
  yaml_event_t& event;
  ~EventGuard() { yaml_event_delete(&event); }
};

}  // namespace

std::string position_suffix(const Mark& mark) {
  if (mark.at_text_start()) return {};
  return text::format(" at line {} column {}", mark.line + 1, mark.column + 1);
}

EventList collect_events(std::string_view text) {
  EventList out;
  Parser parser(text);
  std::unordered_map<std::string, std::size_t> anchors;
  bool in_document = false;
  bool document_done = false;
  std::vector<std::size_t> open;  // collections not yet closed
  std::vector<bool> anchored;      // whether each of them carries an anchor
  std::size_t open_anchors = 0;    // how many of them do
  // A collection past the reading limit is only ever passed over, unless an alias can reach
  // it: through an anchor on it or on one of the collections around it.
  const auto thin_if_deep = [&]() {
    if (open.size() >= kThinDepth && open_anchors == 0) {
      parser.thin(out.events[open.back()].mark.offset);
    }
  };
  const auto push_open = [&](const yaml_char_t* anchor) {
    open.push_back(out.events.size());
    anchored.push_back(anchor != nullptr);
    if (anchor != nullptr) ++open_anchors;
  };
  const auto pop_open = [&]() {
    out.events[open.back()].end = out.events.size() + 1;
    open.pop_back();
    if (anchored.back()) --open_anchors;
    anchored.pop_back();
  };
  // Every node's `end`: one past the node, or the end of a list cut short inside it.
  const auto finish = [&]() {
    for (std::size_t i = 0; i < out.events.size(); ++i) {
      if (out.events[i].end == 0) out.events[i].end = out.events.size();
    }
  };

  while (!document_done) {
    yaml_event_t event;
    if (!parser.next(event)) {
      out.document_error = parser.error();
      finish();
      return out;
    }
    EventGuard guard{event};
    const Mark mark = to_mark(event.start_mark);
    auto remember = [&](const yaml_char_t* anchor) {
      if (anchor != nullptr) anchors[text_of(anchor)] = out.events.size();
    };
    switch (event.type) {
      case YAML_STREAM_END_EVENT:
        if (!in_document) out.events.push_back({.kind = EventKind::Nothing, .mark = mark, .end = 1});
        return out;
      case YAML_DOCUMENT_START_EVENT: in_document = true; break;
      case YAML_DOCUMENT_END_EVENT: document_done = true; break;
      case YAML_SCALAR_EVENT: {
        remember(event.data.scalar.anchor);
        Event e{.kind = EventKind::Scalar, .mark = mark};
        e.value.assign(reinterpret_cast<const char*>(event.data.scalar.value),
                       event.data.scalar.length);
        e.style = to_style(event.data.scalar.style);
        e.tag = text_of(event.data.scalar.tag);
        e.end = out.events.size() + 1;
        out.events.push_back(std::move(e));
        break;
      }
      case YAML_ALIAS_EVENT: {
        const auto found = anchors.find(text_of(event.data.alias.anchor));
        if (found == anchors.end()) {
          out.document_error = "unknown anchor" + position_suffix(mark);
          finish();
          return out;
        }
        out.events.push_back({.kind = EventKind::Alias, .mark = mark, .target = found->second,
                              .end = out.events.size() + 1});
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
        remember(event.data.sequence_start.anchor);
        push_open(event.data.sequence_start.anchor);
        out.events.push_back({.kind = EventKind::SequenceStart, .mark = mark,
                              .tag = text_of(event.data.sequence_start.tag)});
        if (event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE) thin_if_deep();
        break;
      case YAML_SEQUENCE_END_EVENT:
        pop_open();
        out.events.push_back({.kind = EventKind::SequenceEnd, .mark = mark});
        break;
      case YAML_MAPPING_START_EVENT:
        remember(event.data.mapping_start.anchor);
        push_open(event.data.mapping_start.anchor);
        out.events.push_back({.kind = EventKind::MappingStart, .mark = mark,
                              .tag = text_of(event.data.mapping_start.tag)});
        if (event.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE) thin_if_deep();
        break;
      case YAML_MAPPING_END_EVENT:
        pop_open();
        out.events.push_back({.kind = EventKind::MappingEnd, .mark = mark});
        break;
      default: break;
    }
  }

  // Anything after the first document, even an empty document or a syntax error there,
  // is a further document.
  yaml_event_t event;
  if (!parser.next(event)) {
    out.more_documents = true;
    return out;
  }
  EventGuard guard{event};
  out.more_documents = event.type != YAML_STREAM_END_EVENT;
  return out;
}

}  // namespace ksn::io::deck
