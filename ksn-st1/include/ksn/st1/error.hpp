// The errors of the ST1 reader, from the lexer up to the driver, with the texts the user reads.
// Every text of the reader's refusals is composed here, in `message()`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace ksn::st1 {

/// A refusal of the lexer; `pos` is a byte offset into the lexed text.
struct LexError {
  enum class Kind {
    LineTooLong,      ///< "source line {line} is {chars} characters (st1.par limit 128)"
    Unterminated,     ///< a quoted string without its closing quote, opened at `pos`
    UnexpectedChar,   ///< "unexpected character `{ch}`"
    MalformedNumber,  ///< "malformed number `{text}`"
  };
  Kind kind = Kind::UnexpectedChar;
  std::size_t line = 0;
  std::size_t chars = 0;
  std::size_t pos = 0;
  char32_t ch = 0;
  std::string text;

  static LexError line_too_long(std::size_t line, std::size_t chars) {
    return {Kind::LineTooLong, line, chars, 0, 0, {}};
  }
  static LexError unterminated(std::size_t pos) { return {Kind::Unterminated, 0, 0, pos, 0, {}}; }
  static LexError unexpected_char(std::size_t pos, char32_t ch) {
    return {Kind::UnexpectedChar, 0, 0, pos, ch, {}};
  }
  static LexError malformed_number(std::size_t pos, std::string text) {
    return {Kind::MalformedNumber, 0, 0, pos, 0, std::move(text)};
  }

  std::string message() const;
  bool operator==(const LexError&) const = default;
};

/// A refusal of the expression reader or of the variable environment.
struct ExprError {
  enum class Kind {
    UnexpectedEnd,     ///< "unexpected end of expression"
    Unexpected,        ///< "unexpected token in expression: {text}"
    UndefinedVar,      ///< "undefined variable `{name}`"
    UnknownFunction,   ///< "unknown function or array `{name}`"
    IndexOutOfBounds,  ///< "array index {index} out of bounds for `{name}` (length {length})"
    TypeConflict,      ///< "`{name}` is already defined as a different kind (type-once)"
    TooDeep,           ///< "expression nesting too deep"
    NonFinite,         ///< a value that is infinite or not a number
    TooManyValues,     ///< the run's variables would pass their stored-value limit
  };
  Kind kind = Kind::UnexpectedEnd;
  /// The variable or function name, or the text of `Unexpected`.
  std::string name;
  std::int64_t index = 0;
  std::size_t length = 0;

  static ExprError unexpected(std::string text) { return {Kind::Unexpected, std::move(text)}; }
  static ExprError of(Kind kind, std::string name = {}) { return {kind, std::move(name)}; }

  std::string message() const;
  bool operator==(const ExprError&) const = default;
};

/// A refusal of the id-list reader; `expr` is set for the kind `Expr`.
struct ListError {
  enum class Kind {
    Expr,             ///< the expression error's text
    EmptyElement,     ///< "empty list element (a doubled or trailing comma)"
    ZeroStep,         ///< "interval `pas` step of zero"
    StepAway,         ///< "interval `pas` step points away from the range end"
    StepNotDividing,  ///< "interval `pas` step does not evenly divide the range"
    TooManyPoints,    ///< "interval expands to too many points"
    TooManyValues,    ///< "list holds more than 10000001 values"
    MissingRangeEnd,  ///< "missing range end after A"
    MissingStep,      ///< "missing range step after PAS"
  };
  Kind kind = Kind::EmptyElement;
  ExprError expr;

  ListError(Kind k) : kind(k) {}  // NOLINT: a bare kind is an error of that kind
  ListError(ExprError e) : kind(Kind::Expr), expr(std::move(e)) {}  // NOLINT: wraps as `Expr`

  std::string message() const;
  bool operator==(const ListError&) const = default;
};

/// A command word that no handler takes (kept lower-cased).
struct UnknownCommand {
  std::string word;
  /// The word is a command of the lenient file converter that the strict reader does not take.
  bool converter_only = false;
  bool operator==(const UnknownCommand&) const = default;
};

/// A command or item that could not be read: "malformed {what}: {detail}".
struct Malformed {
  std::string what;
  std::string detail;
  bool operator==(const Malformed&) const = default;
};

/// What went wrong in the builder or below it, without the line.
struct ParseErrorKind {
  std::variant<LexError, ExprError, ListError, UnknownCommand, Malformed> value;

  ParseErrorKind(LexError e) : value(std::move(e)) {}        // NOLINT: implicit wrapping
  ParseErrorKind(ExprError e) : value(std::move(e)) {}       // NOLINT
  ParseErrorKind(ListError e) : value(std::move(e)) {}       // NOLINT
  ParseErrorKind(UnknownCommand e) : value(std::move(e)) {}  // NOLINT
  ParseErrorKind(Malformed e) : value(std::move(e)) {}       // NOLINT

  static ParseErrorKind malformed(std::string what, std::string detail) {
    return Malformed{std::move(what), std::move(detail)};
  }

  std::string message() const;
  bool operator==(const ParseErrorKind&) const = default;
};

/// A builder failure tagged with the 1-based line it concerns: "line {}: {}".
struct ParseError {
  std::optional<std::size_t> line;
  ParseErrorKind kind;

  std::string message() const;
  bool operator==(const ParseError&) const = default;
};

/// The error of every ST1 operation.
struct St1Error {
  /// "i/o error on {path}: {message}"
  struct Io {
    std::string path;
    std::string message;
    bool operator==(const Io&) const = default;
  };
  /// "parse error: {}"
  struct Parse {
    ParseError error;
    bool operator==(const Parse&) const = default;
  };
  /// "LIRE nested deeper than 16: {path}"
  struct LireTooDeep {
    std::string path;
    bool operator==(const LireTooDeep&) const = default;
  };
  /// "LIRE cycle through {path}"
  struct LireCycle {
    std::string path;
    bool operator==(const LireCycle&) const = default;
  };
  /// "malformed LIRE: {detail}"
  struct MalformedLire {
    std::string detail;
    bool operator==(const MalformedLire&) const = default;
  };
  /// "line {line} is {chars} chars (st1.par lmax = {lmax})"
  struct LineTooLong {
    std::size_t line = 0;
    std::size_t chars = 0;
    std::size_t lmax = 0;
    bool operator==(const LineTooLong&) const = default;
  };
  /// "LIRE expansion exceeds 67108864 bytes: {path}"
  struct LireTooLarge {
    std::string path;
    bool operator==(const LireTooLarge&) const = default;
  };
  /// "LIRE includes more than 10000 files: {path}"
  struct LireTooManyFiles {
    std::string path;
    bool operator==(const LireTooManyFiles&) const = default;
  };

  /// "script exceeds 67108864 bytes"
  struct ScriptTooLarge {
    bool operator==(const ScriptTooLarge&) const = default;
  };

  std::variant<Io, Parse, LireTooDeep, LireCycle, MalformedLire, LineTooLong, LireTooLarge,
               LireTooManyFiles, ScriptTooLarge>
      value;

  template <class V>
  St1Error(V v) : value(std::move(v)) {}  // NOLINT: each variant converts implicitly

  std::string message() const;
  bool operator==(const St1Error&) const = default;
};

}  // namespace ksn::st1
