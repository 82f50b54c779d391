// CHARG BARRE rows: UNI, CON, LIN and PAR bar loads.
#include "ksn/st1/charg_bar.hpp"

#include <cmath>
#include <string>

#include "charg_common.hpp"
#include "entity_list.hpp"
#include "ksn/st1/model_records.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

using detail::malformed;
using detail::read_into;
using model::LoadFrame;

/// The frame a GLO, LOC or PRO word names.
std::optional<LoadFrame> frame_word(std::string_view word) {
  // Compares in lower case, as does force_word, so callers pass the word through ascii_lower
  // first.
  if (word == "glo") return LoadFrame::Global;
  if (word == "loc") return LoadFrame::Local;
  if (word == "pro") return LoadFrame::Projected;
  return std::nullopt;
}

/// The index 0..2 of an FX, FY or FZ word.
std::optional<std::size_t> force_word(std::string_view word) {
  // The result is used directly as an index into the x, y, z component arrays.
  if (word == "fx") return 0;
  if (word == "fy") return 1;
  if (word == "fz") return 2;
  return std::nullopt;
}

/// Reads `n` values from `i` into `out[0..n)`; the index after them.
std::expected<std::size_t, ParseErrorKind> read_n(const BuilderState& state, Toks args, std::size_t i,
                                                  std::size_t n, double* out) {
  // Asks read_into for all n values and does not stop at the end of the row, so n is a required
  // count and not an upper limit as in bare_values.
  for (std::size_t k = 0; k < n; ++k) {
    auto next = read_into(state, args, i, out[k]);
    if (!next) return std::unexpected(next.error());
    i = *next;
  }
  return i;
}

/// The relative range of a LIN load on bar `value`; refused outside 0 <= x1 <= x2 <= 1.
std::expected<std::pair<double, double>, ParseErrorKind> lin_range(const BuilderState& state, const LinClauses& c,
                                                                   double value) {
  // Without XL the load covers the whole bar, from 0 to 1, and ABS makes no difference.
  double x1 = 0.0, x2 = 1.0;
  // ABS positions are lengths along the bar and are divided by its own length: XL 1 3 on a bar of
  // length 4 gives 0.25 and 0.75. The same clause can therefore give a different range on each bar
  // of the list.
  if (c.abs && c.has_xl) {
    auto length = bar_length(state, truncate_to_int64(value), "lin");
    if (!length) return std::unexpected(length.error());
    if (*length > 0.0) {
      x1 = c.x1 / *length;
      x2 = c.x2 / *length;
    } else {
      // A bar of zero length has nothing to divide by, so it takes the full range.
      return std::pair{0.0, 1.0};
    }
  } else if (c.has_xl) {
    x1 = c.x1;
    x2 = c.x2;
  }
  // Written as a negation so that NaN, which fails every comparison, is refused as well. Equal
  // ends pass. There is no tolerance: XL 1 5 with ABS on a bar of length 4 gives x2 = 1.25 and is
  // refused.
  if (!(0.0 <= x1 && x1 <= x2 && x2 <= 1.0)) {
    return std::unexpected(malformed(
        "lin", text::format("XL {} {} (relative) on bar {} must satisfy 0 \u2264 x1 \u2264 x2 \u2264 1", x1, x2, value)));
  }
  return std::pair{x1, x2};
}

}  // namespace

// Reads the clauses shared by UNI and CON, in any order. A force that is not named stays 0, a
// repeated word keeps its last value, and an empty clause list yields zero forces in the default
// frame.
std::expected<BarLoadComponents, ParseErrorKind> read_bar_load_components(const BuilderState& state, Toks args) {
  BarLoadComponents out;
  double f[3] = {0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < args.size();) {
    if (!args[i].is(TokenKind::Ident)) return std::unexpected(malformed("barre-load", debug_text(args[i])));
    const std::string word = ascii_lower(args[i].text());
    if (const auto frame = frame_word(word)) {
      out.frame = *frame;
      ++i;
    } else if (const auto k = force_word(word)) {
      // k is 0 to 2, so "FY -5" writes f[1].
      auto next = read_into(state, args, i + 1, f[*k]);
      if (!next) return std::unexpected(next.error());
      i = *next;
    } else {
      return std::unexpected(malformed("barre-load", text::format("unknown keyword '{}'", word)));
    }
  }
  out.fx = f[0];
  out.fy = f[1];
  out.fz = f[2];
  return out;
}

// ABS and XL are just recorded here. Turning them into a relative range needs a bar length, so
// lin_range does that later for each bar.
std::expected<LinClauses, ParseErrorKind> read_lin_clauses(const BuilderState& state, Toks args) {
  LinClauses c;
  for (std::size_t i = 0; i < args.size();) {
    if (!args[i].is(TokenKind::Ident)) return std::unexpected(malformed("lin", debug_text(args[i])));
    const std::string word = ascii_lower(args[i].text());
    // Preset for words that take no value; XL and the force words replace it with the index after
    // their two values.
    std::expected<std::size_t, ParseErrorKind> next = i + 1;
    if (word == "abs") {
      c.abs = true;
    } else if (word == "rel") {
      // Relative is the default; REL does not cancel an earlier ABS.
    } else if (const auto frame = frame_word(word)) {
      c.frame = *frame;
    } else if (word == "xl") {
      double x[2];
      next = read_n(state, args, i + 1, 2, x);
      c.has_xl = true;
      c.x1 = x[0];
      c.x2 = x[1];
    } else if (const auto k = force_word(word)) {
      double w[2];
      next = read_n(state, args, i + 1, 2, w);
      c.start[*k] = w[0];
      c.end[*k] = w[1];
    } else {
      return std::unexpected(malformed("lin", text::format("unknown keyword '{}'", word)));
    }
    if (!next) return std::unexpected(next.error());
    i = *next;
  }
  return c;
}

// A force word takes three values: at the origin, in the middle and at the far end. "FY 0 -8 0"
// sets origin[1] = 0, mid[1] = -8 and extremity[1] = 0. Directions that are not named keep the
// defaults of ParClauses.
std::expected<ParClauses, ParseErrorKind> read_par_clauses(const BuilderState& state, Toks args) {
  ParClauses c;
  for (std::size_t i = 0; i < args.size();) {
    if (!args[i].is(TokenKind::Ident)) return std::unexpected(malformed("par", debug_text(args[i])));
    const std::string word = ascii_lower(args[i].text());
    if (const auto frame = frame_word(word)) {
      c.frame = *frame;
      ++i;
      // A frame word has no values, so the force reading below must be skipped.
      continue;
    }
    const auto k = force_word(word);
    if (!k) return std::unexpected(malformed("par", text::format("unknown keyword '{}'", word)));
    double w[3];
    auto next = read_n(state, args, i + 1, 3, w);
    if (!next) return std::unexpected(next.error());
    c.origin[*k] = w[0];
    c.mid[*k] = w[1];
    c.extremity[*k] = w[2];
    i = *next;
  }
  return c;
}

// Straight distance between the two end nodes: ends at (0, 0, 0) and (3, 0, 4) give 5. The bar and
// both nodes must already be in the index, so a LIN row with ABS and XL has to come after them in
// the deck. The label names the caller's subject in the error.
std::expected<double, ParseErrorKind> bar_length(const BuilderState& state, model::Id id, const char* label) {
  const auto& model = state.deck.model;
  const auto bar = state.index.bars.find(id);
  if (bar == state.index.bars.end()) return std::unexpected(malformed(label, text::format("unknown bar {}", id)));
  // The index maps an id to a position in the model's vector, for bars and nodes alike.
  const model::Bar& b = model.bars[bar->second];
  const auto n1 = state.index.nodes.find(b.n1);
  if (n1 == state.index.nodes.end()) return std::unexpected(malformed(label, text::format("unknown node {}", b.n1)));
  const auto n2 = state.index.nodes.find(b.n2);
  if (n2 == state.index.nodes.end()) return std::unexpected(malformed(label, text::format("unknown node {}", b.n2)));
  const model::Vec3& p = model.nodes[n1->second].pos;
  const model::Vec3& q = model.nodes[n2->second].pos;
  const double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Reads the bar list, the kind word and then the clauses, builds one load per listed bar and hands
// them all to append_loads at the end. An error on the way therefore adds nothing, even when
// earlier bars of the list were fine.
std::expected<void, ParseErrorKind> charg_barre_line(BuilderState& state, Toks args) {
  auto list = read_entity_list(state, args, 0, Entities::Bars);
  if (!list) return std::unexpected(list.error());
  const Token* kind = args.get(list->next);
  if (kind == nullptr || !kind->is(TokenKind::Ident)) {
    return std::unexpected(malformed("barre-load", "expected UNI/CON/LIN"));
  }
  const std::string word = ascii_lower(kind->text());
  // A new view that starts after the kind word, so the clause readers count from 0.
  const Toks clauses = args.from(list->next + 1);
  if (auto ok = detail::room_for_loads(state, "barre-load", list->values.size()); !ok) return ok;
  std::vector<model::Load> loads;
  if (word == "uni" || word == "con") {
    double at = 0.0;
    std::size_t start = 0;
    // CON has its position as a bare value before the clauses: "CON 0.5 FY -10" gives at = 0.5 and
    // fy = -10. UNI starts with the clauses themselves, so start stays 0.
    if (word == "con") {
      auto next = read_into(state, clauses, 0, at);
      if (!next) return std::unexpected(next.error());
      start = *next;
    }
    auto c = read_bar_load_components(state, clauses.from(start));
    if (!c) return std::unexpected(c.error());
    for (const double v : list->values) {
      const model::Id bar = truncate_to_int64(v);
      if (word == "uni") {
        loads.push_back(model::BarUniform{c->frame, bar, c->fx, c->fy, c->fz});
      } else {
        loads.push_back(model::BarConcentrated{c->frame, bar, at, c->fx, c->fy, c->fz});
      }
    }
  } else if (word == "lin") {
    auto c = read_lin_clauses(state, clauses);
    if (!c) return std::unexpected(c.error());
    for (const double v : list->values) {
      // Worked out per bar because ABS depends on the length; a single bar with a bad range
      // refuses the whole row.
      auto range = lin_range(state, *c, v);
      if (!range) return std::unexpected(range.error());
      loads.push_back(model::BarLinear{c->frame, truncate_to_int64(v), c->start[0], c->start[1], c->start[2],
                                       c->end[0], c->end[1], c->end[2], range->first, range->second});
    }
  } else if (word == "par") {
    auto c = read_par_clauses(state, clauses);
    if (!c) return std::unexpected(c.error());
    for (const double v : list->values) {
      // Passed station by station, x, y, z at the origin, then in the middle, then at the far end.
      loads.push_back(model::BarParabolic{c->frame, truncate_to_int64(v), c->origin[0], c->origin[1], c->origin[2],
                                          c->mid[0], c->mid[1], c->mid[2], c->extremity[0], c->extremity[1],
                                          c->extremity[2]});
    }
  } else {
    return std::unexpected(malformed("barre-load", word));
  }
  return detail::append_loads(state, "barre-load", std::move(loads));
}

}  // namespace ksn::st1
