// Strict RESU blocks, ETAT and CONV EFFORT.
#include "ksn/st1/resu.hpp"

#include <algorithm>
#include <string>

#include "ksn/analysis/typed_envelope.hpp"
#include "ksn/output/dynamic.hpp"
#include "ksn/output/evaluator.hpp"
#include "ksn/st1/list.hpp"
#include "ksn/st1/staging.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

using Item = output::ResuItem;
using output::ResuSelection;


ParseErrorKind resu_error(std::string detail) { return ParseErrorKind::malformed("resu", std::move(detail)); }

// Selection for the strict blocks; entity_selection does the same for the lenient deck's own type.
ResuSelection selection_from_id_list(const IdList& list) {
  if (list.all) return ResuSelection::all();
  std::vector<std::int64_t> ids;
  for (const double v : list.values) ids.push_back(round_to_int64(v));
  return ResuSelection::of_ids(std::move(ids));
}

// Tells the items read from a static solve from MODE, SPECTRE and FLAMBEMENT, which finish_resu
// takes from the dynamic results.
bool is_static(const Item& item) {
  return item.kind == Item::Kind::Noeud || item.kind == Item::Kind::Appui ||
         item.kind == Item::Kind::Barre || item.kind == Item::Kind::Cable;
}

// Runs at the FIN of a strict block: it evaluates the collected items against the results present
// at that moment and appends the tables to the output. The request is moved out and the block
// closed first, so an error below does not leave the block open.
std::expected<void, ParseErrorKind> finish_resu(BuilderState& state) {
  const output::ResuRequest request = std::move(*state.pending_resu_eval);
  state.pending_resu_eval.reset();
  const analysis::Results* results = selected_results(state);
  // Refuses only when no result of any kind exists; a modal, spectrum or buckling result alone
  // lets the block through.
  if (results == nullptr && !state.modal_result && !state.spectrum_result && !state.buckling_factors) {
    return std::unexpected(resu_error("no EXEC before RESU"));
  }
  std::vector<output::OutputTable> tables;
  // The static solve is demanded only if an item needs it. A block with just MODE passes with null
  // results, while MODE plus NOEUD is refused without a static solve.
  if (std::any_of(request.items.begin(), request.items.end(), is_static)) {
    if (results == nullptr) {
      return std::unexpected(
          resu_error("RESU has static items (NOEUD/APPUI/BARRE/CABLE) but no static solve ran (EXEC CHARG)"));
    }
    const analysis::EnvelopeSources sources(*results);
    tables = output::evaluate_resu(request, state.deck.model, *results, sources, {}, {}, state.n_compression_positive);
  }
  output::DynamicResults dynamic;
  // These are pointers into the state, not copies; a result that was not computed is left unset.
  if (state.modal_result) dynamic.modal = &*state.modal_result;
  if (state.spectrum_result) dynamic.spectral = &*state.spectrum_result;
  if (state.buckling_factors) dynamic.buckling_factors = &*state.buckling_factors;
  // Dynamic tables are added after the static ones, so a block listing MODE before NOEUD still
  // prints the NOEUD table first.
  for (output::OutputTable& t : output::dynamic_result_tables(request, dynamic)) tables.push_back(std::move(t));
  for (const output::OutputTable& t : tables) {
    // A failed append stops the loop; tables appended before it stay in the output.
    if (auto ok = append_output(state, "resu", output::render_table(t) + "\n"); !ok) return ok;
  }
  return {};
}

// Pushed when a source or an id list on a row cannot be read for a reason other than an unresolved
// value; the row is then dropped.
constexpr std::string_view kResuItemNote =
    "RESU item not lowered -- an ETAT/PHASAGE/CABLE result table (prestress / phasing snapshot output) is not "
    "emitted by the converter; read the PHASAGE etat prints, or the tendon/loss helpers for per-cable forces.";

/// A source word, its id and the index after its list; `Dynamic` and 0 without one.
struct SourceRead {
  ResuSource source = ResuSource::Dynamic;
  DeckId id = 0;
  std::size_t next = 0;
};

// Reads an optional source at the start of a header or row. Any other first word is not an error:
// next stays 0, and the caller then looks for its item at the first token.
std::expected<SourceRead, ParseErrorKind> read_resu_source(const BuilderState& state, Toks toks) {
  static constexpr std::pair<std::string_view, ResuSource> kWords[] = {
      {"charg", ResuSource::Charg}, {"comb", ResuSource::Comb}, {"env", ResuSource::Env},
      {"surch", ResuSource::Surch}, {"etat", ResuSource::Etat}, {"phasage", ResuSource::Phasage}};
  const Token* first = toks.get(0);
  if (first == nullptr || !first->is(TokenKind::Ident)) return SourceRead{};
  const std::string word = ascii_lower(first->text());
  for (const auto& [w, source] : kWords) {
    if (w != word) continue;
    auto list = read_resolved_id_list(state, toks.from(1));
    if (!list) return std::unexpected(list.error());
    // TOUT or an empty list names no single source, so the result is the same as for no source at
    // all.
    if (list->first.all || list->first.values.empty()) return SourceRead{};
    // Only the first id is kept, but next passes the whole list. In CHARG 3 NOEUD 1 the list takes
    // one token, so the id is 3 and next is 2, the index of NOEUD.
    return SourceRead{source, round_to_int64(list->first.values[0]), 1 + list->second};
  }
  return SourceRead{};
}

// With TOUT the ids stay empty and only the flag speaks, so readers must test all first.
EntitySelection entity_selection(const IdList& list) {
  EntitySelection s;
  s.all = list.all;
  if (!list.all) {
    for (const double v : list.values) s.ids.push_back(round_to_int64(v));
  }
  return s;
}

}  // namespace

std::expected<void, ParseErrorKind> resu_header_lenient(BuilderState& state, Toks args) {
  auto source = read_resu_source(state, args);
  if (!source) return std::unexpected(source.error());
  // The sign convention is copied when the block opens, so a later CONV EFFORT does not change
  // this request.
  state.pending_resu = ResuRequest{source->source, source->id, {}, state.n_compression_positive};
  return {};
}

// Reads one row of a lenient block: an optional source, an item word, optional ids, then option
// words. Except at FIN it needs an open request. What it does not know is skipped or noted, where
// process_resu_item refuses.
std::expected<void, ParseErrorKind> process_resu_line(BuilderState& state, Toks row) {
  if (!row.empty() && row[0].is_word("fin")) {
    close_resu_at_end(state);
    return {};
  }
  auto source = read_resu_source(state, row);
  if (!source) {
    // Values that could not be resolved stay errors even in the lenient converter; other failures
    // cost only the row.
    if (refused_unresolved(source.error())) return std::unexpected(source.error());
    push_note(state, kResuItemNote);
    return {};
  }
  ResuRequest& block = *state.pending_resu;
  // The source is held by the block, not by the item: a source on a row replaces the one from the
  // header for the whole request.
  if (source->source != ResuSource::Dynamic) {
    block.source = source->source;
    block.id = source->id;
  }
  const Token* word = row.get(source->next);
  // A row with a source and nothing after it ends here, having only set the block's source.
  if (word == nullptr || !word->is(TokenKind::Ident)) return {};
  ResuItem item;
  // Everything is selected unless a number follows the item word, so BARRE CONTR takes all bars
  // and BARRE 4 CONTR only bar 4.
  item.selection.all = true;
  if (const Token* t = row.get(source->next + 1); t != nullptr && t->is(TokenKind::Number)) {
    auto list = read_resolved_id_list(state, row.from(source->next + 1));
    if (!list) {
      if (refused_unresolved(list.error())) return std::unexpected(list.error());
      push_note(state, kResuItemNote);
      return {};
    }
    item.selection = entity_selection(list->first);
  }
  static constexpr std::pair<std::string_view, ResuItem::Kind> kItems[] = {
      {"noeud", ResuItem::Kind::Noeud},       {"appui", ResuItem::Kind::Appui},
      {"barre", ResuItem::Kind::Barre},       {"cable", ResuItem::Kind::Cable},
      {"mode", ResuItem::Kind::Mode},         {"spectre", ResuItem::Kind::Spectre},
      {"historique", ResuItem::Kind::Historique}, {"flambement", ResuItem::Kind::Flambement}};
  const std::string lowered = ascii_lower(word->text());
  const auto kind = std::find_if(std::begin(kItems), std::end(kItems), [&](const auto& e) { return e.first == lowered; });
  // An unknown item word drops the row without a note.
  if (kind == std::end(kItems)) return {};
  item.kind = kind->second;
  // Bar forces are always asked for; the option words below add tables to them.
  item.effort = item.kind == ResuItem::Kind::Barre;
  // The scan starts right after the item word and so runs over the ids too, which match none of
  // the options.
  for (std::size_t i = source->next + 1; i < row.size(); ++i) {
    const Token& t = row[i];
    if (item.kind == ResuItem::Kind::Appui) item.loc = item.loc || t.is_word("loc");
    if (item.kind != ResuItem::Kind::Barre) continue;
    item.depla = item.depla || t.is_word("depla");
    item.contr = item.contr || t.is_word("contr");
    item.contrg = item.contrg || t.is_word("contrg");
    item.press = item.press || t.is_word("press");
  }
  block.items.push_back(std::move(item));
  return {};
}

// Shared by FIN and the end of the deck. It does nothing when no block is open, so it can be
// called without a check.
void close_resu_at_end(BuilderState& state) {
  if (!state.pending_resu) return;
  state.deck.resu_requests.push_back(std::move(*state.pending_resu));
  // Moving the request out does not empty the optional; the reset is what closes the block and
  // prevents a second push.
  state.pending_resu.reset();
}

// Opens a strict block, which must name its source and id, and SURCH is not among the sources
// taken. The id is read before the word is checked, so a row wrong in both reports the id.
std::expected<void, ParseErrorKind> resu_header(BuilderState& state, Toks args) {
  if (args.empty() || !args[0].is(TokenKind::Ident)) return std::unexpected(resu_error("expected a source keyword"));
  auto id = read_value(state, args, 1);
  if (!id) return std::unexpected(id.error());
  const std::string word = ascii_lower(args[0].text());
  output::ResuSourceKind kind;
  if (word == "charg") kind = output::ResuSourceKind::Charg;
  else if (word == "comb") kind = output::ResuSourceKind::Comb;
  else if (word == "env") kind = output::ResuSourceKind::Env;
  else if (word == "etat") kind = output::ResuSourceKind::Etat;
  else if (word == "phasage") kind = output::ResuSourceKind::Phasage;
  else return std::unexpected(resu_error(word));
  state.pending_resu_eval = output::ResuRequest{kind, round_to_int64(id->first), {}};
  return {};
}

std::expected<void, ParseErrorKind> process_resu_item(BuilderState& state, Toks row) {
  const Token* first = row.get(0);
  // A row that starts with anything but a word is an error here, while phasage_row ignores one.
  if (first == nullptr || !first->is(TokenKind::Ident)) return std::unexpected(resu_error(optional_debug_text(first)));
  const std::string word = ascii_lower(first->text());
  if (word == "fin") return finish_resu(state);
  if (word == "historique") {
    return std::unexpected(ParseErrorKind::malformed(
        "resu historique",
        "RESU HISTORIQUE (direct time integration) has no accelerogram input syntax yet (EXEC HISTORIQUE is "
        "rejected); refusing to accept an item that can never render"));
  }
  Item item;
  if (word == "noeud") item.kind = Item::Kind::Noeud;
  else if (word == "appui") item.kind = Item::Kind::Appui;
  else if (word == "barre") item.kind = Item::Kind::Barre;
  else if (word == "cable") item.kind = Item::Kind::Cable;
  else if (word == "mode") item.kind = Item::Kind::Mode;
  else if (word == "spectre") item.kind = Item::Kind::Spectre;
  else if (word == "flambement") item.kind = Item::Kind::Flambement;
  else return std::unexpected(resu_error(word));
  // Every remaining kind takes an id list directly after its word.
  auto list = read_resolved_id_list(state, row.from(1));
  if (!list) return std::unexpected(list.error());
  item.selection = selection_from_id_list(list->first);
  // The list reports how many tokens it took, and one more stands for the item word: in BARRE 1 2
  // CONTR it takes two, so the options start at index 3.
  const Toks rest = row.from(1 + list->second);
  if (item.kind == Item::Kind::Appui) {
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (!rest[i].is_word("loc")) {
        return std::unexpected(ParseErrorKind::malformed(
            "resu appui", text::format("unexpected token {} (expected LOC)", debug_text(rest[i]))));
      }
    }
    // The loop has refused everything but LOC, so any token left over means that LOC was given.
    item.loc = !rest.empty();
  } else if (item.kind == Item::Kind::Barre) {
    item.effort = true;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      item.depla = item.depla || rest[i].is_word("depla");
      item.contr = item.contr || rest[i].is_word("contr");
      item.contrg = item.contrg || rest[i].is_word("contrg");
      item.press = item.press || rest[i].is_word("press");
    }
  }
  state.pending_resu_eval->items.push_back(std::move(item));
  return {};
}

// The lenient converter only leaves a note. The strict one selects a stored phase state by its
// number in the deck, which counts from 1.
std::expected<void, ParseErrorKind> cmd_etat(BuilderState& state, Toks args) {
  if (state.lenient) {
    push_note(state, kPhasingNote);
    return {};
  }
  auto v = read_value(state, args, 0);
  if (!v) return std::unexpected(v.error());
  const std::int64_t n = round_to_int64(v->first);
  const std::size_t count = state.phase_states.size();
  // The lower bound is tested before the cast to unsigned. With no phase states the count is 0 and
  // every number is refused.
  if (n < 1 || static_cast<std::uint64_t>(n) > count) {
    return std::unexpected(ParseErrorKind::malformed("etat", text::format("phase {} out of range (1..={})", n, count)));
  }
  // Stored as a zero-based index: with three states ETAT 3 selects index 2, and ETAT 4 has already
  // been refused.
  state.selected_phase = static_cast<std::size_t>(n - 1);
  return {};
}

// Accepts exactly EFFORT followed by TRAC or COMP, and changes the state only after all checks
// have passed.
std::expected<void, ParseErrorKind> cmd_conv(BuilderState& state, Toks args) {
  const Token* first = args.get(0);
  if (first == nullptr || !first->is_word("effort")) {
    return std::unexpected(ParseErrorKind::malformed("conv", "expected EFFORT, got " + optional_debug_text(first)));
  }
  const Token* sign = args.get(1);
  const bool comp = sign != nullptr && sign->is_word("comp");
  // Past this test a false comp can only mean TRAC, so one flag carries the choice.
  if (!comp && !(sign != nullptr && sign->is_word("trac"))) {
    return std::unexpected(ParseErrorKind::malformed(
        "conv", "expected TRAC or COMP after CONV EFFORT, got " + optional_debug_text(sign)));
  }
  if (args.size() > 2) {
    return std::unexpected(ParseErrorKind::malformed(
        "conv", "unexpected trailing tokens after CONV EFFORT: " + optional_debug_text(args.get(2))));
  }
  // A strict block reads this at its FIN, a lenient one at its header.
  state.n_compression_positive = comp;
  return {};
}

}  // namespace ksn::st1
