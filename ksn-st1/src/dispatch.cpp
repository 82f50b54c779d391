// Routing of one statement, in a fixed order: skipped regions, open blocks, assignments,
// continuation rows, then the command table.
#include "ksn/st1/dispatch.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "ksn/model/records.hpp"
#include "ksn/st1/assign.hpp"
#include "ksn/st1/blocks.hpp"
#include "ksn/st1/cara.hpp"
#include "ksn/st1/charg.hpp"
#include "ksn/st1/charg_comb.hpp"
#include "ksn/st1/deferred.hpp"
#include "ksn/st1/env_block.hpp"
#include "ksn/st1/exec.hpp"
#include "ksn/st1/fire_blocks.hpp"
#include "ksn/st1/resu.hpp"
#include "ksn/st1/sortie.hpp"
#include "ksn/st1/staging.hpp"
#include "ksn/st1/staging_blocks.hpp"
#include "ksn/st1/geometry.hpp"
#include "ksn/st1/materials.hpp"
#include "ksn/st1/spectre.hpp"
#include "ksn/st1/supports.hpp"
#include "ksn/st1/tablier.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/text/format.hpp"
#include "open_block.hpp"

namespace ksn::st1 {
namespace {

enum class Modes : std::uint8_t { Both, StrictOnly, LenientOnly };

/// One row of the command table: the word, its handler, the modes it exists in, and the
/// continuation context it opens (its later rows go to `handler` whole), either always or
/// only when the command has no argument.
struct Command {
  std::string_view word;
  CommandHandler handler;
  Modes modes = Modes::Both;
  ContinuationContext context = ContinuationContext::None;
  bool context_when_bare = false;
};

// A FIN that closes no open block is passed over in both modes, so that a deck reads the same
// as text and as a file: many legacy decks end with one.
std::expected<void, ParseErrorKind> consume_fin(BuilderState&, Toks) { return {}; }

std::expected<void, ParseErrorKind> resu_command(BuilderState& state, Toks args) {
  return state.lenient ? resu_header_lenient(state, args) : resu_header(state, args);
}

// PHASAGE runs the staged solve in a strict deck. In the converter a numbered PHASAGE opens a
// timeline block, while a bare one (a staged solve request) is only noted.
std::expected<void, ParseErrorKind> phasage_command(BuilderState& state, Toks args) {
  if (!state.lenient) return cmd_phasage(state, args);
  if (args.empty()) {
    push_note(state, kPhasingNote);
    return {};
  }
  return phasage_header(state, args);
}

constexpr std::array<Command, 40> kCommands = {{
    {"noeud", cmd_noeud, Modes::Both, ContinuationContext::Noeud},
    {"gener", cmd_gener},
    {"barre", cmd_barre, Modes::Both, ContinuationContext::Barre},
    {"beta", cmd_beta},
    {"art", cmd_art},
    {"exc", cmd_exc, Modes::Both, ContinuationContext::Exc},
    {"appui", cmd_appui, Modes::Both, ContinuationContext::Appui, /*context_when_bare=*/true},
    {"cons", cmd_cons, Modes::Both, ContinuationContext::Cons},
    {"ec", ecrire_statement},
    {"ecrire", ecrire_statement},
    {"dim", cmd_dim},
    {"get", cmd_get},
    {"titre", titre_command},
    {"option", option_command},
    {"fin", consume_fin},
    {"charg", cmd_charg},
    {"cara", cmd_cara, Modes::Both, ContinuationContext::Cara},
    {"env", env_header, Modes::LenientOnly},
    {"feu", feu_header, Modes::LenientOnly},
    {"acier", acier_header, Modes::LenientOnly},
    {"prec", prec_header, Modes::LenientOnly},
    {"accelerogramme", accelerogramme_header, Modes::LenientOnly},
    {"accelerogram", accelerogramme_header, Modes::LenientOnly},
    {"exec", cmd_exec},
    {"resu", resu_command},
    {"etat", cmd_etat},
    {"conv", cmd_conv},
    {"activer", cmd_activer},
    {"desactiver", cmd_desactiver},
    {"phasage", phasage_command},
    {"materiau", materiau_header, Modes::LenientOnly},
    {"cable", cable_header, Modes::LenientOnly},
    {"exposition", exposition_header, Modes::LenientOnly},
    {"section", section_header, Modes::LenientOnly},
    {"armature", armature_header, Modes::LenientOnly},
    {"incendie", incendie_header, Modes::LenientOnly},
    {"tablier", tablier_header, Modes::LenientOnly},
    {"spectre", spectre_header, Modes::LenientOnly},
    {"amortissement", amortissement_header, Modes::LenientOnly},
    {"sortie", sortie_command, Modes::LenientOnly},
}};

const Command* find_command(std::string_view word, bool lenient) {
  for (const Command& c : kCommands) {
    if (c.word != word) continue;
    if ((c.modes == Modes::StrictOnly && lenient) || (c.modes == Modes::LenientOnly && !lenient)) {
      return nullptr;
    }
    return &c;
  }
  return nullptr;
}

/// Whether `word` is a command only the lenient converter takes.
bool converter_only(std::string_view word) {
  return std::ranges::any_of(kCommands, [&](const Command& c) { return c.word == word && c.modes == Modes::LenientOnly; });
}

/// Steps over the deferred regions; true when the statement is consumed by one.
bool skipped(BuilderState& state, Toks statement) {
  const Token& first = statement[0];
  if (state.skip_to_fin) {
    if (first.is_word("fin")) state.skip_to_fin = false;
    return true;
  }
  if (state.skip_to_command) {
    if (first.is_word("fin")) {
      state.skip_to_command = false;
      return true;
    }
    if (first.is(TokenKind::Ident) && is_command_word(ascii_lower(first.text()))) {
      state.skip_to_command = false;
      return false;
    }
    return true;
  }
  return false;
}

/// NAME = ... or NAME(index) = ...; nothing when the statement is no assignment.
std::optional<std::expected<void, ParseErrorKind>> assignment(BuilderState& state, Toks s) {
  if (s.size() < 2 || !s[0].is(TokenKind::Ident)) return std::nullopt;
  if (s[1].is(TokenKind::Eq)) return assign_statement(state, s[0].text(), s.from(2));
  if (!s[1].is(TokenKind::LParen)) return std::nullopt;
  int depth = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i].is(TokenKind::LParen)) {
      ++depth;
    } else if (s[i].is(TokenKind::RParen) && --depth == 0) {
      if (i + 1 < s.size() && s[i + 1].is(TokenKind::Eq)) {
        return assign_array_element(state, s[0].text(), s.range(2, i), s.from(i + 2));
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

/// A statement taken by an open block: once handled, it counts as one record kept for the
/// script, named by its first word.
std::expected<void, ParseErrorKind> kept_row(BuilderState& state, Toks statement,
                                             std::expected<void, ParseErrorKind> handled) {
  if (!handled) return handled;
  const Token& first = statement[0];
  return count_script_record(state, first.is(TokenKind::Ident) ? ascii_lower(first.text()) : std::string("row"));
}

}  // namespace

bool continues_context(const BuilderState& state, Toks statement) {
  const Token& first = statement[0];
  if (first.is(TokenKind::Number)) return true;
  if (!first.is(TokenKind::Ident)) return false;
  const std::string word = ascii_lower(first.text());
  const bool list_name = state.env.list(first.text()).has_value();
  switch (state.context) {
    case ContinuationContext::Cara: return word == "tout" || is_cara_keyword(word) || list_name;
    case ContinuationContext::CaraPse: return is_cara_pse_keyword(word);
    case ContinuationContext::Cons:
    case ContinuationContext::Exc: return word == "tout" || list_name;
    case ContinuationContext::Noeud:
    case ContinuationContext::Barre:
    case ContinuationContext::Appui: return !is_command_word(word);
    case ContinuationContext::None: return false;
  }
  return false;
}

std::expected<void, ParseErrorKind> option_command(BuilderState& state, Toks args) {
  if (args.empty() || !args[0].is(TokenKind::Ident)) {
    return std::unexpected(ParseErrorKind::malformed("option", "expected PLANE/GRILL/SPATIALE"));
  }
  const std::string word = ascii_lower(args[0].text());
  const auto option = model::analysis_option_from_keyword(word);
  if (!option) return std::unexpected(ParseErrorKind::malformed("option", word));
  state.deck.model.option = *option;
  return {};
}

std::expected<void, ParseErrorKind> titre_command(BuilderState& state, Toks args) {
  if (args.empty() || !args[0].is(TokenKind::QuotedString)) {
    return std::unexpected(ParseErrorKind::malformed("titre", "expected a quoted string"));
  }
  state.deck.title = args[0].text();
  return {};
}

std::expected<void, ParseErrorKind> dispatch_command(BuilderState& state, Toks statement) {
  if (auto ok = refuse_command_in_open_block(state, statement); !ok) return ok;
  if (skipped(state, statement)) return {};
  if (state.appui_el) return el_continuation(state, statement);
  if (state.pending_cara_var) {
    if (is_cara_var_station(statement)) return cara_var_station(state, statement);
    if (auto ok = close_cara_var(state); !ok) return ok;
  }
  if (state.comb_case) return process_comb_line(state, statement);
  if (state.env_block) return kept_row(state, statement, process_env_line(state, statement));
  if (auto line = process_block_line(state, statement)) return kept_row(state, statement, std::move(*line));
  if (state.pending_resu) return kept_row(state, statement, process_resu_line(state, statement));
  if (auto line = process_staging_line(state, statement)) return kept_row(state, statement, std::move(*line));
  if (auto line = process_fire_line(state, statement)) return kept_row(state, statement, std::move(*line));
  if (state.tablier_block) return kept_row(state, statement, tablier_line(state, statement));
  if (auto line = process_dynamics_line(state, statement)) return kept_row(state, statement, std::move(*line));
  if (auto assigned = assignment(state, statement)) return *assigned;
  if (state.open_case) return charg_row(state, statement);
  if (state.pending_resu_eval) return kept_row(state, statement, process_resu_item(state, statement));
  bool ended_context = false;
  if (state.context != ContinuationContext::None) {
    if (continues_context(state, statement)) return state.context_rows(state, statement);
    state.context = ContinuationContext::None;
    state.context_rows = nullptr;
    ended_context = true;
  }
  if (auto ok = flush_pending_sections(state); !ok) return ok;
  if (ended_context && statement[0].is_word("fin")) return {};
  const Token& first = statement[0];
  if (!first.is(TokenKind::Ident)) {
    return std::unexpected(ParseErrorKind::malformed(
        "?", text::format("command must start with a keyword, got {}", optional_debug_text(&first))));
  }
  const std::string word = ascii_lower(first.text());
  // TABLIER is the carriageway header of the lenient converter; everywhere else it and the
  // other deferred words record their note and skip what belongs to them.
  const bool deferred = is_deferred_command(word) && !(state.lenient && word == "tablier");
  if (deferred) {
    push_note(state, deferred_note(word));
    if (is_block_deferred(word)) {
      state.skip_to_fin = true;
      state.skipped_block = word == "tablier" ? "tablier" : "";
      state.block_line = deck_line(state);
    }
    else if (word == "dess" || word == "etude") state.skip_to_command = true;
    return {};
  }
  const Command* command = find_command(word, state.lenient);
  if (command == nullptr) return std::unexpected(UnknownCommand{word, !state.lenient && converter_only(word)});
  if (command->context != ContinuationContext::None &&
      (!command->context_when_bare || statement.size() == 1)) {
    state.context = command->context;
    state.context_rows = command->handler;
  }
  auto handled = command->handler(state, statement.from(1));
  if (handled && block_open(state)) state.block_line = deck_line(state);
  return handled;
}

}  // namespace ksn::st1
