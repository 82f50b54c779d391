// The texts of the ST1 reader's errors.
#include "ksn/st1/error.hpp"

#include "ksn/model/text_escape.hpp"
#include "ksn/st1/limits.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::st1 {

// Turns the reader's errors into readable text. Each message() chooses its sentence by kind or by
// variant alternative and fills in the fields that sentence needs. The types nest, and the text is
// built from the inside out: St1Error can wrap a ParseError, which puts the line number before a
// ParseErrorKind, which forwards to the lexer, expression or list error or words its own. Most
// limits are quoted from the named constants, so the texts follow a change of those.
std::string LexError::message() const {
  switch (kind) {
    case Kind::LineTooLong:
      return text::format("source line {} is {} characters (st1.par limit {})", line, chars,
                          kLexerLineLimit);
    case Kind::Unterminated: return "unterminated quoted string (missing closing `'`)";
    case Kind::UnexpectedChar: {
      std::string out = "unexpected character `";
      model::append_utf8(out, ch);
      return out + "`";
    }
    case Kind::MalformedNumber: return text::format("malformed number `{}`", text);
  }
  // The switch has no default, so a compiler that checks enum switches can point out a kind
  // without a text; such a kind would give an empty message.
  return {};
}

// What name holds depends on the kind: a token, a variable, or a function or array. index and
// length are read only for IndexOutOfBounds, where Env::set_array_element supplies an index that
// counts from 1.
std::string ExprError::message() const {
  switch (kind) {
    case Kind::UnexpectedEnd: return "unexpected end of expression";
    case Kind::Unexpected: return text::format("unexpected token in expression: {}", name);
    case Kind::UndefinedVar: return text::format("undefined variable `{}`", name);
    case Kind::UnknownFunction: return text::format("unknown function or array `{}`", name);
    case Kind::IndexOutOfBounds:
      return text::format("array index {} out of bounds for `{}` (length {})", index, name,
                          length);
    case Kind::TypeConflict:
      return text::format("`{}` is already defined as a different kind (type-once)", name);
    case Kind::TooDeep: return "expression nesting too deep";
    case Kind::NonFinite:
      return "expression evaluated to a non-finite value (division by zero, or sqrt/log of a "
             "negative)";
    case Kind::TooManyValues:
      return text::format("`{}` would take the deck's variables past {} stored values", name,
                          kMaxStoredValues);
  }
  return {};
}

std::string ListError::message() const {
  switch (kind) {
    // A failure inside an element's expression keeps its own text, with no mention of the list.
    case Kind::Expr: return expr.message();
    case Kind::EmptyElement: return "empty list element (a doubled or trailing comma)";
    case Kind::ZeroStep: return "interval `pas` step of zero";
    case Kind::StepAway: return "interval `pas` step points away from the range end";
    case Kind::StepNotDividing: return "interval `pas` step does not evenly divide the range";
    case Kind::TooManyPoints: return "interval expands to too many points";
    case Kind::TooManyValues:
      return text::format("list holds more than {} values", kMaxListValues);
    case Kind::MissingRangeEnd: return "missing range end after A";
    case Kind::MissingStep: return "missing range step after PAS";
  }
  return {};
}

std::string ParseErrorKind::message() const {
  // The visitor has no catch-all, so a new alternative of the variant does not compile until it is
  // given a text here.
  return std::visit(
      Overloaded{
          [](const LexError& e) { return e.message(); },
          [](const ExprError& e) { return e.message(); },
          [](const ListError& e) { return e.message(); },
          [](const UnknownCommand& e) {
            // Two cases share this type: a word no reader knows, and one that only the file
            // converter handles, where the text sends the user to import_st1_file.
            if (!e.converter_only) return text::format("unknown command `{}`", e.word);
            return text::format("command `{}` is not handled by the strict reader (import_st1); the file converter "
                                "(import_st1_file) converts it",
                                e.word);
          },
          [](const Malformed& e) { return text::format("malformed {}: {}", e.what, e.detail); },
      },
      value);
}

std::string ParseError::message() const {
  if (line) return text::format("line {}: {}", *line, kind.message());
  return kind.message();
}

std::string St1Error::message() const {
  return std::visit(
      Overloaded{
          [](const Io& e) { return text::format("i/o error on {}: {}", e.path, e.message); },
          [](const Parse& e) { return text::format("parse error: {}", e.error.message()); },
          [](const LireTooDeep& e) {
            return text::format("LIRE nested deeper than {}: {}", kMaxIncludeDepth, e.path);
          },
          [](const LireCycle& e) { return text::format("LIRE cycle through {}", e.path); },
          [](const MalformedLire& e) { return text::format("malformed LIRE: {}", e.detail); },
          [](const LineTooLong& e) {
            // The limit comes from the error itself here, not from a constant, so whoever raises
            // it must fill in lmax.
            return text::format("line {} is {} chars (st1.par lmax = {})", e.line, e.chars,
                                e.lmax);
          },
          [](const LireTooLarge& e) {
            return text::format("LIRE expansion exceeds {} bytes: {}", kMaxExpandedBytes, e.path);
          },
          [](const LireTooManyFiles& e) {
            return text::format("LIRE includes more than {} files: {}", kMaxIncludedFiles, e.path);
          },
          [](const ScriptTooLarge&) { return text::format("script exceeds {} bytes", kMaxScriptBytes); },
      },
      value);
}

}  // namespace ksn::st1
