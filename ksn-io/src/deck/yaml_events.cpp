// libyaml front end: turns a text into the event list of its first document.
#include "yaml_events.hpp"

#include <yaml.h>

#include <unordered_map>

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

/// Owns one libyaml parser over a text.
class Parser {
 public:
  explicit Parser(std::string_view text) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
  }
  ~Parser() { yaml_parser_delete(&parser_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  /// The next event, or false on a syntax error (then `error()` tells it).
  bool next(yaml_event_t& event) { return yaml_parser_parse(&parser_, &event) != 0; }
  std::string error() const { return syntax_message(parser_); }

 private:
  yaml_parser_t parser_{};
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
        open.push_back(out.events.size());
        out.events.push_back({.kind = EventKind::SequenceStart, .mark = mark,
                              .tag = text_of(event.data.sequence_start.tag)});
        break;
      case YAML_SEQUENCE_END_EVENT:
        out.events[open.back()].end = out.events.size() + 1;
        open.pop_back();
        out.events.push_back({.kind = EventKind::SequenceEnd, .mark = mark});
        break;
      case YAML_MAPPING_START_EVENT:
        remember(event.data.mapping_start.anchor);
        open.push_back(out.events.size());
        out.events.push_back({.kind = EventKind::MappingStart, .mark = mark,
                              .tag = text_of(event.data.mapping_start.tag)});
        break;
      case YAML_MAPPING_END_EVENT:
        out.events[open.back()].end = out.events.size() + 1;
        open.pop_back();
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
