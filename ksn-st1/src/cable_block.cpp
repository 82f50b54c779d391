// CABLE blocks of the lenient converter: the steel, count, bars and trace of one prestressing
// cable.
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "ksn/st1/staging_blocks.hpp"
#include "ksn/st1/undefined_refs.hpp"
#include "ksn/text/format.hpp"
#include "staging_common.hpp"

namespace ksn::st1 {
namespace {

// Collects one CABLE block into a pending cable and stores it in the deck at FIN. cable_header
// opens the block, and cable_row then takes each row and acts on its first word. Rows that begin
// with no word or an unknown one are ignored, and TRACE must come before the point rows for these
// to count.
constexpr std::string_view kSheathNote =
    "CABLE LG_GAINE / PAS_CABLE (sheath length / trace discretization) not lowered -- the converter emits one "
    "kestrane.Tendon per spanned bar from the passage-point trace; set the duct discretization on the kestrane "
    "tendon if needed.";

/// Identical cables tensioned together: below 2 counts as one.
std::int64_t simul_of(double v) { return std::max<std::int64_t>(round_to_int64(v), 1); }

// Both numbers are read before the cable is touched, so a bad SIMUL leaves the steel unchanged
// too. Only the first SIMUL on the row is used.
std::expected<void, ParseErrorKind> prec_row(const BuilderState& state, Toks s, DeckCable& cable) {
  auto prec = read_value(state, s, 1);
  if (!prec) return std::unexpected(prec.error());
  std::optional<std::int64_t> simul;
  for (std::size_t i = prec->second; i < s.size(); ++i) {
    if (!s[i].is_word("simul")) continue;
    auto v = read_value(state, s, i + 1);
    if (!v) return std::unexpected(v.error());
    simul = simul_of(v->first);
    break;
  }
  cable.prec = round_to_int64(prec->first);
  if (simul) cable.simul = *simul;
  return {};
}

/// X [value] Y [value] Z [value] in any order; the point, or the error of a coordinate.
std::expected<std::array<double, 3>, ParseErrorKind> trace_point(const BuilderState& state, Toks s) {
  std::array<double, 3> p{};
  for (std::size_t i = 0; i < s.size();) {
    const auto word = word_of(&s[i]);
    // Accepts exactly the one-letter words x, y and z, which keeps the index below within 0 to 2.
    // Other tokens are stepped over, and a missing coordinate stays 0: "X 2 Z 0.5" gives {2, 0,
    // 0.5}.
    if (!word || word->size() != 1 || (*word)[0] < 'x' || (*word)[0] > 'z') {
      ++i;
      continue;
    }
    auto v = read_value(state, s, i + 1);
    if (!v) return std::unexpected(v.error());
    p[static_cast<std::size_t>((*word)[0] - 'x')] = v->first;
    i = v->second;
  }
  return p;
}

}  // namespace

std::expected<void, ParseErrorKind> cable_header(BuilderState& state, Toks args) {
  auto id = read_value(state, args, 0);
  if (!id) return std::unexpected(id.error());
  PendingCable pending;
  pending.cable.id = round_to_int64(id->first);
  state.cable_block = std::move(pending);
  return {};
}

// Requires an open cable block and a statement with at least one token, as both are used untested.
std::expected<void, ParseErrorKind> cable_row(BuilderState& state, Toks s) {
  const auto word = word_of(&s[0]);
  if (!word) return {};
  PendingCable& pending = *state.cable_block;
  DeckCable& cable = pending.cable;
  if (*word == "fin") {
    // `cable` refers into the pending block, so it has to be moved out before the reset.
    state.deck.cable_defs.push_back(std::move(cable));
    state.cable_block.reset();
    return {};
  }
  if (*word == "prec") return prec_row(state, s, cable);
  if (*word == "simul") {
    auto v = read_value(state, s, 1);
    if (!v) return std::unexpected(v.error());
    cable.simul = simul_of(v->first);
  } else if (*word == "barre") {
    auto bars = read_bar_ids(state, s, 1);
    if (!bars) return std::unexpected(bars.error());
    auto kept = keep_bars(state, "cable", text::format("cable {}", cable.id), std::move(bars->ids));
    if (!kept) return std::unexpected(kept.error());
    // A further BARRE row replaces the bar list rather than extending it.
    cable.bars = std::move(*kept);
  } else if (*word == "trace") {
    // Stays set until the block ends, so the point rows may follow on separate statements.
    pending.trace_open = true;
  } else if (*word == "x" && pending.trace_open) {
    auto p = trace_point(state, s);
    if (!p) return std::unexpected(p.error());
    // Points keep the order of their rows. A point row is recognised by a leading X, even though
    // the coordinates after it may come in any order.
    cable.trace.push_back(*p);
  } else if (*word == "lg_gaine" || *word == "pas_cable") {
    // The text is constant and push_note drops repeats, so many such rows leave a single note.
    push_note(state, kSheathNote);
  }
  return {};
}

}  // namespace ksn::st1
