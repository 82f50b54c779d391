// The builder run and the transpilers around it.
#include "ksn/st1/builder.hpp"

#include "ksn/st1/blocks.hpp"
#include "ksn/st1/cara.hpp"
#include "ksn/st1/env_block.hpp"
#include "ksn/st1/fire_blocks.hpp"
#include "ksn/st1/lexer.hpp"
#include "ksn/st1/resu.hpp"
#include "ksn/st1/staging_blocks.hpp"
#include "ksn/st1/spectre.hpp"
#include "ksn/st1/supports.hpp"
#include "ksn/st1/tablier.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::st1 {

// Turns deck text into a Deck, from a file or from memory. transpile_st1_file loads the file,
// transpile_st1 prepares the text with builder_text, and build_deck lexes it, runs the statements
// and then closes what they left open. One BuilderState, created per build_deck call, carries
// everything between these steps. Failures travel as values: a parse error with its line, or an
// interruption, which transpile_st1 turns into its own stop type.
std::expected<Deck, std::variant<ParseError, Interrupted>> build_deck(std::string text,
                                                                      bool lenient,
                                                                      const RunOptions& options) {
  auto lexed = lex_stream(text);
  if (!lexed) {
    const LexError& e = lexed.error();
    // A too long line carries its own number; other lexer errors carry a position, which needs the
    // text to be turned into a line.
    const std::size_t line =
        e.kind == LexError::Kind::LineTooLong ? e.line : line_of(text, e.pos);
    return std::unexpected(ParseError{line, e});
  }
  const TokenStream stream = std::move(*lexed);
  // The tokens hold their own texts: the deck text is not read again, and a long deck's text
  // is let go before its statements run.
  std::string().swap(text);

  BuilderState state;
  state.lenient = lenient;
  state.options = options;
  auto run = execute_statements(state, Toks(stream));
  if (!run) {
    return std::unexpected(std::visit(
        Overloaded{
            [&](ParseErrorKind& kind) -> std::variant<ParseError, Interrupted> {
              // The error kind has no line of its own; it gets the one the state held when the run
              // stopped.
              return ParseError{state.line, std::move(kind)};
            },
            [](Interrupted i) -> std::variant<ParseError, Interrupted> { return i; },
        },
        run.error()));
  }
  // Blocks still open at the end of the deck.
  close_env_at_end(state);
  close_blocks_at_end(state);
  close_resu_at_end(state);
  close_fire_at_end(state);
  close_tablier(state);
  close_dynamics_at_end(state);
  if (auto closed = close_staging_at_end(state); !closed) {
    return std::unexpected(ParseError{state.line, std::move(closed.error())});
  }
  // The last CARA entity is still pending here, since only a later row or this call gives its bars
  // their section.
  if (auto closed = finish_sections(state); !closed) {
    return std::unexpected(ParseError{state.line, std::move(closed.error())});
  }
  // The sense is reversed from the checks above: a value here is the error.
  if (auto incomplete = pending_el_at_end(state)) {
    return std::unexpected(ParseError{state.line, std::move(*incomplete)});
  }
  return std::move(state.deck);
}

std::expected<Deck, TranspileStop> transpile_st1(std::string_view deck_text,
                                                 const std::filesystem::path& base_dir,
                                                 const St1Par& par, bool lenient,
                                                 const RunOptions& options) {
  auto prepared = builder_text(deck_text, base_dir, par);
  if (!prepared) return std::unexpected(prepared.error());
  RunOptions run = options;
  run.lines_before_deck = prepared->option_line ? 1 : 0;
  auto deck = build_deck(std::move(prepared->text), lenient, run);
  if (deck) return std::move(*deck);
  if (auto* error = std::get_if<ParseError>(&deck.error())) {
    return std::unexpected(deck_parse_error(std::move(*error), prepared->option_line));
  }
  return std::unexpected(Interrupted{});
}

std::expected<Deck, TranspileStop> transpile_st1_file(std::string_view path,
                                                      const RunOptions& options) {
  auto file = read_deck_file(path);
  if (!file) return std::unexpected(file.error());
  return transpile_st1(file->text, file->directory, file->par, /*lenient=*/true, options);
}

}  // namespace ksn::st1
