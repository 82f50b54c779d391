// PHASAGE blocks of the lenient converter: the construction-sequence rows and the loads of
// their inner CHARG lists.
#include <array>
#include <string>
#include <utility>

#include "activation_ids.hpp"
#include "ksn/st1/blocks.hpp"
#include "ksn/st1/list.hpp"
#include "ksn/st1/staging_blocks.hpp"
#include "ksn/st1/undefined_refs.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/keyword.hpp"
#include "staging_common.hpp"

namespace ksn::st1 {
namespace {

// Pushed when AGE directly follows the bar list; the bars are still activated and only the age is
// lost.
constexpr std::string_view kAgeNote =
    "ACTIVER BARRE ... AGE (per-bar activation age) not lowered -- the emitted solve_phasage clock (t0 + DATE "
    "steps) drives aging; set the bar's birth age on the kestrane Timeline if the per-element offset matters.";
// Chosen by the components, not by the load word: a bar row that gives none of FX, FY and FZ gets
// this note.
constexpr std::string_view kNonUniNote =
    "PHASAGE inner CHARG: a non-UNI bar load (LIN/CONC/...) was dropped -- add it on the kestrane PhaseLoads.";
constexpr std::string_view kUnknownLoadNote =
    "PHASAGE inner CHARG: an unrecognized load row was dropped -- add it on the kestrane PhaseLoads.";

/// Scans `s` from `i` for the two-letter components of `names` (each followed by a value);
/// every other token is skipped. True when at least one component was given.
template <std::size_t N>
std::expected<bool, ParseErrorKind> read_components(const BuilderState& state, Toks s, std::size_t i,
                                                    const std::array<std::string_view, N>& names,
                                                    std::array<double, N>& out) {
  bool any = false;
  while (i < s.size()) {
    const auto word = word_of(&s[i]);
    // Linear search of the names; k == N afterwards means that the word is no component.
    std::size_t k = 0;
    while (word && k < N && names[k] != *word) ++k;
    // Stepping one token here keeps the loop moving, so load words such as UNI are passed over
    // without an error.
    if (!word || k == N) {
      ++i;
      continue;
    }
    auto v = read_value(state, s, i + 1);
    if (!v) return std::unexpected(v.error());
    // The slot is the name's position, so with the node names FX 10 FZ 3 sets out[0] to 10 and
    // out[2] to 3. A component given twice keeps its last value, and one not given keeps what the
    // caller put there.
    out[k] = v->first;
    any = true;
    i = v->second;
  }
  return any;
}

// The order is the layout of the row's forces: FX fills index 0 and MZ index 5. Reordering the
// names would move the loads to other components.
constexpr std::array<std::string_view, 6> kNodeComponents = {"fx", "fy", "fz", "mx", "my", "mz"};
// Moments are not read on bars: MX is skipped like an unknown word, and a row with moments alone
// counts as having no component.
constexpr std::array<std::string_view, 3> kBarComponents = {"fx", "fy", "fz"};

// Takes the rows between an inner CHARG and its FIN; phasage_row calls it only while inner_charg
// holds a list. That FIN closes the list alone, and a second FIN, then handled by verb_row, closes
// the PHASAGE block.
std::expected<void, ParseErrorKind> inner_charg_row(BuilderState& state, Toks s, const std::string& word) {
  PendingPhasage& pending = *state.phasage_block;
  if (word == "fin") {
    pending.block.rows.emplace_back(StageLoads{std::move(*pending.inner_charg)});
    // Moving the list out leaves the optional engaged. Without the reset phasage_row would go on
    // sending rows here instead of to verb_row.
    pending.inner_charg.reset();
    return {};
  }
  if (word == "noeud") {
    auto node = read_value(state, s, 1);
    if (!node) return std::unexpected(node.error());
    PhasageNodeRow row{round_to_int64(node->first), {}};
    // The result is checked for an error only, so a NOEUD row without components is stored with
    // zero forces, while a BARRE row without them is dropped.
    auto given = read_components(state, s, node->second, kNodeComponents, row.forces);
    if (!given) return std::unexpected(given.error());
    pending.inner_charg->emplace_back(std::move(row));
    return {};
  }
  if (word == "barre") {
    auto bars = read_bar_ids(state, s, 1);
    if (!bars) return std::unexpected(bars.error());
    PhasageBarRow row{std::move(bars->ids), {}};
    auto given = read_components(state, s, bars->next, kBarComponents, row.forces);
    if (!given) return std::unexpected(given.error());
    if (*given) pending.inner_charg->emplace_back(std::move(row));
    else push_note(state, kNonUniNote);
    return {};
  }
  // An unknown load is not an error: the row is dropped with a note and the list stays open.
  push_note(state, kUnknownLoadNote);
  return {};
}

/// TENDRE ..., RELACHER ...: the cable ids of the list at token 1 (after an optional CABLE or
/// CABLES), TOUT being every cable closed so far.
std::expected<std::vector<DeckId>, ParseErrorKind> read_cable_ids(const BuilderState& state, Toks s) {
  std::size_t start = 1;
  if (const Token* t = s.get(1); t != nullptr && (t->is_word("cable") || t->is_word("cables"))) ++start;
  auto list = read_resolved_id_list(state, s.from(start));
  if (!list) return std::unexpected(list.error());
  std::vector<DeckId> ids;
  if (list->first.all) {
    for (const DeckCable& c : state.deck.cable_defs) ids.push_back(c.id);
  } else {
    // Ids are read as doubles and rounded. Unlike the supports and bars of ACTIVER, they do not go
    // through a keep check here.
    for (const double v : list->first.values) ids.push_back(round_to_int64(v));
  }
  return ids;
}

/// ACTIVER APPUI ...: the nodes of the listed supports (TOUT: every support so far); a node
/// without a support is left out with its note.
std::expected<std::vector<DeckId>, ParseErrorKind> support_nodes(BuilderState& state, Toks s) {
  // The list starts at token 2, after ACTIVER and APPUI.
  auto list = read_resolved_id_list(state, s.from(2));
  if (!list) return std::unexpected(list.error());
  // Filled for TOUT only, as the set that resolve_id_list expands it to; listed ids do not need
  // it.
  std::vector<model::Id> all;
  if (list->first.all) {
    for (const model::Support& support : state.deck.model.supports) all.push_back(support.node);
  }
  std::vector<DeckId> kept;
  for (const double v : resolve_id_list(list->first, all, state.env)) {
    const DeckId node = round_to_int64(v);
    // Three outcomes: an error ends the row, false leaves this node out, true keeps it.
    auto keep = keep_reference(state, "activer", "an activation", "support at node", node,
                               state.index.supports.contains(node));
    if (!keep) return std::unexpected(std::move(keep.error()));
    if (*keep) kept.push_back(node);
  }
  return kept;
}

std::expected<void, ParseErrorKind> activer_row(BuilderState& state, Toks s) {
  const auto what = word_of(s.get(1));
  PhasageBlock& block = state.phasage_block->block;
  // A bare ACTIVER APPUI names no support: the bars bring their own, as in a block without it.
  if (what == "appui" && s.size() == 2) {
    block.rows.emplace_back(ActivateSupports{});
    return {};
  }
  // Unlike a bare ACTIVER APPUI, a bare ACTIVER BARRE is refused, and this is tested before the
  // list is read.
  if (what == "barre" && s.size() == 2) return std::unexpected(missing_activation_ids("barre"));
  if (what == "appui") {
    auto nodes = support_nodes(state, s);
    if (!nodes) return std::unexpected(nodes.error());
    block.rows.emplace_back(ActivateSupports{std::move(*nodes)});
  } else if (what == "barre") {
    auto bars = read_bar_ids(state, s, 2);
    if (!bars) return std::unexpected(bars.error());
    if (const Token* t = s.get(bars->next); t != nullptr && t->is_word("age")) push_note(state, kAgeNote);
    // The bars go through the same kind of reference check as the supports, so the stored row
    // holds only the ids that were kept.
    auto kept = keep_bars(state, "activer", "an activation", std::move(bars->ids));
    if (!kept) return std::unexpected(kept.error());
    block.rows.emplace_back(ActivateBars{std::move(*kept)});
  }
  return {};
}

// Handles a row of the block itself, outside any inner CHARG. Each verb it lowers appends to the
// block's rows in deck order, so the sequence of the stages is the order of the rows.
std::expected<void, ParseErrorKind> verb_row(BuilderState& state, Toks s, const std::string& verb) {
  PendingPhasage& pending = *state.phasage_block;
  PhasageBlock& block = pending.block;
  if (verb == "fin") {
    state.deck.phasage_defs.push_back(std::move(block));
    // Both local references point into this optional, so nothing may use them after the reset.
    state.phasage_block.reset();
  } else if (verb == "date") {
    auto t = read_value(state, s, 1);
    if (!t) return std::unexpected(t.error());
    block.rows.emplace_back(ClockDate{t->first});
  } else if (verb == "etat") {
    // Numbers carry no sign in the token stream, so ETAT -1 names nothing.
    if (const Token* t = s.get(1); t != nullptr && t->is(TokenKind::Ident)) {
      // The name is kept as the token's text, without lowering its case.
      block.rows.emplace_back(EtatSnapshot{std::string(t->text())});
    } else if (t != nullptr && t->is(TokenKind::Number)) {
      // Rounding first makes ETAT 2 and ETAT 2.0 give the same name, "2".
      block.rows.emplace_back(EtatSnapshot{text::format("{}", round_to_int64(t->value()))});
    }
  } else if (verb == "charg") {
    // An empty list is enough to switch modes: from the next row on, phasage_row sends everything
    // to inner_charg_row until FIN.
    pending.inner_charg.emplace();
  } else if (verb == "tendre" || verb == "tendre_banc") {
    auto ids = read_cable_ids(state, s);
    if (!ids) return std::unexpected(ids.error());
    // Both tensioning verbs make the same kind of row; the flag alone tells the bench variant
    // apart.
    block.rows.emplace_back(TendonTension{std::move(*ids), verb == "tendre_banc"});
  } else if (verb == "relacher" || verb == "relacher_banc") {
    auto ids = read_cable_ids(state, s);
    if (!ids) return std::unexpected(ids.error());
    block.rows.emplace_back(BenchRelease{std::move(*ids)});
  } else if (verb == "activer") {
    return activer_row(state, s);
  } else {
    // Other verbs leave a note and the block goes on: DESACTIVER, for one, ends here and adds no
    // row.
    push_note(state, text::format("PHASAGE verb '{}' not lowered -- the converter handles "
                                  "ACTIVER/DATE/TENDRE/RELACHER/ETAT/CHARG; rebuild the rest on the kestrane "
                                  "Timeline.",
                                  text::ascii_upper(verb)));
  }
  return {};
}

}  // namespace

// The block is built aside and stored last, so a header that cannot be read leaves the state's
// block as it was.
std::expected<void, ParseErrorKind> phasage_header(BuilderState& state, Toks args) {
  auto h = read_block_header(state, args);
  if (!h) return std::unexpected(h.error());
  PendingPhasage pending;
  pending.block.number = h->id;
  pending.block.name = std::move(h->title);
  state.phasage_block = std::move(pending);
  return {};
}

// Needs an open block, since the optional is dereferenced unchecked. A row that does not start
// with a word is ignored.
std::expected<void, ParseErrorKind> phasage_row(BuilderState& state, Toks s) {
  const auto word = word_of(&s[0]);
  if (!word) return {};
  if (state.phasage_block->inner_charg) return inner_charg_row(state, s, *word);
  return verb_row(state, s, *word);
}

}  // namespace ksn::st1
