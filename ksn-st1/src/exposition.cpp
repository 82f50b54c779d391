// EXPOSITION blocks of the lenient converter: the gas curves and protections that heat the
// faces of fire sections, lowered onto the exposure curves of the fire engine.
#include <cmath>
#include <string>
#include <utility>

#include "ksn/st1/builder_state.hpp"
#include "fire_rows.hpp"
#include "ksn/st1/fire_blocks.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

using Kind = ExpositionBlock::Kind;

/// Convection coefficient of a deck's user table, W/(m2 K).
constexpr double kTableConvection = 50.0;

// Scans the tokens of `s` from `i` into `b`, which the header and the following lines share, so
// pairs add up across rows. A number starts a time and temperature pair, a known word sets a
// field, and anything else is stepped over without an error. With `loi_gaz 0 20 600 800` the kind
// becomes Table and the rows are (0, 20) and (600, 800).
std::expected<void, ParseErrorKind> exposition_row(const BuilderState& state, ExpositionBlock& b, Toks s,
                                                   std::size_t i) {
  while (i < s.size()) {
    if (s[i].is(TokenKind::Number)) {
      auto t = read_value(state, s, i);
      if (!t) return std::unexpected(t.error());
      i = t->second;
      // A time that ends the statement has no temperature and is dropped.
      if (i >= s.size()) break;
      auto temp = read_value(state, s, i);
      if (!temp) return std::unexpected(temp.error());
      // Pairs are stored whatever the kind is, and only a block that ends up as Table uses them.
      b.table.emplace_back(t->first, temp->first);
      i = temp->second;
      continue;
    }
    if (!s[i].is(TokenKind::Ident)) {
      ++i;
      continue;
    }
    const std::string word = ascii_lower(s[i].text());
    if (word == "temp" || word == "protection") {
      auto v = read_value(state, s, i + 1);
      if (!v) return std::unexpected(v.error());
      if (word == "temp") {
        b.kind = Kind::Temp;
        b.temp = v->first;
      } else {
        // Leaves the kind alone, so a block giving only a protection is still Unset.
        b.protection = v->first;
      }
      i = v->second;
      continue;
    }
    // The last exposure word read wins. `adiabatic` is a separate flag, so no later word undoes
    // it.
    if (word == "cn") b.kind = Kind::Cn;
    else if (word == "hc") b.kind = Kind::Hc;
    else if (word == "hcm") b.kind = Kind::Hcm;
    else if (word == "loi_gaz" || word == "loi_paroi") b.kind = Kind::Table;
    else if (word == "adiabatic" || word == "adiabatique") b.adiabatic = true;
    ++i;
  }
  return {};
}

/// The block as a fire definition, or the note of why it cannot be one.
void finish_exposition(BuilderState& state, ExpositionBlock b) {
  // Tested before the kind: an adiabatic block drops its curve, table and protection.
  if (b.adiabatic) {
    state.deck.fire_defs.emplace_back(Adiabatic{b.number});
    return;
  }
  using Curve = fire::ExposureCurve;
  // The standard curve is the starting value, which Cn keeps as it is.
  std::expected<Curve, fire::ExposureCurveError> curve = Curve::of_kind(Curve::Kind::Standard);
  switch (b.kind) {
    case Kind::Cn: break;
    case Kind::Hc: curve = Curve::of_kind(Curve::Kind::Hydrocarbon); break;
    case Kind::Hcm: curve = Curve::of_kind(Curve::Kind::ModifiedHydrocarbon); break;
    case Kind::Temp:
      curve = Curve::constant(b.temp.value_or(20.0));
      if (!curve) {
        push_note(state, text::format("EXPOSITION {} TEMP ignored -- {}", b.number, curve.error().message()));
        return;
      }
      break;
    case Kind::Table:
      curve = Curve::from_table(std::move(b.table), kTableConvection);
      if (!curve) {
        push_note(state, text::format("EXPOSITION {} LOI_GAZ/LOI_PAROI table ignored -- {}", b.number,
                                      curve.error().message()));
        return;
      }
      break;
    case Kind::Unset:
      push_note(state, text::format("EXPOSITION {} has no recognized exposure type "
                                    "(CN/HC/HCM/TEMP/ADIABATIQUE/LOI_GAZ/LOI_PAROI) -- not lowered",
                                    b.number));
      return;
  }
  // A resistance is a thickness over a conductivity: never negative, never infinite.
  const double p = b.protection.value_or(0.0);
  // Negative, infinite and NaN values become 0. A -0.0 passes the test, and the `+ 0.0` below
  // turns it into +0.0.
  const double protection = std::isfinite(p) && p >= 0.0 ? p : 0.0;
  state.deck.fire_defs.emplace_back(Exposure{std::move(*curve), protection + 0.0, b.number});
}

}  // namespace

// Reads an optional `feu`, the number, then the rest as a first row. The block is either lowered
// at once or kept in the state for `exposition_line` to continue.
std::expected<void, ParseErrorKind> exposition_header(BuilderState& state, Toks args) {
  std::size_t i = 0;
  if (const Token* t = args.get(0); t != nullptr && t->is_word("feu")) i = 1;
  auto number = read_value(state, args, i);
  if (!number) return std::unexpected(number.error());
  ExpositionBlock b;
  b.number = round_to_int64(number->first);
  bool fin = false;
  // `exposition_row` skips `fin` like an unknown word, so it is looked for here, at any position
  // after the number.
  for (std::size_t j = number->second; j < args.size(); ++j) fin = fin || args[j].is_word("fin");
  if (auto ok = exposition_row(state, b, args, number->second); !ok) return ok;
  // `3 cn` is complete on its own, while `3 loi_gaz 0 20` without `fin` stays open for more pairs.
  const bool complete = fin || b.adiabatic || (b.kind != Kind::Table && b.kind != Kind::Unset);
  if (complete) finish_exposition(state, std::move(b));
  else state.exposition_block = std::move(b);
  return {};
}

// Needs a non-empty `s` and an open block. `fin` closes the block only as the first token; further
// along the line it is skipped.
std::expected<void, ParseErrorKind> exposition_line(BuilderState& state, Toks s) {
  if (s[0].is_word("fin")) {
    ExpositionBlock b = std::move(*state.exposition_block);
    // Moving from the optional's value leaves it engaged; without the reset,
    // `close_exposition_at_end` would lower the block again.
    state.exposition_block.reset();
    finish_exposition(state, std::move(b));
    return {};
  }
  // Items read before a failing one stay in the block.
  return exposition_row(state, *state.exposition_block, s, 0);
}

// A block still open when this is called is lowered as if `fin` had been read.
void close_exposition_at_end(BuilderState& state) {
  if (!state.exposition_block) return;
  ExpositionBlock b = std::move(*state.exposition_block);
  state.exposition_block.reset();
  finish_exposition(state, std::move(b));
}

}  // namespace ksn::st1
