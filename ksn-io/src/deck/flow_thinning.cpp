// Recognition of plain flow content and blanking of its unread remainder. The accepted
// language is deliberately narrow (a subset of what libyaml reads without fault), so that a
// text accepted here is one libyaml would have read to its end without an error.
#include "flow_thinning.hpp"

#include <algorithm>
#include <vector>

namespace ksn::io::deck {
namespace {

constexpr std::size_t kLongestWord = 64;

/// Characters past a refused bracket that libyaml may still read before it reports the
/// refusal: the 1024 over which a simple key stays possible, with room for the reader's
/// chunks and the scanner's look-ahead.
constexpr std::size_t kFaultWindow = 1024 + 256;

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool is_blank(char c) { return c == ' ' || c == '\n'; }
bool is_opener(char c) { return c == '[' || c == '{'; }
bool is_closer(char c) { return c == ']' || c == '}'; }
bool starts_word(std::string_view text, std::size_t i) {
  return is_word_char(text[i]) && (i == 0 || !is_word_char(text[i - 1]));
}

/// Where a collection stands between its tokens.
enum class State {
  Start,       // just opened: an item (or key), or the closing bracket
  Next,        // after a comma: an item (or key)
  AfterWord,   // a sequence item that may still become a key: comma, colon or closer
  AfterKey,    // a mapping key: its colon only
  AfterColon,  // a value
  AfterItem,   // a complete item or entry: comma or closer
};

struct Frame {
  bool mapping;
  State state;
  std::size_t open;
};

}  // namespace

FlowScan scan_plain_flow(std::string_view text, std::size_t open) {
  if (open >= text.size() || !is_opener(text[open])) return {false, open, {}};
  std::vector<Frame> stack{{text[open] == '{', State::Start, open}};
  const auto fail = [&stack](std::size_t at) {
    FlowScan out{false, at, {}};
    out.open_at_end.reserve(stack.size());
    for (const Frame& f : stack) out.open_at_end.push_back(f.open);
    return out;
  };
  std::size_t i = open + 1;
  while (i < text.size()) {
    const char c = text[i];
    Frame& top = stack.back();
    if (is_blank(c)) {
      // A word is a key only when its colon follows at once.
      if (top.state == State::AfterWord) top.state = State::AfterItem;
      if (top.state == State::AfterKey) return fail(i);
      ++i;
      continue;
    }
    const bool wants_node = top.state == State::Start || top.state == State::Next ||
                            top.state == State::AfterColon;
    if (is_opener(c)) {
      if (!wants_node || (top.mapping && top.state != State::AfterColon)) return fail(i);
      top.state = State::AfterItem;
      stack.push_back({c == '{', State::Start, i});
      ++i;
    } else if (is_closer(c)) {
      if ((c == '}') != top.mapping) return fail(i);
      if (top.state != State::Start && top.state != State::AfterItem && top.state != State::AfterWord) {
        return fail(i);
      }
      stack.pop_back();
      if (stack.empty()) return {true, i, {}};
      ++i;
    } else if (c == ',') {
      if (top.state != State::AfterItem && top.state != State::AfterWord) return fail(i);
      top.state = State::Next;
      ++i;
    } else if (c == ':') {
      if (top.state != State::AfterWord && top.state != State::AfterKey) return fail(i);
      if (i + 1 >= text.size() || text[i + 1] != ' ') return fail(i);
      top.state = State::AfterColon;
      i += 2;
    } else if (is_word_char(c)) {
      if (!wants_node) return fail(i);
      const std::size_t start = i;
      while (i < text.size() && is_word_char(text[i])) ++i;
      if (i - start > kLongestWord) return fail(start);
      if (top.state == State::AfterColon) {
        top.state = State::AfterItem;
      } else {
        top.state = top.mapping ? State::AfterKey : State::AfterWord;
      }
    } else {
      return fail(i);
    }
  }
  return fail(text.size());
}

void blank_flow_rest(std::string& text, std::size_t open, std::size_t from, std::size_t close) {
  // Depth at `from`; plain flow content holds brackets only as structure.
  std::size_t depth = 0;
  for (std::size_t i = open; i < from; ++i) {
    if (is_opener(text[i])) ++depth;
    if (is_closer(text[i])) --depth;
  }
  // The closers that take the depth below every level reached since `from` are those of
  // the collections open there; everything else goes.
  std::size_t lowest = depth;
  for (std::size_t i = from; i <= close; ++i) {
    const char c = text[i];
    if (is_opener(c)) {
      ++depth;
    } else if (is_closer(c)) {
      --depth;
      if (depth < lowest) {
        lowest = depth;
        continue;
      }
    }
    if (c != '\n') text[i] = ' ';
  }
}

std::size_t blank_run_before_fault(std::string& text, std::size_t from, const FlowScan& scan) {
  const std::size_t fault = scan.end;
  if (scan.plain || fault >= text.size() || !is_opener(text[fault]) || scan.open_at_end.empty()) return 0;
  // In a sequence the scan refuses an opening bracket only after an item; libyaml then
  // wants a comma or the closing bracket and refuses at that bracket.
  const std::size_t innermost = scan.open_at_end.back();
  if (text[innermost] != '[' || from >= innermost) return 0;
  for (std::size_t i = from; i < innermost; ++i) {
    if (text[i] != '[' && !is_blank(text[i])) return 0;
  }
  const std::size_t window_end = std::min(text.size(), fault + kFaultWindow);
  for (std::size_t i = fault; i < window_end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (is_closer(text[i]) || !(c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7E))) return 0;
  }
  std::size_t blanked = 0;
  for (std::size_t i = from; i < innermost; ++i) {
    if (text[i] != '[') continue;
    text[i] = ' ';
    ++blanked;
  }
  return blanked;
}

std::size_t next_node_start(std::string_view text, std::size_t from, std::size_t close) {
  // In plain flow content every opening bracket and every word start begins a node or a key.
  for (std::size_t i = from; i < close; ++i) {
    if (is_opener(text[i]) || starts_word(text, i)) return i;
  }
  return close;
}

std::size_t blanked_events(std::string_view text, std::size_t open, std::size_t from, std::size_t close) {
  std::vector<bool> mapping;  // the kind of each collection open at the place
  std::size_t events = 0;
  for (std::size_t i = open; i <= close; ++i) {
    const char c = text[i];
    if (is_opener(c)) {
      mapping.push_back(c == '{');
      if (i >= from) events += 2;  // its start and its end
    } else if (is_closer(c)) {
      mapping.pop_back();
    } else if (i >= from && starts_word(text, i)) {
      std::size_t end = i;
      while (is_word_char(text[end])) ++end;
      // A key in a sequence opens a one-pair mapping of its own.
      events += (!mapping.back() && text[end] == ':') ? 3 : 1;
      i = end - 1;
    }
  }
  std::size_t before = from;
  while (before > open && is_blank(text[before - 1])) --before;
  if (text[before - 1] == ':') --events;
  return events;
}

}  // namespace ksn::io::deck
