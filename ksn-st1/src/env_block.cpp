// ENV blocks: the header, keyword and bare term lines, and the closing that records the
// definition in the deck.
#include "ksn/st1/env_block.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "ksn/st1/list.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

// Reads an ENV block line by line into an EnvDef of the deck. env_header opens the block in
// state.env_block, process_env_line adds at most one term per line to it, and close_block moves
// the definition into deck.env_defs, on FIN or through close_env_at_end. The block remembers the
// last source keyword, so that a line starting with a number can reuse it. Ids and coefficients
// are read for CHARG terms only; a term of another source records just its kind.
ParseErrorKind env_error(std::string detail) { return ParseErrorKind::malformed("env", std::move(detail)); }

// Expects a lower-case word. An unknown word is not an error: it gives Unrecognized, and its line
// is still recorded as a term.
EnvSource source_of(std::string_view lowered) {
  static constexpr std::array<std::pair<std::string_view, EnvSource>, 7> kWords = {{
      {"charg", EnvSource::Charg},
      {"env", EnvSource::Env},
      {"comb", EnvSource::Comb},
      {"surch", EnvSource::Surch},
      {"spectre", EnvSource::Spectre},
      {"etat", EnvSource::Etat},
      {"phasage", EnvSource::Phasage},
  }};
  for (const auto& [word, source] : kWords) {
    if (word == lowered) return source;
  }
  return EnvSource::Unrecognized;
}

/// A CHARG term from its body: an id list and up to two coefficients; nothing when the body
/// cannot be read, which records an unrecognised term instead of failing. A value taken from an
/// unresolved GET is refused instead: the term would be built on its placeholder 0.
std::expected<std::optional<EnvTerm>, ParseErrorKind> charg_term(const BuilderState& state, Toks body) {
  auto list = read_resolved_id_list(state, body);
  if (!list && refused_unresolved(list.error())) return std::unexpected(list.error());
  // TOUT counts as unreadable here, like a list that fails to parse.
  if (!list || list->first.all) return std::nullopt;
  EnvTerm term;
  for (const double v : list->first.values) term.ids.push_back(round_to_int64(v));
  std::array<double, 2> coefs{};
  std::size_t count = 0;
  std::size_t i = list->second;
  while (i < body.size()) {
    // A third coefficient makes the whole term unreadable rather than being dropped.
    if (count == 2) return std::nullopt;
    if (const auto read = unresolved_read(state, body.range(i, value_run_end(body, i)))) {
      return std::unexpected(unresolved_value_error(*read));
    }
    auto v = read_value(state, body, i);
    if (!v) return std::nullopt;
    coefs[count++] = v->first;
    i = v->second;
  }
  // Coefficients keep their written order and are not sorted: none gives 1 and 1, a single 1.35
  // gives 1.35 for both, and "1.35 1" gives cfmin 1.35 and cfmax 1.
  term.cfmin = count == 0 ? 1.0 : coefs[0];
  term.cfmax = count == 0 ? 1.0 : count == 1 ? coefs[0] : coefs[1];
  return term;
}

// Needs an open block. The definition is moved out before the reset destroys the block.
void close_block(BuilderState& state) {
  state.deck.env_defs.push_back(std::move(state.env_block->def));
  state.env_block.reset();
}

}  // namespace

std::expected<void, ParseErrorKind> env_header(BuilderState& state, Toks args) {
  auto id = read_value(state, args, 0);
  if (!id) return std::unexpected(id.error());
  EnvDef def;
  def.number = round_to_int64(id->first);
  std::size_t i = id->second;
  // The order is fixed: number, COMB, quoted name. COMB written after the name is left over and
  // refused below.
  if (const Token* t = args.get(i); t != nullptr && t->is_word("comb")) {
    def.comb = true;
    ++i;
  }
  if (const Token* t = args.get(i); t != nullptr && t->is(TokenKind::QuotedString)) {
    def.name = t->text();
    ++i;
  }
  if (i < args.size()) {
    return std::unexpected(env_error("unexpected tokens after ENV header: " + optional_debug_text(args.get(i))));
  }
  // The block opens only once the whole header has been read, so a bad header leaves the state as
  // it was.
  state.env_block = EnvBlock{std::move(def)};
  return {};
}

std::expected<void, ParseErrorKind> process_env_line(BuilderState& state, Toks statement) {
  const Token* first = statement.get(0);
  if (first == nullptr || !(first->is(TokenKind::Number) || first->is(TokenKind::Ident))) {
    return std::unexpected(env_error(
        "an ENV term line must start with a source keyword (CHARG/ENV/SURCH/...) or a bare <list> <coef> "
        "continuation"));
  }
  // Dereferenced without a test: env_header must have opened a block before this is called.
  EnvBlock& block = *state.env_block;
  if (first->is_word("fin")) {
    close_block(state);
    return {};
  }
  Toks body = statement;
  if (first->is(TokenKind::Ident)) {
    // The keyword is remembered even when it stands alone. "CHARG" on one line adds no term, but
    // lets the next line "3 1.35" be read as a CHARG term.
    block.inherited = source_of(ascii_lower(first->text()));
    if (statement.size() == 1) return {};
    body = statement.from(1);
  } else if (!block.inherited) {
    return std::unexpected(env_error(
        "a bare ENV term (<list> <coef>) needs a preceding source keyword (CHARG/ENV/SURCH/...) on an earlier line "
        "to inherit"));
  }
  const EnvSource source = *block.inherited;
  EnvTerm term;
  term.source = source;
  if (source == EnvSource::Charg) {
    auto read = charg_term(state, body);
    if (!read) return std::unexpected(read.error());
    if (*read) {
      term = std::move(**read);
    } else {
      term.source = EnvSource::Unrecognized;
    }
  }
  block.def.terms.push_back(std::move(term));
  return {};
}

// Does nothing when FIN has already closed the block.
void close_env_at_end(BuilderState& state) {
  if (state.env_block) close_block(state);
}

}  // namespace ksn::st1
