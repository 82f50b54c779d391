// AMORTISSEMENT blocks: Rayleigh coefficients, modal ratios or one energy ratio.
#include <cmath>
#include <string>
#include <utility>

#include "dynamics_rows.hpp"
#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/spectre.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

using Kind = DampingSet::Kind;

ParseErrorKind damping_error(std::string detail) {
  return ParseErrorKind::malformed("amortissement", std::move(detail));
}

/// The value after the first KSI of the row.
std::expected<double, ParseErrorKind> read_ksi(const BuilderState& state, Toks s) {
  // Tokens ahead of KSI are skipped unread, so MODE 3 KSI 0.02 gives 0.02 and the mode number is
  // never used.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!s[i].is_word("ksi")) continue;
    auto v = read_value(state, s, i + 1);
    if (!v) return std::unexpected(v.error());
    return v->first;
  }
  return std::unexpected(damping_error("expected KSI <value>"));
}

// Needs an open block, since it dereferences the optional unchecked. FIN and the end of the deck
// both close through here, so the default law applies either way.
void finish_damping(BuilderState& state) {
  PendingDamping& p = *state.amortissement_block;
  // A set without a law damps every mode at 5 %.
  if (!p.law) {
    p.law = Kind::Energie;
    p.first = 0.05;
  }
  state.deck.damping_defs.push_back(DampingSet{*p.law, p.first, p.second, p.id, p.scale});
  state.amortissement_block.reset();
}

// Reads keyword and value pairs from index 1, past AUTOMATIQUE itself. Both coefficients stay in
// locals until the whole row has been read, so a refused row leaves the block as it was. A keyword
// left out counts as 0, and a repeated one keeps its last value.
std::expected<void, ParseErrorKind> automatique(const BuilderState& state, PendingDamping& p, Toks s) {
  double alpha = 0.0, beta = 0.0;
  for (std::size_t i = 1; i < s.size();) {
    if (!s[i].is(TokenKind::Ident)) {
      return std::unexpected(damping_error("expected MASSE/RIGIDITE, got " + optional_debug_text(&s[i])));
    }
    // The value is read before the keyword is checked, so an unknown word with an unreadable value
    // reports the value's error.
    auto v = read_value(state, s, i + 1);
    if (!v) return std::unexpected(v.error());
    const std::string word = ascii_lower(s[i].text());
    if (word == "masse") alpha = v->first;
    else if (word == "rigidite") beta = v->first;
    else return std::unexpected(damping_error(text::format("unknown AUTOMATIQUE keyword '{}'", word)));
    i = v->second;
  }
  p.law = Kind::Automatique;
  p.first = alpha;
  p.second = beta;
  return {};
}

}  // namespace

// The caller must make sure a block is open. Apart from FIN, a row only updates the pending block;
// nothing reaches the deck until finish_damping.
std::expected<void, ParseErrorKind> amortissement_line(BuilderState& state, Toks s) {
  const Token* first = s.get(0);
  if (first == nullptr || !first->is(TokenKind::Ident)) {
    return std::unexpected(damping_error("unexpected " + optional_debug_text(first)));
  }
  PendingDamping& p = *state.amortissement_block;
  const std::string word = ascii_lower(first->text());
  if (word == "fin") {
    finish_damping(state);
    return {};
  }
  if (word == "pond") {
    auto v = read_value(state, s, 1);
    if (!v) return std::unexpected(v.error());
    p.scale = v->first;
    return {};
  }
  if (word == "mode" || word == "energie") {
    auto ksi = read_ksi(state, s);
    if (!ksi) return std::unexpected(ksi.error());
    // ENERGIE replaces whatever law came before, while MODE sets one only when there is none.
    // After ENERGIE or AUTOMATIQUE, a MODE row still needs a readable KSI but changes nothing.
    if (word == "energie") {
      p.law = Kind::Energie;
      p.first = *ksi;
    } else if (!p.law) {
      p.law = Kind::ModeKsi;
      p.first = *ksi;
    } else if (*p.law == Kind::ModeKsi && std::fabs(*ksi - p.first) > 1e-12) {
      push_note(state, text::format("AMORTISSEMENT has per-mode damping (MODE ... KSI varies: {}, {}, ...) -- the "
                                    "converter uses a single representative modal xi for the CQC.",
                                    p.first, *ksi));
    }
    return {};
  }
  if (word == "automatique") return automatique(state, p, s);
  return std::unexpected(damping_error(text::format("unexpected keyword '{}'", word)));
}

std::expected<void, ParseErrorKind> amortissement_header(BuilderState& state, Toks args) {
  auto id = read_value(state, args, 0);
  if (!id) return std::unexpected(id.error());
  PendingDamping p;
  // The number is read as a real and rounded to an integer id.
  p.id = round_to_int64(id->first);
  // A block still open is replaced here without being recorded; if the id cannot be read, it stays
  // open.
  state.amortissement_block = std::move(p);
  return {};
}

void close_amortissement_at_end(BuilderState& state) {
  if (state.amortissement_block) finish_damping(state);
}

}  // namespace ksn::st1
