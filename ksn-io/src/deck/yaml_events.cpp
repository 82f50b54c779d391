// libyaml front end: turns a text into the event list of its first document.
#include "yaml_events.hpp"

#include <yaml.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>
#include <unordered_map>
#include <unordered_set>
#include <utility>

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

/// libyaml's problem with its position, then its context with its own position; a problem
/// of its reader has only the byte offset `problem_offset` in the text.
std::string syntax_message(const yaml_parser_t& parser, std::size_t problem_offset) {
  std::string out = parser.problem != nullptr ? parser.problem : "unknown libyaml error";
  const Mark problem = to_mark(parser.problem_mark);
  if (!problem.at_text_start()) {
    out += position_suffix(problem);
  } else if (parser.problem_offset != 0) {
    out += text::format(" at position {}", problem_offset);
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

/// Characters libyaml's scanner may ask its reader for beyond the one it stands on
/// (a generous bound).
constexpr std::size_t kLookAhead = 16;

/// A place in a UTF-8 text, counted in characters and in bytes.
struct CharCursor {
  std::size_t chars = 0;
  std::size_t bytes = 0;

  void step(std::string_view text) {
    ++bytes;
    while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) ++bytes;
    ++chars;
  }
};

/// Owns one libyaml parser over a copy of a text, which it hands over in small chunks.
///
/// libyaml's scanner runs ahead of the events: a flow collection start stays a possible
/// simple key for up to 1024 characters of its line, and no event is given before that is
/// settled. On one line of nested brackets the scanner is thus about a thousand levels
/// deeper than the last event, and each of its tokens walks all those levels. So thinning
/// is started from the scanner's side as well: before each chunk is handed over, from the
/// scanner's flow depth and its queue of tokens not yet parsed (both in libyaml's public
/// parser structure).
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
  std::string error() const { return syntax_message(parser_, text_offset(parser_.problem_offset)); }

  /// Records that the event at `event` carries the anchor `name`.
  void anchor(std::string name, std::size_t event) { anchors_[std::move(name)] = event; }

  /// The event of the last anchor listed of that name.
  std::optional<std::size_t> anchored(const std::string& name) const {
    const auto found = anchors_.find(name);
    if (found == anchors_.end()) return std::nullopt;
    return found->second;
  }

  /// Whether thinning took away an anchor of that name: an alias written after it still
  /// names a node, though one the reading never follows.
  bool blanked_anchor(const std::string& name) const { return blanked_anchors_.contains(name); }

  /// Thins the flow collection that starts at character `index` when its text allows it
  /// (see flow_thinning.hpp); a collection at or before one already considered is passed.
  void thin(std::size_t index) {
    if (utf16_ || (considered_ && index <= last_considered_)) return;
    considered_ = true;
    last_considered_ = index;
    const std::size_t open = byte_of(index);
    if (open < thinned_until_) return;
    // A collection still open where an earlier scan stopped short of clean content stops
    // at that same place: scanning it again finds nothing more.
    if (open < fault_ && std::binary_search(open_at_fault_.begin(), open_at_fault_.end(), open)) {
      return;
    }
    // Anchors before the collection: those listed, those among the tokens not yet parsed,
    // and those thinning took away.
    std::unordered_set<std::string> queued;
    for (const yaml_token_t* token = parser_.tokens.head; token != parser_.tokens.tail; ++token) {
      if (token->type == YAML_ANCHOR_TOKEN) queued.insert(reinterpret_cast<const char*>(token->data.anchor.value));
    }
    const KnownAnchor known = [&](std::string_view name) {
      const std::string key(name);
      return anchors_.contains(key) || queued.contains(key) || blanked_anchors_.contains(key);
    };
    FlowScan scan = scan_clean_flow(text_, open, known, declares_handles_);
    if (!scan.clean) {
      const std::size_t from = next_node_start(text_, open, served_, scan.end);
      const FarBlank far = far_before_fault(text_, open, from, scan);
      if (far.to != far.from) {
        took(index, open, far.from, far.to, far.events);
        blank_stretch(text_, far.from, far.to);
        for (const std::size_t closer : far.closers) text_[closer] = ' ';
      }
      fault_ = scan.end;
      open_at_fault_ = std::move(scan.open_at_end);
      return;
    }
    if (served_ > scan.end) {
      thinned_until_ = scan.end + 1;
      return;
    }
    // Left whole; the collections nested in it come up in turn.
    if (reader_may_stop_near(scan.end)) return;
    thinned_until_ = scan.end + 1;
    const std::size_t from = next_node_start(text_, open, served_, scan.end);
    if (from == scan.end) return;
    took(index, open, from, scan.end, blanked_events(text_, open, from, scan.end));
    blank_flow_rest(text_, open, from, scan.end);
  }

  /// Events that thinning took away inside the collection starting at character `index`,
  /// whose start event is being listed (collections come in document order).
  std::size_t take_blanked(std::size_t index) {
    while (next_taken_ < taken_.size() && taken_[next_taken_].first < index) ++next_taken_;
    if (next_taken_ == taken_.size() || taken_[next_taken_].first != index) return 0;
    return taken_[next_taken_++].second;
  }

 private:
  /// Hands over the next kChunk bytes of the text, as an unthinned reading would, less the
  /// bytes dropped in blanked stretches: libyaml's reader decodes each chunk whole, so a fault
  /// it finds there cuts the events at the same place.
  static int read(void* data, unsigned char* buffer, std::size_t size, std::size_t* size_read) {
    auto& self = *static_cast<Parser*>(data);
    self.thin_ahead();
    const std::size_t end = std::min(self.text_.size(), self.served_ + std::min(size, kChunk));
    std::size_t n = 0;
    while (self.served_ < end) {
      while (self.next_hole_ < self.holes_.size() && self.holes_[self.next_hole_].second <= self.served_) {
        ++self.next_hole_;
      }
      const bool in_hole = self.next_hole_ < self.holes_.size() && self.holes_[self.next_hole_].first <= self.served_;
      if (!in_hole) {
        const std::size_t until =
            std::min(end, self.next_hole_ < self.holes_.size() ? self.holes_[self.next_hole_].first : end);
        std::memcpy(buffer + n, self.text_.data() + self.served_, until - self.served_);
        n += until - self.served_;
        self.served_ = until;
        continue;
      }
      // A blanked stretch keeps line breaks of several bytes whole; the bytes that continue
      // a character blanked away go.
      const auto c = static_cast<unsigned char>(self.text_[self.served_++]);
      if ((c & 0xC0) != 0x80) {
        self.kept_lead_ = c >= 0xC0;
        buffer[n++] = c;
        continue;
      }
      if (self.kept_lead_) {
        buffer[n++] = c;
        continue;
      }
      const std::size_t at = self.handed_ + n;
      if (self.drops_.empty() || self.drops_.back().first != at) {
        self.drops_.emplace_back(at, self.drops_.empty() ? 0 : self.drops_.back().second);
      }
      ++self.drops_.back().second;
    }
    self.handed_ += n;
    *size_read = n;
    return 1;
  }

  /// The text's byte offset of byte `offset` of what was handed over.
  std::size_t text_offset(std::size_t offset) const {
    const auto after = std::upper_bound(drops_.begin(), drops_.end(), std::make_pair(offset, SIZE_MAX));
    return after == drops_.begin() ? offset : offset + std::prev(after)->second;
  }

  /// Records that blanking is to take `events` away from [from, to) inside the collection
  /// starting at character `index` (byte `open`), with the anchors that stand there; a
  /// stretch that holds text of several bytes keeps bytes to drop.
  void took(std::size_t index, std::size_t open, std::size_t from, std::size_t to, std::size_t events) {
    for (std::string& name : anchors_within(text_, open, from, to)) blanked_anchors_.insert(std::move(name));
    const auto wide = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    if (std::any_of(text_.begin() + static_cast<std::ptrdiff_t>(from), text_.begin() + static_cast<std::ptrdiff_t>(to),
                    wide)) {
      holes_.emplace_back(from, to);
    }
    taken_.push_back({index, events});
  }

  /// Thins the innermost flow collection the scanner is in when libyaml has tokenised its
  /// opening bracket but not yet parsed it, and it lies past the thinning depth.
  void thin_ahead() {
    if (parser_.flow_level < 0) return;
    const auto scanner_level = static_cast<std::size_t>(parser_.flow_level);
    // The innermost collection lies at least as deep as the scanner's flow level.
    if (scanner_level < kThinDepth) return;
    const yaml_token_t* const head = parser_.tokens.head;
    const yaml_token_t* token = parser_.tokens.tail;
    // Walking back over the tokens ahead of the parser, with the flow level after each.
    std::size_t level = scanner_level;
    while (token != head) {
      --token;
      switch (token->type) {
        case YAML_FLOW_SEQUENCE_START_TOKEN:
        case YAML_FLOW_MAPPING_START_TOKEN:
          if (level == scanner_level) {
            thin(token->start_mark.index);
            return;
          }
          --level;
          break;
        case YAML_FLOW_SEQUENCE_END_TOKEN:
        case YAML_FLOW_MAPPING_END_TOKEN: ++level; break;
        default: break;
      }
    }
  }

  /// Whether libyaml's reader may refuse a character (a control character or a byte of a
  /// bad UTF-8 sequence; any byte that is not printable ASCII is taken as such) in the chunk
  /// it decodes while its scanner is still before the closing bracket at `close`. The
  /// reading stops at such a refusal with the events given so far, and the scanner's
  /// look-ahead decides which those are: blanking the collection would change them, while
  /// once past its closing bracket the scanner is where it would be without blanking.
  bool reader_may_stop_near(std::size_t close) const {
    const std::size_t until = std::min(text_.size(), ((close + kLookAhead) / kChunk + 1) * kChunk);
    for (std::size_t i = close + 1; i < until; ++i) {
      const auto c = static_cast<unsigned char>(text_[i]);
      if (!(c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7E))) return true;
    }
    return false;
  }

  /// Byte offset of a character index of the (UTF-8) text; libyaml counts characters.
  std::size_t byte_of(std::size_t index) {
    if (index < at_.chars) at_ = start_;
    while (at_.chars < index && at_.bytes < text_.size()) at_.step(text_);
    return at_.bytes;
  }

  yaml_parser_t parser_{};
  std::string text_;
  std::size_t served_ = 0;
  std::size_t thinned_until_ = 0;
  std::size_t fault_ = 0;
  std::vector<std::size_t> open_at_fault_{};
  /// Whether the text declares tag handles: found once, in the text as given (directives
  /// stand before the document, where nothing is blanked).
  bool declares_handles_ = declares_tag_handles(text_);
  bool considered_ = false;
  std::size_t last_considered_ = 0;
  /// libyaml reads a text with a UTF-16 byte order mark as UTF-16: its characters are then
  /// not those counted here.
  bool utf16_ = text_.starts_with("\xFF\xFE") || text_.starts_with("\xFE\xFF");
  /// libyaml's character 0 follows a UTF-8 byte order mark.
  CharCursor start_{0, text_.starts_with("\xEF\xBB\xBF") ? std::size_t{3} : std::size_t{0}};
  CharCursor at_ = start_;
  std::vector<std::pair<std::size_t, std::size_t>> taken_{};  // (character index, events)
  /// Blanked stretches [first, second) whose bytes that continue a character are not
  /// handed over (in text order).
  std::vector<std::pair<std::size_t, std::size_t>> holes_{};
  std::size_t next_hole_ = 0;
  bool kept_lead_ = false;  // the last character handed over in a blanked stretch has several bytes
  /// Bytes handed over, and (bytes handed over before a drop, bytes dropped up to it).
  std::size_t handed_ = 0;
  std::vector<std::pair<std::size_t, std::size_t>> drops_{};
  std::size_t next_taken_ = 0;
  std::unordered_map<std::string, std::size_t> anchors_{};
  std::unordered_set<std::string> blanked_anchors_{};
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
  bool in_document = false;
  bool document_done = false;
  std::vector<std::size_t> open;  // collections not yet closed
  const auto push_open = [&]() { open.push_back(out.events.size()); };
  // Called once the collection's start event is listed. A flow collection is known by its
  // opening bracket, which ends its start event (that starts at its anchor or tag).
  const auto opened = [&](const yaml_event_t& event, bool flow) {
    if (!flow) return;
    const std::size_t bracket = event.end_mark.index - 1;
    Event& start = out.events.back();
    if (open.size() >= kThinDepth) parser.thin(bracket);
    start.blanked = parser.take_blanked(bracket);
    out.blanked_events += start.blanked;
  };
  const auto pop_open = [&]() {
    const std::size_t closed = open.back();
    out.events[closed].end = out.events.size() + 1;
    open.pop_back();
    if (!open.empty()) out.events[open.back()].blanked += out.events[closed].blanked;
  };
  // Every node's `end`: one past the node, or the end of a list cut short inside it; and
  // each collection cut short holds all that thinning took away inside it.
  const auto finish = [&]() {
    for (std::size_t i = 0; i < out.events.size(); ++i) {
      if (out.events[i].end == 0) out.events[i].end = out.events.size();
    }
    for (std::size_t k = open.size(); k > 1; --k) out.events[open[k - 2]].blanked += out.events[open[k - 1]].blanked;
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
      if (anchor != nullptr) parser.anchor(text_of(anchor), out.events.size());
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
        const std::string name = text_of(event.data.alias.anchor);
        const std::optional<std::size_t> found = parser.anchored(name);
        if (!found && parser.blanked_anchor(name)) {
          // Its node went with nesting past the reading limit, which the reading refuses
          // before it reaches anything written after it: never followed.
          out.events.push_back({.kind = EventKind::Alias, .mark = mark, .target = out.events.size(),
                                .end = out.events.size() + 1});
          break;
        }
        if (!found) {
          out.document_error = "unknown anchor" + position_suffix(mark);
          finish();
          return out;
        }
        out.events.push_back({.kind = EventKind::Alias, .mark = mark, .target = *found,
                              .end = out.events.size() + 1});
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
        remember(event.data.sequence_start.anchor);
        push_open();
        out.events.push_back({.kind = EventKind::SequenceStart, .mark = mark,
                              .tag = text_of(event.data.sequence_start.tag)});
        opened(event, event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE);
        break;
      case YAML_SEQUENCE_END_EVENT:
        pop_open();
        out.events.push_back({.kind = EventKind::SequenceEnd, .mark = mark});
        break;
      case YAML_MAPPING_START_EVENT:
        remember(event.data.mapping_start.anchor);
        push_open();
        out.events.push_back({.kind = EventKind::MappingStart, .mark = mark,
                              .tag = text_of(event.data.mapping_start.tag)});
        opened(event, event.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE);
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
