// The pieces of flow content (tokens as libyaml's scanner makes them: brackets, commas,
// colons, scalars, aliases, anchors, tags) read from a text, with where and why the reading
// stops short of clean flow content.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "flow_text.hpp"

namespace ksn::io::deck {

/// Whether an anchor of the given name comes before the flow collection being scanned.
using KnownAnchor = std::function<bool(std::string_view)>;

/// The tokens of flow content; a block entry (`- `) and a document marker are tokens libyaml
/// reads there only to refuse them.
enum class Piece { Open, Close, Comma, Colon, Scalar, Alias, Anchor, Tag, Key, BlockEntry, DocumentMarker };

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

/// Whether `text` may declare tag handles: it holds a `%TAG` directive, or that text anywhere.
inline bool declares_tag_handles(std::string_view text) { return text.find("%TAG") != std::string_view::npos; }

/// Reads clean flow content piece by piece.
class FlowLexer {
 public:
  /// `known` null: every alias is taken (the text was scanned already). `declares_handles`:
  /// whether the text declares tag handles, when the caller knows; else found in the text
  /// when a handle is first met (a caller lexing many collections of one text says it, so
  /// that the text is searched once).
  FlowLexer(std::string_view text, std::size_t at, const KnownAnchor* known,
            std::optional<bool> declares_handles = std::nullopt)
      : text_(text), at_(at), known_(known), declares_handles_(declares_handles) {}

  std::size_t at() const { return at_; }
  /// Why the last `lex` gave nothing.
  const LexFault& fault() const { return fault_; }

  /// Passes blanks, line breaks, comments and a byte order mark that starts a line (as
  /// libyaml's scanner does between tokens); returns whether it passed any.
  bool skip_space() {
    const std::size_t start = at_;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      const std::size_t line_break = break_length(text_, at_);
      if (c == ' ' || c == '\t') {
        ++at_;
      } else if (line_break != 0) {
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
      end = at_ + 1;  // where a token starts in flow content, a colon is a value indicator
    } else if (at_document_marker(at_)) {
      piece = Piece::DocumentMarker;
      end = at_ + 3;
    } else if (c == '?') {  // an explicit key, whatever follows in flow content
      piece = Piece::Key;
      end = at_ + 1;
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

  /// Where an anchor's or alias's name ends, as libyaml's scanner ends it: at a blank, a line
  /// break, the end, a comma or closing bracket, a colon or `?`, or a character no token starts
  /// with; before anything else it refuses the name.
  std::optional<std::size_t> name_end(std::size_t begin, std::size_t i) {
    if (i >= text_.size() || blank_at(text_, i) || std::string_view(",]}:?%@`").find(text_[i]) != std::string_view::npos) {
      return i;
    }
    fault_ = {LexFault::Kind::Token, begin};
    return std::nullopt;
  }

  /// A tag ends at a blank, a line break, the end or a comma (its node left out); libyaml's
  /// scanner refuses it before anything else.
  std::optional<std::size_t> tag_end(std::size_t begin, std::size_t i) {
    if (i >= text_.size() || text_[i] == ',' || blank_at(text_, i)) return i;
    fault_ = {LexFault::Kind::Token, begin};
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
    return name_end(i - 1, i + name.size());
  }

  /// An alias ends at a blank, a line break, a comma or a closing bracket; it names an anchor
  /// written before it.
  std::optional<std::size_t> alias(std::size_t i) {
    const std::string_view name = name_at(i);
    if (name.empty()) return std::nullopt;
    const std::optional<std::size_t> end = name_end(i - 1, i + name.size());
    if (!end) return std::nullopt;
    if (known_ != nullptr && !anchored_.contains(name) && !(*known_ && (*known_)(name))) {
      fault_ = {LexFault::Kind::Alias, i - 1};
      return std::nullopt;
    }
    return *end;
  }

  /// `!` alone, `!suffix` or `!!suffix` (the two handles libyaml knows without a directive)
  /// or `!<uri>`; a handle of a name (`!e!suffix`) that no directive declares is refused by
  /// libyaml's parser. The suffix holds libyaml's URI characters.
  std::optional<std::size_t> tag(std::size_t i) {
    const std::size_t begin = i - 1;
    if (at(i) == '<') return verbatim_tag(begin, i + 1);
    std::size_t handle = i;
    while (handle < text_.size() && is_name_char(text_[handle])) ++handle;
    const bool secondary = at(handle) == '!';  // `!!` or `!name!`
    const std::size_t suffix = secondary ? handle + 1 : i;
    const std::optional<std::size_t> end = uri(begin, suffix, false);
    if (!end) return std::nullopt;
    if (secondary && *end == suffix) {  // a handle without a suffix
      fault_ = {LexFault::Kind::Token, begin};
      return std::nullopt;
    }
    const std::optional<std::size_t> after = tag_end(begin, *end);
    if (!after || !secondary || handle == i || known_ == nullptr) return after;
    if (!declares_handles_) declares_handles_ = declares_tag_handles(text_);
    if (!*declares_handles_) fault_ = {LexFault::Kind::Handle, begin};
    return std::nullopt;
  }

  /// `!<`, URI characters and `>`.
  std::optional<std::size_t> verbatim_tag(std::size_t begin, std::size_t i) {
    const std::optional<std::size_t> end = uri(begin, i, true);
    if (!end) return std::nullopt;
    if (*end == i || at(*end) != '>') {
      fault_ = {LexFault::Kind::Token, begin};
      return std::nullopt;
    }
    return tag_end(begin, *end + 1);
  }

  /// The end of the URI characters of the tag at `begin` from `i` (`,[]` only in a verbatim
  /// one); `%` escapes must spell UTF-8, else libyaml's scanner refuses the tag.
  std::optional<std::size_t> uri(std::size_t begin, std::size_t i, bool verbatim) {
    constexpr std::string_view kMarks = ";/?:@&=+$.!~*'()";
    const auto octet = [this](std::size_t at) -> std::optional<unsigned> {
      if (this->at(at) != '%' || !is_hex(this->at(at + 1)) || !is_hex(this->at(at + 2))) return std::nullopt;
      const auto value = [](char h) { return static_cast<unsigned>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10); };
      return value(text_[at + 1]) * 16 + value(text_[at + 2]);
    };
    while (i < text_.size()) {
      const char c = text_[i];
      if (is_name_char(c) || kMarks.find(c) != std::string_view::npos ||
          (verbatim && (c == ',' || c == '[' || c == ']'))) {
        ++i;
        continue;
      }
      if (c != '%') break;
      const std::optional<unsigned> lead = octet(i);
      const std::size_t width = !lead ? 0 : *lead < 0x80 ? 1 : (*lead & 0xE0) == 0xC0 ? 2 : (*lead & 0xF0) == 0xE0 ? 3
                                                          : (*lead & 0xF8) == 0xF0 ? 4 : 0;
      bool escaped = width != 0;
      for (std::size_t k = 1; escaped && k < width; ++k) {
        const std::optional<unsigned> next = octet(i + 3 * k);
        escaped = next && (*next & 0xC0) == 0x80;
      }
      if (!escaped) {
        fault_ = {LexFault::Kind::Token, begin};
        return std::nullopt;
      }
      i += 3 * width;
    }
    return i;
  }

  /// A plain scalar: words of the characters `plain_char_length` takes and of colons before
  /// them, the first not an indicator (but a `-` before another such character), run on over
  /// blanks and line breaks as libyaml runs it on, to a comment, a flow indicator, a colon
  /// before a blank or a document marker at a line start.
  std::optional<std::size_t> plain(std::size_t i) {
    constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
    const char c = text_[i];
    const bool dash_first = c == '-' && i + 1 < text_.size() && !blank_at(text_, i + 1);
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
  /// Whether the text declares tag handles (then one not declared is left to libyaml).
  std::optional<bool> declares_handles_;
};

inline bool is_property(Piece p) { return p == Piece::Anchor || p == Piece::Tag; }
/// What a node's start takes before the node itself: its explicit key mark, anchor and tag.
inline bool is_node_prefix(Piece p) { return is_property(p) || p == Piece::Key; }
inline bool starts_node(Piece p) {
  return p == Piece::Open || p == Piece::Scalar || p == Piece::Alias || is_node_prefix(p);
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


}  // namespace ksn::io::deck
