// Recognition of clean flow content and of the faults libyaml certainly reports, and blanking
// of what libyaml need not read. Only what is known to read without fault is taken as clean,
// and only what libyaml is known to refuse as a fault; anything else is left to libyaml.
#include "flow_thinning.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "flow_lexer.hpp"

namespace ksn::io::deck {
namespace {

/// How far a key's colon may stand from its start (its anchor or tag first), in characters:
/// past that, or on a later line, libyaml no longer takes it as a key and refuses the colon.
constexpr std::size_t kKeyReach = 1024;

/// Whether a key starting at `start` is still one for libyaml at its colon at `colon`.
bool stays_key(std::string_view text, std::size_t start, std::size_t colon) {
  const std::string_view key = text.substr(start, colon - start);
  const auto characters =
      static_cast<std::size_t>(std::count_if(key.begin(), key.end(), [](char c) { return !is_continuation_byte(c); }));
  return characters <= kKeyReach && !breaks_line(text, start, colon);
}

/// Characters libyaml's scanner may read ahead of the events: the 1024 over which a simple key
/// stays possible, with room for the reader's chunks and the scanner's look-ahead.
constexpr std::size_t kFaultWindow = 1024 + 256;

/// Where a collection stands between its pieces.
enum class State {
  Start,       // just opened: an item (or key), or the closing bracket
  Next,        // after a comma: an item (or key)
  AfterWord,   // a sequence item that may still become a key: comma, colon or closer
  AfterKey,    // a mapping key: its colon only
  AfterColon,  // a value
  AfterItem,   // a complete item or entry: comma or closer
  ExplicitKey,       // after `?`: the key
  AfterExplicitKey,  // an explicit key: its colon, a comma or closer (the value left out)
  AfterCollection,   // a sequence item that is a collection: comma, closer, or colon (a key)
  AfterCollectionKey,  // a mapping key that is a collection: colon, comma or closer
};

struct Frame {
  bool mapping;
  State state;
  std::size_t open;
  std::size_t item = 0;  // where the last collection begun in it starts, with its anchor and tag
};

/// Whether libyaml's parser refuses a piece (of a node without anchor or tag) where a flow
/// collection stands so: a comma, a colon (an empty key) or the wrong closing bracket where a
/// node is wanted; a colon, `?` or the wrong closing bracket where a value is; anything but a
/// comma or the closing bracket after a value, and but those or a colon after a key; a second
/// `?`; a block entry or a document marker anywhere.
bool parser_refuses(bool mapping, State state, Piece piece, char c) {
  if (piece == Piece::BlockEntry || piece == Piece::DocumentMarker) return true;
  const char closer = mapping ? '}' : ']';
  const bool own_close = piece == Piece::Close && c == closer;
  const bool other_close = piece == Piece::Close && c != closer;
  switch (state) {
    case State::Start:
    case State::Next: return piece == Piece::Comma || piece == Piece::Colon || other_close;
    case State::AfterColon: return piece == Piece::Colon || piece == Piece::Key || other_close;
    case State::AfterWord:
    case State::AfterKey:
    case State::AfterCollection:
    case State::AfterCollectionKey: return !(piece == Piece::Comma || own_close || piece == Piece::Colon);
    case State::AfterItem: return !(piece == Piece::Comma || own_close);  // after a value
    case State::ExplicitKey:
      // A second `?`, or in a sequence nothing before a comma, closer or colon.
      return piece == Piece::Key || (!mapping && (piece == Piece::Comma || piece == Piece::Close || piece == Piece::Colon));
    case State::AfterExplicitKey: return !(piece == Piece::Comma || own_close || piece == Piece::Colon);
  }
  return false;
}

/// The tokens libyaml's scanner may read past a token its parser refuses at `at`, before the
/// parser gets there: at most the look-ahead of a simple key, on the characters its reader
/// decodes with them.
struct LookAhead {
  std::vector<std::size_t> closers;  // the closing brackets among them, the refused one aside
  bool colon = false;                // whether a colon is among them (which may settle a key)
};

/// The look-ahead past `at`; nothing when the scanner may meet there a fault or content it may
/// read otherwise.
std::optional<LookAhead> look_ahead(std::string_view text, std::size_t at) {
  const std::size_t end = std::min(text.size(), at + kFaultWindow);
  for (std::size_t i = at; i < end;) {
    if (reader_refuses(text, i)) return std::nullopt;
    i += decode(text, i)->length;
  }
  FlowLexer lexer(text, at, nullptr);
  LookAhead ahead;
  for (;;) {
    lexer.skip_space();
    if (lexer.at() >= end) return ahead;
    const std::optional<Lexeme> piece = lexer.lex();
    if (!piece) return std::nullopt;
    if (piece->piece == Piece::Close && piece->start != at) ahead.closers.push_back(piece->start);
    ahead.colon = ahead.colon || piece->piece == Piece::Colon;
  }
}

/// The closing brackets within the look-ahead past `at`, those in scalars and comments too.
std::size_t brackets_closing_within(std::string_view text, std::size_t at) {
  const std::string_view ahead = text.substr(at, kFaultWindow);
  return static_cast<std::size_t>(std::count_if(ahead.begin(), ahead.end(), is_closer));
}

/// Follows the pieces of clean flow content, in order, to tell where libyaml gives empty
/// scalars: for a value left out after a colon or an explicit key, a mapping key without a
/// colon, an anchor or tag without its node, an explicit key left out. Each ends at the comma
/// or closing bracket that follows.
class EmptyNodes {
 public:
  /// How many empty scalars end at piece `p` (whose first character is `c`).
  std::size_t at(Piece p, char c) {
    std::size_t empty = 0;
    switch (p) {
      case Piece::Open: frames_.push_back({c == '{', c == '{', false, false}); break;
      case Piece::Comma:
      case Piece::Close: {
        const Frame& top = frames_.back();
        if (last_ == Piece::Key || (last_ && is_property(*last_) && top.key_slot && (top.explicit_key || top.mapping))) {
          empty = 2;  // a key left out (with its anchor or tag) and its value
        } else if (last_ == Piece::Colon || (last_ && is_property(*last_)) || top.key_given) {
          empty = 1;
        }
        if (p == Piece::Close) {
          frames_.pop_back();
          given_key();  // a collection that ends as a key
        } else {
          frames_.back() = {top.mapping, top.mapping, false, false};
        }
        break;
      }
      case Piece::Key:
        frames_.back().key_slot = true;
        frames_.back().explicit_key = true;
        break;
      case Piece::Colon:
        // A key left out: after `?`, or with its anchor or tag.
        if (last_ == Piece::Key || (last_ && is_property(*last_))) empty = 1;
        frames_.back().key_slot = false;
        frames_.back().key_given = false;
        break;
      case Piece::Scalar:
      case Piece::Alias: given_key(); break;
      default: break;
    }
    last_ = p;
    return empty;
  }

 private:
  struct Frame {
    bool mapping;
    bool key_slot;      // a key comes next: between entries of a mapping, or after `?`
    bool key_given;     // a key without its colon yet
    bool explicit_key;  // the entry began with `?`
  };

  void given_key() {
    if (frames_.empty()) return;
    Frame& top = frames_.back();
    if (top.key_slot && (top.mapping || top.explicit_key)) top.key_given = true;
  }

  std::vector<Frame> frames_;
  std::optional<Piece> last_;
};

}  // namespace

FlowScan scan_clean_flow(std::string_view text, std::size_t open, const KnownAnchor& known,
                         std::optional<bool> declares_handles) {
  if (open >= text.size() || !is_opener(text[open])) return {false, open, {}};
  std::vector<Frame> stack{{text[open] == '{', State::Start, open}};
  const auto fail = [&stack](std::size_t at, StopKind stop = StopKind::MayRead, std::size_t fault_at = 0) {
    FlowScan out{false, at, {}, stop, fault_at};
    out.open_at_end.reserve(stack.size());
    for (const Frame& f : stack) out.open_at_end.push_back(f.open);
    return out;
  };
  FlowLexer lexer(text, open + 1, &known, declares_handles);
  // The anchor and tag given to the node to come, and where that node began.
  bool anchored = false;
  bool tagged = false;
  std::size_t node_start = open;
  // libyaml carries a plain scalar on over blanks and line breaks: what follows one may
  // still be part of it.
  bool after_plain = false;
  for (;;) {
    Frame& top = stack.back();
    lexer.skip_space();
    const std::size_t at = lexer.at();
    const std::optional<Lexeme> piece = lexer.lex();
    if (!piece) {
      const LexFault& fault = lexer.fault();
      switch (fault.kind) {
        case LexFault::Kind::Reader: return fail(at, StopKind::Scanner, fault.at);
        case LexFault::Kind::Token:
          return after_plain ? fail(at) : fail(at, StopKind::Scanner, fault.at);
        case LexFault::Kind::Alias:
        case LexFault::Kind::Handle: return fail(at, StopKind::Parser, fault.at);
        case LexFault::Kind::Unclean:
          return at == text.size() ? fail(at, StopKind::Parser, at) : fail(at);
      }
    }
    after_plain = piece->piece == Piece::Scalar && text[piece->start] != '\'' && text[piece->start] != '"';
    const bool wants_node = top.state == State::Start || top.state == State::Next ||
                            top.state == State::AfterColon || top.state == State::ExplicitKey;
    const bool has_properties = anchored || tagged;
    if (!has_properties && parser_refuses(top.mapping, top.state, piece->piece, text[at])) {
      return fail(at, StopKind::Parser, at);
    }
    switch (piece->piece) {
      case Piece::Anchor:
      case Piece::Tag: {
        bool& given = piece->piece == Piece::Anchor ? anchored : tagged;
        // A second anchor or tag leaves the first to an empty node, which libyaml's parser
        // then wants followed by a comma or a closing bracket.
        if (given) return fail(at, StopKind::Parser, at);
        if (!wants_node) return fail(at);
        if (!has_properties) node_start = at;
        given = true;
        break;
      }
      case Piece::Open:
        if (!wants_node) return fail(at);
        if (!has_properties) node_start = at;
        top.item = node_start;
        top.state = top.state == State::ExplicitKey ? State::AfterExplicitKey
                    : top.state == State::AfterColon ? State::AfterItem
                    : top.mapping                    ? State::AfterCollectionKey
                                                     : State::AfterCollection;
        stack.push_back({text[at] == '{', State::Start, at});
        anchored = tagged = false;
        break;
      case Piece::Close:
      case Piece::Comma: {
        const bool closes = piece->piece == Piece::Close;
        if (closes && (text[at] == '}') != top.mapping) return fail(at, StopKind::Parser, at);
        // What ends here: an item or entry; a value left out, or a mapping key without one; an
        // anchor or tag without its node, as an item; nothing, closing what holds nothing more.
        bool ends = false;
        switch (top.state) {
          case State::AfterItem:
          case State::AfterWord:
          case State::AfterKey:
          case State::AfterCollection:
          case State::AfterCollectionKey: ends = !has_properties; break;
          case State::AfterColon: ends = true; break;
          case State::Start:
          case State::Next: ends = has_properties || closes; break;
          case State::ExplicitKey: ends = top.mapping || has_properties; break;  // key and value left out
          case State::AfterExplicitKey: ends = !has_properties; break;
        }
        if (!ends) return fail(at);
        anchored = tagged = false;
        if (!closes) {
          top.state = State::Next;
          break;
        }
        stack.pop_back();
        if (stack.empty()) return {true, at, {}};
        break;
      }
      case Piece::Colon: {
        if (top.state == State::AfterExplicitKey) {
          top.state = State::AfterColon;
          break;
        }
        const bool empty_explicit_key = top.state == State::ExplicitKey && top.mapping;
        if (empty_explicit_key ||
            (has_properties && (top.state == State::Start || top.state == State::Next || top.state == State::ExplicitKey))) {
          // An empty key with its anchor or tag, which (but after `?`) must stay a key as any other.
          if (top.state != State::ExplicitKey && !stays_key(text, node_start, at)) return fail(at, StopKind::Parser, at);
          anchored = tagged = false;
          top.state = State::AfterColon;
          break;
        }
        const bool collection_key = top.state == State::AfterCollection || top.state == State::AfterCollectionKey;
        // A colon after an anchor or tag where a value stands leaves the value empty, and
        // libyaml's parser then wants a comma or closing bracket.
        if (has_properties && top.state == State::AfterColon) return fail(at, StopKind::Parser, at);
        if (top.state != State::AfterWord && top.state != State::AfterKey && !collection_key) return fail(at);
        const std::size_t key_start = collection_key ? top.item : node_start;
        if (!stays_key(text, key_start, at)) return fail(at, StopKind::Parser, at);
        top.state = State::AfterColon;
        break;
      }
      case Piece::Scalar:
        if (!wants_node) return fail(at);
        if (!has_properties) node_start = at;
        anchored = tagged = false;
        if (top.state == State::AfterColon) {
          top.state = State::AfterItem;
        } else if (top.state == State::ExplicitKey) {
          top.state = State::AfterExplicitKey;
        } else {
          top.state = top.mapping ? State::AfterKey : State::AfterWord;
        }
        break;
      case Piece::Key:
        // An anchor or tag leaves its node empty before `?`, which libyaml's parser refuses.
        if (has_properties) return fail(at, StopKind::Parser, at);
        if (top.state != State::Start && top.state != State::Next) return fail(at);
        top.state = State::ExplicitKey;
        break;
      case Piece::BlockEntry:
      case Piece::DocumentMarker: return fail(at, StopKind::Parser, at);
      case Piece::Alias:
        // An alias has no anchor or tag of its own: libyaml's parser leaves those to an empty
        // node and refuses the alias after it.
        if (has_properties) return fail(at, StopKind::Parser, at);
        if (!wants_node) return fail(at);
        node_start = at;
        top.state = top.state == State::AfterColon    ? State::AfterItem
                    : top.state == State::ExplicitKey ? State::AfterExplicitKey
                    : top.mapping                     ? State::AfterKey
                                                      : State::AfterWord;
        break;
    }
  }
}

void blank_flow_rest(std::string& text, std::size_t open, std::size_t from, std::size_t close) {
  // The closers that take the depth below every level reached since `from` are those of
  // the collections open there; everything else goes but line breaks.
  const auto blank = [&text](std::size_t begin, std::size_t end) { blank_stretch(text, begin, end); };
  std::size_t depth = 0;
  std::size_t lowest = 0;
  std::size_t cursor = from;
  bool past_from = false;
  for_each_piece(text, open, close, [&](const Lexeme& p) {
    if (!past_from && p.start >= from) {
      past_from = true;
      lowest = depth;
    }
    if (p.piece == Piece::Open) ++depth;
    if (p.piece != Piece::Close) return;
    --depth;
    if (past_from && depth < lowest) {
      lowest = depth;
      blank(cursor, p.start);
      cursor = p.end;
    }
  });
  blank(cursor, close + 1);
}

void blank_stretch(std::string& text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (const std::size_t line_break = break_length(text, i); line_break != 0) {
      i += line_break - 1;
    } else if (!is_continuation_byte(text[i])) {
      text[i] = ' ';
    }
  }
}

FarBlank far_before_fault(std::string_view text, std::size_t open, std::size_t from, const FlowScan& scan) {
  const FarBlank none{from, from, 0, {}};
  if (scan.clean || scan.stop == StopKind::MayRead) return none;
  const std::vector<std::size_t>& open_at_fault = scan.open_at_end;
  const auto is_open_at_fault = [&](std::size_t at) {
    return std::binary_search(open_at_fault.begin(), open_at_fault.end(), at);
  };
  // Where the parser stops, the innermost collection stays. The closing brackets the scanner
  // may meet past the fault go too, so that it scans there in flow context as before; where a
  // colon among them may settle a key (as it settles one only at its own level), they stay
  // and so does one more open collection for each instead.
  std::size_t kept_levels = 1;
  std::vector<std::size_t> closers;
  // Whether what goes must end a look-ahead before the fault, as where the scanner stops.
  bool window = scan.stop == StopKind::Scanner;
  if (scan.stop == StopKind::Parser) {
    if (std::optional<LookAhead> ahead = look_ahead(text, scan.fault_at)) {
      kept_levels = ahead->colon ? ahead->closers.size() + 2 : 1;
      if (!ahead->colon) closers = std::move(ahead->closers);
    } else {
      // The scanner may meet a fault past the refused token and stop there first, or read
      // what no piece here stands for: as where it stops, what goes ends a look-ahead before
      // the refusal, so that every event of it was given and all near the refusal reads as
      // before, and more collections stay open than brackets may close in the look-ahead
      // past it, so that the scanner stays in flow context within those kept. A key its colon
      // settles there starts within its reach, past what goes.
      window = true;
      kept_levels = brackets_closing_within(text, scan.fault_at) + 1;
    }
    if (kept_levels > open_at_fault.size()) return none;
  }
  const std::size_t last_kept = open_at_fault.size() - kept_levels;
  // The collection kept: the deepest that stands `kept_levels` or more from the innermost,
  // and where the scanner may stop, that starts more than its look-ahead before the fault.
  std::size_t keep = from;
  std::size_t node_start = open;
  bool after_property = false;
  for_each_piece(text, open, scan.end, [&](const Lexeme& p) {
    if (!after_property) node_start = p.start;
    after_property = is_node_prefix(p.piece);
    if (p.piece != Piece::Open || node_start < from || !is_open_at_fault(p.start)) return;
    const bool far = (!window || p.start + kFaultWindow <= scan.fault_at) && p.start <= open_at_fault[last_kept];
    if (far) keep = node_start;
  });
  if (keep == from) return none;
  // The events of what goes: each start and each end that stands in it, of collections and
  // of the one-pair mappings that a key opens in a sequence (which end with their value).
  // What is still open at the collection kept is still open at the fault.
  struct Open {
    enum class Kind { Sequence, Mapping, Pair } kind;
    bool pair_value;  // a collection that is the value of a one-pair mapping
  };
  std::vector<Open> frames;
  std::size_t events = 0;
  std::optional<Piece> last;
  bool awaits_pair_value = false;
  const auto close_pair = [&](bool taken) {
    frames.pop_back();
    if (taken) ++events;
  };
  EmptyNodes empties;
  for_each_piece(text, open, keep, [&](const Lexeme& p) {
    const bool taken = p.start >= from && p.start < keep;
    if (const std::size_t empty = empties.at(p.piece, text[p.start]); taken) events += empty;
    if (p.piece == Piece::Comma || p.piece == Piece::Close) {
      // A one-pair mapping whose value (or colon) was left out ends here.
      awaits_pair_value = false;
      while (frames.back().kind == Open::Kind::Pair) close_pair(taken);
    }
    switch (p.piece) {
      case Piece::Open:
        frames.push_back({text[p.start] == '{' ? Open::Kind::Mapping : Open::Kind::Sequence, awaits_pair_value});
        awaits_pair_value = false;
        if (taken) ++events;
        break;
      case Piece::Close: {
        const bool pair_value = frames.back().pair_value;
        frames.pop_back();
        if (taken) ++events;
        if (pair_value) close_pair(taken);
        break;
      }
      case Piece::Scalar:
      case Piece::Alias:
        if (taken) ++events;
        if (awaits_pair_value) {
          awaits_pair_value = false;
          close_pair(taken);
        }
        break;
      case Piece::Colon:
        if (frames.back().kind == Open::Kind::Pair) {
          awaits_pair_value = true;  // the colon of an explicit key
        } else if ((last == Piece::Scalar || last == Piece::Alias || last == Piece::Close || is_property(*last)) &&
                   frames.back().kind == Open::Kind::Sequence) {
          frames.push_back({Open::Kind::Pair, false});
          if (taken) ++events;
          awaits_pair_value = true;
        }
        break;
      case Piece::Key:
        if (frames.back().kind == Open::Kind::Sequence) {
          frames.push_back({Open::Kind::Pair, false});
          if (taken) ++events;
        }
        break;
      default: break;
    }
    last = p.piece;
  });
  return {from, keep, events, std::move(closers)};
}

std::vector<std::string> anchors_within(std::string_view text, std::size_t open, std::size_t from, std::size_t to) {
  std::vector<std::string> names;
  for_each_piece(text, open, to, [&](const Lexeme& p) {
    if (p.piece == Piece::Anchor && p.start >= from && p.start < to) {
      names.emplace_back(anchor_name_at(text, p.start + 1));
    }
  });
  return names;
}

std::size_t next_node_start(std::string_view text, std::size_t open, std::size_t from, std::size_t close) {
  std::size_t found = close;
  bool after_property = false;
  for_each_piece(text, open, close, [&](const Lexeme& p) {
    if (found == close && p.start >= from && p.start < close && starts_node(p.piece) && !after_property) {
      found = p.start;
    }
    after_property = is_node_prefix(p.piece);
  });
  return found;
}

std::size_t blanked_events(std::string_view text, std::size_t open, std::size_t from, std::size_t close) {
  struct Open {
    bool mapping;
    bool explicit_entry;  // an entry begun with `?`
    bool key_kept;        // and that mark stands before `from`
    bool colon_kept;      // and so does its colon
    std::size_t start;    // its opening bracket
    bool after_colon = false;  // the entry has its colon
    bool key_cut = false;      // its key is a collection that the blanking cuts into
  };
  std::vector<Open> frames;  // the collections open at the place
  std::size_t events = 0;
  // The piece before the current one, and whether it lies at or after `from`.
  std::optional<Piece> last;
  bool last_taken = false;
  // Empty values the blanked text yields in place of values taken away.
  std::size_t left_empty = 0;
  EmptyNodes empties;
  for_each_piece(text, open, close, [&](const Lexeme& p) {
    const bool taken = p.start >= from;
    if (taken && !last_taken && last == Piece::Colon) ++left_empty;
    if (const std::size_t empty = empties.at(p.piece, text[p.start]); taken) events += empty;
    switch (p.piece) {
      case Piece::Open:
        frames.push_back({text[p.start] == '{', false, false, false, p.start});
        if (taken) events += 2;  // its start and its end
        break;
      case Piece::Close:
      case Piece::Comma: {
        // A key kept (an explicit one, or a collection cut into) whose colon goes leaves its
        // value out where the entry now ends.
        const Open& entry = frames.back();
        if (taken && ((entry.explicit_entry && entry.key_kept && !entry.colon_kept) || entry.key_cut)) ++left_empty;
        if (p.piece == Piece::Comma) {
          frames.back() = {entry.mapping, false, false, false, entry.start};
          break;
        }
        const std::size_t start = entry.start;
        frames.pop_back();
        if (!frames.empty()) {
          Open& parent = frames.back();
          if (taken && start < from && parent.mapping && !parent.explicit_entry && !parent.after_colon) {
            parent.key_cut = true;
          }
        }
        break;
      }
      case Piece::Key:
        frames.back().explicit_entry = true;
        frames.back().key_kept = !taken;
        // In a sequence it opens a one-pair mapping of its own.
        if (taken && !frames.back().mapping) events += 2;
        break;
      case Piece::Scalar:
      case Piece::Alias:
        if (taken) ++events;
        break;
      case Piece::Colon: {
        Open& entry = frames.back();
        entry.colon_kept = !taken;
        entry.after_colon = true;
        // A key in a sequence opens a one-pair mapping of its own, which starts before the key
        // (a collection the blanking cuts into loses it with the colon).
        const bool key = last == Piece::Scalar || last == Piece::Alias || last == Piece::Close || is_property(*last);
        if (!entry.explicit_entry && taken && key && !entry.mapping) events += 2;
        break;
      }
      default: break;
    }
    last = p.piece;
    last_taken = taken;
  });
  return events - left_empty;
}

}  // namespace ksn::io::deck
