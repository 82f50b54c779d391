// Recognition of clean flow content and blanking of its unread remainder. The accepted
// language is deliberately narrow (a subset of what libyaml reads without fault), so that a
// text accepted here is one libyaml would have read to its end without an error.
#include "flow_thinning.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

namespace ksn::io::deck {
namespace {

/// How far a key's colon may stand from its start (its anchor or tag first), in characters:
/// past that, or on a later line, libyaml no longer takes it as a key and refuses the colon.
constexpr std::size_t kKeyReach = 1024;

/// Characters past a refused bracket that libyaml may still read before it reports the
/// refusal: the 1024 over which a simple key stays possible, with room for the reader's
/// chunks and the scanner's look-ahead.
constexpr std::size_t kFaultWindow = 1024 + 256;

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_break(char c) { return c == '\n' || c == '\r'; }

/// The length of the line break at `i` (a carriage return and line feed make one; libyaml
/// also breaks lines at U+0085, U+2028 and U+2029); 0 when none stands there.
std::size_t break_length(std::string_view text, std::size_t i) {
  const std::string_view rest = text.substr(std::min(i, text.size()));
  if (rest.starts_with("\r\n") || rest.starts_with("\xC2\x85")) return 2;
  if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
  return !rest.empty() && is_break(rest[0]) ? 1 : 0;
}

/// Whether a blank or a line break stands at `i`.
bool blank_at(std::string_view text, std::size_t i) {
  return i < text.size() && (text[i] == ' ' || text[i] == '\t' || break_length(text, i) != 0);
}

/// Whether `i` starts a line.
bool line_start(std::string_view text, std::size_t i) {
  if (i == 0 || is_break(text[i - 1])) return true;
  const std::string_view before = text.substr(0, i);
  return before.ends_with("\xC2\x85") || before.ends_with("\xE2\x80\xA8") || before.ends_with("\xE2\x80\xA9");
}

/// Whether the text holds a line break within [from, to).
bool breaks_line(std::string_view text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (break_length(text, i) != 0) return true;
  }
  return false;
}

bool is_byte_order_mark(std::string_view text, std::size_t i) { return text.substr(i).starts_with("\xEF\xBB\xBF"); }
bool is_opener(char c) { return c == '[' || c == '{'; }
bool is_closer(char c) { return c == ']' || c == '}'; }
/// A character decoded from UTF-8, with its length in bytes.
struct Decoded {
  char32_t code;
  std::size_t length;
};

/// The character at `i`; nothing when its bytes are not well-formed UTF-8 (a bad or missing
/// continuation byte, an overlong form, a surrogate, a code point past Unicode's range).
std::optional<Decoded> decode(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return Decoded{lead, 1};
  const std::size_t length = lead >= 0xF5 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || i + length > text.size()) return std::nullopt;
  char32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (c & 0x3F);
  }
  static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kShortest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return std::nullopt;
  return Decoded{code, length};
}

/// Whether libyaml's reader refuses the character at `i`, wherever it stands: the reading
/// stops there with the reader's fault.
bool reader_refuses(std::string_view text, std::size_t i) {
  const std::optional<Decoded> d = decode(text, i);
  if (!d) return true;
  const char32_t c = d->code;
  return !(c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E) || c == 0x85 ||
           (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF));
}

/// The length of the character at `i` when it is one libyaml reads inside a scalar or a
/// comment and never takes as a line break: a tab, printable ASCII, or a printable character
/// of several bytes; else 0.
std::size_t text_char_length(std::string_view text, std::size_t i) {
  const std::optional<Decoded> d = decode(text, i);
  if (!d) return 0;
  const char32_t c = d->code;
  const bool taken = c == '\t' || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xD7FF && c != 0x2028 && c != 0x2029) ||
                     (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
  return taken ? d->length : 0;
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool is_quote(char c) { return c == '\'' || c == '"'; }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
/// libyaml's anchor and alias name characters.
bool is_name_char(char c) { return is_alnum(c) || c == '_' || c == '-'; }
bool is_tag_char(char c) { return is_name_char(c) || c == '.'; }

/// The tokens of flow content; a block entry (`- `) and a document marker are tokens libyaml
/// reads there only to refuse them.
enum class Piece { Open, Close, Comma, Colon, Scalar, Alias, Anchor, Tag, BlockEntry, DocumentMarker };

struct Lexeme {
  Piece piece;
  std::size_t start;
  std::size_t end;  // one past its last character
};

/// Where the lexer stopped short of clean flow content, and whether libyaml certainly
/// reports a fault there.
struct LexFault {
  enum class Kind {
    Unclean,  // content left to libyaml, which may well read it
    Reader,   // a character libyaml's reader refuses, wherever it stands
    Token,    // no token starts this way, a bad escape, the end inside a quoted scalar: a fault
              // where libyaml starts a token
    Alias,    // an alias of an anchor not written before it
    Handle,   // a tag handle no directive declares
  };
  Kind kind = Kind::Unclean;
  std::size_t at = 0;
};

/// Reads clean flow content piece by piece.
class FlowLexer {
 public:
  /// `known` null: every alias is taken (the text was scanned already).
  FlowLexer(std::string_view text, std::size_t at, const KnownAnchor* known) : text_(text), at_(at), known_(known) {}

  std::size_t at() const { return at_; }
  /// Why the last `lex` gave nothing.
  const LexFault& fault() const { return fault_; }

  /// Whether the last `skip_space` passed a line break.
  bool broke_line() const { return broke_line_; }

  /// Passes blanks, line breaks, comments and a byte order mark that starts a line (as
  /// libyaml's scanner does between tokens); returns whether it passed any.
  bool skip_space() {
    const std::size_t start = at_;
    broke_line_ = false;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      const std::size_t line_break = break_length(text_, at_);
      if (c == ' ' || c == '\t') {
        ++at_;
      } else if (line_break != 0) {
        broke_line_ = true;
        at_ += line_break;
      } else if (is_byte_order_mark(text_, at_) && line_start(text_, at_)) {
        at_ += 3;
      } else if (c == '#') {
        // A comment runs to its line break; a character it may not hold stops here, where
        // no piece can begin either.
        ++at_;
        while (at_ < text_.size() && break_length(text_, at_) == 0) {
          const std::size_t length = text_char_length(text_, at_);
          if (length == 0) break;
          at_ += length;
        }
        if (at_ < text_.size() && break_length(text_, at_) == 0) break;
      } else {
        break;
      }
    }
    return at_ != start;
  }

  /// The piece at the current place (after `skip_space`), or nothing when what stands there
  /// is not clean flow content.
  std::optional<Lexeme> lex() {
    fault_ = {LexFault::Kind::Unclean, at_};
    if (at_ >= text_.size()) return std::nullopt;
    const std::size_t start = at_;
    const char c = text_[at_];
    if (reader_refuses(text_, at_)) {
      fault_.kind = LexFault::Kind::Reader;
      return std::nullopt;
    }
    // No token starts so in flow content; at a line start `%` begins a directive, which
    // libyaml's scanner or parser refuses there just as surely.
    if (c == '@' || c == '`' || c == '|' || c == '>' || c == '%') {
      fault_.kind = LexFault::Kind::Token;
      return std::nullopt;
    }
    std::optional<std::size_t> end;
    Piece piece = Piece::Scalar;
    if (is_opener(c) || is_closer(c) || c == ',') {
      piece = is_opener(c) ? Piece::Open : is_closer(c) ? Piece::Close : Piece::Comma;
      end = at_ + 1;
    } else if (c == ':') {
      // A colon is a value indicator before a blank, and at once after a quoted scalar or a
      // closing bracket.
      piece = Piece::Colon;
      const bool json_like = last_ == Piece::Close || (last_ == Piece::Scalar && is_quote(text_[last_start_]));
      if (json_like || blank_at(text_, at_ + 1)) end = at_ + 1;
    } else if (at_document_marker(at_)) {
      piece = Piece::DocumentMarker;
      end = at_ + 3;
    } else if (c == '-' && (at_ + 1 == text_.size() || blank_at(text_, at_ + 1))) {
      piece = Piece::BlockEntry;
      end = at_ + 1;
    } else if (c == '\'') {
      end = quoted(at_ + 1, '\'');
    } else if (c == '"') {
      end = quoted(at_ + 1, '"');
    } else if (c == '&') {
      piece = Piece::Anchor;
      end = anchor(at_ + 1);
    } else if (c == '*') {
      piece = Piece::Alias;
      end = alias(at_ + 1);
    } else if (c == '!') {
      piece = Piece::Tag;
      end = tag(at_ + 1);
    } else {
      end = plain(at_);
    }
    if (!end) return std::nullopt;
    at_ = *end;
    last_ = piece;
    last_start_ = start;
    return Lexeme{piece, start, *end};
  }

 private:
  char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  /// Notes a fault at a character a quoted scalar may not hold here, or at the text's end.
  void quoted_stop(std::size_t i) {
    if (i >= text_.size()) {
      fault_ = {LexFault::Kind::Token, text_.size()};
    } else if (reader_refuses(text_, i)) {
      fault_ = {LexFault::Kind::Reader, i};
    }
  }

  /// Past a line break inside a quoted scalar, which libyaml reads on unless a document
  /// marker starts the next line (a fault of its scanner there).
  std::optional<std::size_t> quoted_break(std::size_t i) {
    i += break_length(text_, i);
    if (!at_document_marker(i)) return i;
    fault_ = {LexFault::Kind::Token, i};
    return std::nullopt;
  }

  /// A quoted scalar from after its opening quote to past its closing one, over line breaks;
  /// in single quotes a doubled quote stands for one, in double quotes a backslash starts an
  /// escape.
  std::optional<std::size_t> quoted(std::size_t i, char quote) {
    while (i < text_.size()) {
      std::optional<std::size_t> next;
      if (break_length(text_, i) != 0) {
        next = quoted_break(i);
      } else if (text_char_length(text_, i) == 0) {
        break;
      } else if (text_[i] == quote) {
        if (quote == '"' || at(i + 1) != '\'') return i + 1;
        next = i + 2;
      } else if (quote == '"' && text_[i] == '\\') {
        next = escape(i);
      } else {
        next = i + text_char_length(text_, i);
      }
      if (!next) return std::nullopt;
      i = *next;
    }
    quoted_stop(i);
    return std::nullopt;
  }

  /// Past the escape at `i` of a double-quoted scalar: one of libyaml's, or an escaped line
  /// break. Nothing at a bad escape (a fault of libyaml's scanner there) or where the
  /// scalar stops short.
  std::optional<std::size_t> escape(std::size_t i) {
    const auto bad_escape = [this, i] {
      fault_ = {LexFault::Kind::Token, i};
      return std::nullopt;
    };
    const char e = at(i + 1);
    if (break_length(text_, i + 1) != 0) return quoted_break(i + 1);
    if (e == '\0' || e == '\t' || reader_refuses(text_, i + 1)) {
      quoted_stop(i + 1);
      return std::nullopt;
    }
    const std::size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
    if (digits == 0) {
      if (std::string_view("0abtnvfre \"/\\N_LP").find(e) == std::string_view::npos) return bad_escape();
      return i + 2;
    }
    unsigned long code = 0;
    for (std::size_t k = 0; k < digits; ++k) {
      const char h = at(i + 2 + k);
      if (!is_hex(h)) return is_text_char_at(i + 2 + k) ? bad_escape() : std::nullopt;
      code = code * 16 + static_cast<unsigned long>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
    }
    // libyaml refuses surrogates and code points past Unicode's range.
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return bad_escape();
    return i + 2 + digits;
  }

  /// A property ends at a blank or line break (the node follows it).
  std::optional<std::size_t> property_end(std::size_t i) const {
    if (blank_at(text_, i)) return i;
    return std::nullopt;
  }

  /// A name for an anchor or alias: libyaml refuses an empty one where the token starts.
  std::string_view name_at(std::size_t i) {
    const std::string_view name = anchor_name_at(text_, i);
    if (name.empty()) fault_.kind = LexFault::Kind::Token;
    return name;
  }

  std::optional<std::size_t> anchor(std::size_t i) {
    const std::string_view name = name_at(i);
    if (name.empty()) return std::nullopt;
    if (known_ != nullptr) anchored_.insert(name);
    return property_end(i + name.size());
  }

  /// An alias ends at a blank, a line break, a comma or a closing bracket; it names an anchor
  /// written before it.
  std::optional<std::size_t> alias(std::size_t i) {
    const std::string_view name = name_at(i);
    const std::size_t end = i + name.size();
    if (name.empty() || end >= text_.size()) return std::nullopt;
    if (!blank_at(text_, end) && text_[end] != ',' && !is_closer(text_[end])) return std::nullopt;
    if (known_ != nullptr && !anchored_.contains(name) && !(*known_ && (*known_)(name))) {
      fault_ = {LexFault::Kind::Alias, i - 1};
      return std::nullopt;
    }
    return end;
  }

  /// `!` alone, `!suffix` or `!!suffix` (the two handles libyaml knows without a directive)
  /// or `!<uri>`; a handle of a name (`!e!suffix`) that no directive declares is refused by
  /// libyaml's parser.
  std::optional<std::size_t> tag(std::size_t i) {
    const std::size_t begin = i - 1;
    if (at(i) == '<') return verbatim_tag(i + 1);
    const bool secondary = at(i) == '!';
    if (secondary) ++i;
    const std::size_t suffix = i;
    while (i < text_.size() && is_tag_char(text_[i])) ++i;
    if (!secondary && i > suffix && at(i) == '!' &&
        std::all_of(text_.begin() + static_cast<std::ptrdiff_t>(suffix), text_.begin() + static_cast<std::ptrdiff_t>(i),
                    is_name_char)) {
      const std::size_t named = ++i;
      while (i < text_.size() && is_tag_char(text_[i])) ++i;
      if (i == named || !property_end(i)) return std::nullopt;
      if (known_ == nullptr) return i;
      if (!declares_handles_) fault_ = {LexFault::Kind::Handle, begin};
      return std::nullopt;
    }
    if (secondary && i == suffix) {
      if (blank_at(text_, i)) fault_ = {LexFault::Kind::Token, begin};  // `!!` alone
      return std::nullopt;
    }
    return property_end(i);
  }

  /// `!<` then URI characters (at least one; `%` before two hex digits) and `>`.
  std::optional<std::size_t> verbatim_tag(std::size_t i) const {
    constexpr std::string_view kUriMarks = "-;/?:@&=+$,_.!~*'()[]";
    const std::size_t uri = i;
    while (i < text_.size()) {
      const char c = text_[i];
      if (is_alnum(c) || kUriMarks.find(c) != std::string_view::npos) {
        ++i;
      } else if (c == '%' && is_hex(at(i + 1)) && is_hex(at(i + 2))) {
        i += 3;
      } else {
        break;
      }
    }
    if (i == uri || at(i) != '>') return std::nullopt;
    return property_end(i + 1);
  }

  /// A plain scalar: words of the characters `plain_char_length` takes and of colons before
  /// them, the first not an indicator (but a `-` before another such character), run on over
  /// blanks and line breaks as libyaml runs it on, to a comment, a flow indicator, a colon
  /// before a blank or a document marker at a line start.
  std::optional<std::size_t> plain(std::size_t i) {
    constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
    const char c = text_[i];
    const bool dash_first = c == '-' && i + 1 < text_.size() && plain_char_length(i + 1) != 0;
    if (plain_char_length(i) == 0 || (kIndicators.find(c) != std::string_view::npos && !dash_first) ||
        at_document_marker(i)) {
      return std::nullopt;
    }
    std::size_t end = i;
    for (;;) {
      while (end < text_.size()) {
        if (text_[end] == ':') {
          // Inside a plain scalar libyaml refuses a colon before a flow indicator or `?`;
          // before a blank it ends the scalar.
          const char next = at(end + 1);
          if (next != '\0' && std::string_view(",?[]{}").find(next) != std::string_view::npos) {
            fault_ = {LexFault::Kind::Token, end};
            return std::nullopt;
          }
          if (end + 1 >= text_.size() || (next != ':' && plain_char_length(end + 1) == 0)) break;
          ++end;
          continue;
        }
        const std::size_t length = plain_char_length(end);
        if (length == 0) break;
        end += length;
      }
      std::size_t next = end;
      while (blank_at(text_, next)) next += std::max<std::size_t>(1, break_length(text_, next));
      if (next == end || next == text_.size() || text_[next] == '#' || at_document_marker(next)) return end;
      if (text_[next] == ':') {
        // After blanks too a colon runs the scalar on, or is refused, as inside a word.
        const char after = at(next + 1);
        if (after != '\0' && std::string_view(",?[]{}").find(after) != std::string_view::npos) {
          fault_ = {LexFault::Kind::Token, next};
          return std::nullopt;
        }
        if (after == '\0' || (after != ':' && plain_char_length(next + 1) == 0)) return end;
      } else if (plain_char_length(next) == 0) {
        return end;
      }
      end = next;
    }
  }

  /// The length of a character a plain scalar holds past its start: printable but blanks,
  /// flow indicators and colons (libyaml's rules for a colon depend on what follows it).
  std::size_t plain_char_length(std::size_t i) const {
    const char c = text_[i];
    if (c == ' ' || c == '\t' || c == ',' || c == '[' || c == ']' || c == '{' || c == '}' || c == ':') return 0;
    return text_char_length(text_, i);
  }

  /// Whether `---` or `...` and then a blank or the end stand at a line start from `i`.
  bool at_document_marker(std::size_t i) const {
    if (!line_start(text_, i)) return false;
    const std::string_view marker = text_.substr(i, 3);
    return (marker == "---" || marker == "...") && (i + 3 >= text_.size() || blank_at(text_, i + 3));
  }

  /// Whether a character a quoted scalar may hold here stands at `i`.
  bool is_text_char_at(std::size_t i) const { return i < text_.size() && text_char_length(text_, i) != 0; }

  std::string_view text_;
  std::size_t at_;
  const KnownAnchor* known_;
  std::unordered_set<std::string_view> anchored_{};  // the anchors lexed so far
  LexFault fault_{};
  bool broke_line_ = false;
  std::optional<Piece> last_{};
  std::size_t last_start_ = 0;
  /// Whether the text declares tag handles (then one not declared is left to libyaml).
  bool declares_handles_ = text_.find("%TAG") != std::string_view::npos;
};

/// Where a collection stands between its pieces.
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

/// Whether libyaml's parser refuses a piece (of a node without anchor or tag) where a flow
/// collection stands so: a comma, a colon (an empty key) or the wrong closing bracket where a
/// node is wanted, a colon or the wrong closing bracket where a value is, anything but a comma, the closing bracket or a
/// colon after an item, anything but those after a mapping key, anything but a comma or the
/// closing bracket after a mapping entry; a block entry or a document marker anywhere.
bool parser_refuses(bool mapping, State state, Piece piece, char c) {
  if (piece == Piece::BlockEntry || piece == Piece::DocumentMarker) return true;
  const char closer = mapping ? '}' : ']';
  const bool own_close = piece == Piece::Close && c == closer;
  const bool other_close = piece == Piece::Close && c != closer;
  switch (state) {
    case State::Start:
    case State::Next: return piece == Piece::Comma || piece == Piece::Colon || other_close;
    case State::AfterColon: return piece == Piece::Colon || other_close;
    case State::AfterWord:
    case State::AfterKey: return !(piece == Piece::Comma || own_close || piece == Piece::Colon);
    case State::AfterItem:
      return !(piece == Piece::Comma || own_close || (!mapping && piece == Piece::Colon));
  }
  return false;
}

/// Calls `f(lexeme)` on each piece of the clean flow collection opening at `open`, to its
/// closing bracket at `close` included.
template <class F>
void for_each_piece(std::string_view text, std::size_t open, std::size_t close, F&& f) {
  FlowLexer lexer(text, open, nullptr);
  for (;;) {
    lexer.skip_space();
    const std::optional<Lexeme> piece = lexer.lex();
    if (!piece) return;
    f(*piece);
    if (piece->start >= close) return;
  }
}

/// The closing brackets among the tokens libyaml's scanner may read past `at` before it
/// gives the event there (at most the look-ahead of a simple key, on the characters its
/// reader decodes with them); nothing when it may meet there a fault or content it may read
/// otherwise.
std::optional<std::size_t> closers_ahead(std::string_view text, std::size_t at) {
  const std::size_t end = std::min(text.size(), at + kFaultWindow);
  for (std::size_t i = at; i < end;) {
    if (reader_refuses(text, i)) return std::nullopt;
    i += decode(text, i)->length;
  }
  FlowLexer lexer(text, at, nullptr);
  std::size_t closers = 0;
  for (;;) {
    lexer.skip_space();
    if (lexer.at() >= end) return closers;
    const std::optional<Lexeme> piece = lexer.lex();
    if (!piece) return std::nullopt;
    if (piece->piece == Piece::Close) ++closers;
  }
}

bool starts_node(Piece p) {
  return p == Piece::Open || p == Piece::Scalar || p == Piece::Alias || p == Piece::Anchor || p == Piece::Tag;
}
bool is_property(Piece p) { return p == Piece::Anchor || p == Piece::Tag; }

/// Follows the pieces of clean flow content, in order, to tell where libyaml gives an empty
/// scalar: for a value left out after a colon, a mapping key without a colon, an anchor or tag
/// without its node. Each ends at the comma or closing bracket that follows.
class EmptyNodes {
 public:
  /// Whether an empty scalar ends at piece `p` (whose first character is `c`).
  bool at(Piece p, char c) {
    bool empty = false;
    switch (p) {
      case Piece::Open: frames_.push_back({c == '{', true, false}); break;
      case Piece::Comma:
      case Piece::Close:
        empty = last_ == Piece::Colon || (last_ && is_property(*last_)) || (!frames_.empty() && frames_.back().key_given);
        if (p == Piece::Close) {
          frames_.pop_back();
        } else {
          frames_.back().key_slot = true;
          frames_.back().key_given = false;
        }
        break;
      case Piece::Colon:
        frames_.back().key_slot = false;
        frames_.back().key_given = false;
        break;
      case Piece::Scalar:
      case Piece::Alias:
        if (frames_.back().mapping && frames_.back().key_slot) frames_.back().key_given = true;
        break;
      default: break;
    }
    last_ = p;
    return empty;
  }

 private:
  struct Frame {
    bool mapping;
    bool key_slot;   // a mapping between entries: a key comes next
    bool key_given;  // a mapping key without its colon yet
  };
  std::vector<Frame> frames_;
  std::optional<Piece> last_;
};

}  // namespace

std::string_view anchor_name_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return {};
  std::size_t end = at;
  while (end < text.size() && is_name_char(text[end])) ++end;
  return text.substr(at, end - at);
}

FlowScan scan_clean_flow(std::string_view text, std::size_t open, const KnownAnchor& known) {
  if (open >= text.size() || !is_opener(text[open])) return {false, open, {}};
  std::vector<Frame> stack{{text[open] == '{', State::Start, open}};
  const auto fail = [&stack](std::size_t at, StopKind stop = StopKind::MayRead, std::size_t fault_at = 0) {
    FlowScan out{false, at, {}, stop, fault_at};
    out.open_at_end.reserve(stack.size());
    for (const Frame& f : stack) out.open_at_end.push_back(f.open);
    return out;
  };
  FlowLexer lexer(text, open + 1, &known);
  // The anchor and tag given to the node to come, and where that node began.
  bool anchored = false;
  bool tagged = false;
  std::size_t node_start = open;
  // libyaml carries a plain scalar on over blanks and line breaks: what follows one may
  // still be part of it.
  bool after_plain = false;
  for (;;) {
    Frame& top = stack.back();
    const std::size_t space = lexer.at();
    // A scalar stays a key while its colon may follow on its line.
    if (lexer.skip_space() && lexer.broke_line()) {
      if (top.state == State::AfterWord) top.state = State::AfterItem;
      if (top.state == State::AfterKey) return fail(space);
    }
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
                            top.state == State::AfterColon;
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
        if (!wants_node || (top.mapping && top.state != State::AfterColon)) return fail(at);
        top.state = State::AfterItem;
        stack.push_back({text[at] == '{', State::Start, at});
        anchored = tagged = false;
        break;
      case Piece::Close:
      case Piece::Comma: {
        const bool closes = piece->piece == Piece::Close;
        if (closes && (text[at] == '}') != top.mapping) return fail(at);
        // What ends here: an item or entry; a value left out, or a mapping key without one; an
        // anchor or tag without its node, as an item; nothing, closing what holds nothing more.
        bool ends = false;
        switch (top.state) {
          case State::AfterItem:
          case State::AfterWord:
          case State::AfterKey: ends = !has_properties; break;
          case State::AfterColon: ends = true; break;
          case State::Start:
          case State::Next: ends = has_properties ? !top.mapping : closes; break;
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
        if (top.state != State::AfterWord && top.state != State::AfterKey) return fail(at);
        const std::string_view key = text.substr(node_start, at - node_start);
        const auto characters = static_cast<std::size_t>(
            std::count_if(key.begin(), key.end(), [](char c) { return !is_continuation_byte(c); }));
        if (characters > kKeyReach || breaks_line(text, node_start, at)) {
          return fail(at, StopKind::Parser, at);
        }
        top.state = State::AfterColon;
        break;
      }
      case Piece::Scalar:
        if (!wants_node) return fail(at);
        if (!has_properties) node_start = at;
        anchored = tagged = false;
        if (top.state == State::AfterColon) {
          top.state = State::AfterItem;
        } else {
          top.state = top.mapping ? State::AfterKey : State::AfterWord;
        }
        break;
      case Piece::BlockEntry:
      case Piece::DocumentMarker: return fail(at);
      case Piece::Alias:
        // An alias has no anchor or tag of its own: libyaml's parser leaves those to an empty
        // node and refuses the alias after it.
        if (has_properties) return fail(at, StopKind::Parser, at);
        if (!wants_node) return fail(at);
        node_start = at;
        top.state = top.state == State::AfterColon ? State::AfterItem : top.mapping ? State::AfterKey : State::AfterWord;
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
  const FarBlank none{from, from, 0};
  if (scan.clean || scan.stop == StopKind::MayRead) return none;
  const std::vector<std::size_t>& open_at_fault = scan.open_at_end;
  const auto is_open_at_fault = [&](std::size_t at) {
    return std::binary_search(open_at_fault.begin(), open_at_fault.end(), at);
  };
  // Where the parser stops, the innermost collection stays with one more for each closing
  // bracket the scanner may meet past the fault.
  std::size_t kept_levels = 0;
  if (scan.stop == StopKind::Parser) {
    const std::optional<std::size_t> closers = closers_ahead(text, scan.fault_at);
    if (!closers) return none;
    kept_levels = *closers + 1;
    if (kept_levels > open_at_fault.size()) return none;
  }
  const std::size_t last_kept = open_at_fault.size() - std::max<std::size_t>(kept_levels, 1);
  // The collection kept: where the parser stops, the one `kept_levels` from the innermost;
  // where the scanner stops, the deepest that starts more than its look-ahead before the fault.
  std::size_t keep = from;
  std::size_t node_start = open;
  bool after_property = false;
  for_each_piece(text, open, scan.end, [&](const Lexeme& p) {
    if (!after_property) node_start = p.start;
    after_property = is_property(p.piece);
    if (p.piece != Piece::Open || node_start < from || !is_open_at_fault(p.start)) return;
    const bool far = scan.stop == StopKind::Scanner ? p.start + kFaultWindow <= scan.fault_at
                                                    : p.start <= open_at_fault[last_kept];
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
  bool last_taken = false;
  bool awaits_pair_value = false;
  const auto close_pair = [&](bool taken) {
    frames.pop_back();
    if (taken) ++events;
  };
  EmptyNodes empties;
  for_each_piece(text, open, keep, [&](const Lexeme& p) {
    const bool taken = p.start >= from && p.start < keep;
    if (empties.at(p.piece, text[p.start]) && taken) ++events;
    if (awaits_pair_value && (p.piece == Piece::Comma || p.piece == Piece::Close)) {
      awaits_pair_value = false;  // the value left out
      close_pair(taken);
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
        if ((last == Piece::Scalar || last == Piece::Alias) && frames.back().kind == Open::Kind::Sequence) {
          frames.push_back({Open::Kind::Pair, false});
          if (last_taken) ++events;
          awaits_pair_value = true;
        }
        break;
      default: break;
    }
    last = p.piece;
    last_taken = taken;
  });
  return {from, keep, events};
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
    after_property = is_property(p.piece);
  });
  return found;
}

std::size_t blanked_events(std::string_view text, std::size_t open, std::size_t from, std::size_t close) {
  std::vector<bool> mapping;  // the kind of each collection open at the place
  std::size_t events = 0;
  // The piece before the current one, and whether it lies at or after `from`.
  std::optional<Piece> last;
  bool last_taken = false;
  bool value_gone = false;
  EmptyNodes empties;
  for_each_piece(text, open, close, [&](const Lexeme& p) {
    const bool taken = p.start >= from;
    if (taken && !last_taken) value_gone = last == Piece::Colon;
    if (empties.at(p.piece, text[p.start]) && taken) ++events;
    switch (p.piece) {
      case Piece::Open:
        mapping.push_back(text[p.start] == '{');
        if (taken) events += 2;  // its start and its end
        break;
      case Piece::Close: mapping.pop_back(); break;
      case Piece::Scalar:
      case Piece::Alias:
        if (taken) ++events;
        break;
      case Piece::Colon:
        // A key in a sequence opens a one-pair mapping of its own.
        if ((last == Piece::Scalar || last == Piece::Alias) && last_taken && !mapping.back()) events += 2;
        break;
      default: break;
    }
    last = p.piece;
    last_taken = taken;
  });
  return value_gone ? events - 1 : events;
}

}  // namespace ksn::io::deck
