// TABLIER blocks of the lenient converter: every row is read leniently, a row that cannot be
// used is dropped without an error or a note; a value taken from an unresolved GET is refused.
#include "ksn/st1/tablier.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/expr.hpp"
#include "ksn/st1/values.hpp"
#include "staging_common.hpp"

namespace ksn::st1 {
namespace {

/// A class value: rounded half away from zero and clamped to the unsigned 32-bit range.
std::optional<std::uint32_t> class_of(const BuilderState& state, Toks toks) {
  auto v = eval_expr(toks, state.env);
  if (!v) return std::nullopt;
  const double r = std::round(*v);
  return static_cast<std::uint32_t>(std::clamp(r, 0.0, double{std::numeric_limits<std::uint32_t>::max()}));
}

/// Rows are read leniently, but a value taken from an unresolved GET is refused rather than
/// dropped: the carriageway would be built without it.
std::expected<void, ParseErrorKind> refuse_unresolved(const BuilderState& state, Toks value) {
  if (const auto read = unresolved_read(state, value)) return std::unexpected(unresolved_value_error(*read));
  return {};
}

std::expected<void, ParseErrorKind> strip_row(const BuilderState& state, PendingTablier& t, Toks s) {
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (!s[i].is_word("larg")) continue;
    if (auto ok = refuse_unresolved(state, s.from(i + 1)); !ok) return ok;
    if (auto w = eval_expr(s.from(i + 1), state.env)) t.widths.push_back(*w);
    return {};
  }
  return {};
}

}  // namespace

std::expected<void, ParseErrorKind> tablier_header(BuilderState& state, Toks) {
  state.tablier_block = PendingTablier{};
  return {};
}

void close_tablier(BuilderState& state) {
  if (!state.tablier_block) return;
  PendingTablier& t = *state.tablier_block;
  TablierRecord r;
  r.bars = std::move(t.bars);
  for (const double w : t.widths) r.width += w;
  r.bridge_class = t.bridge_class.value_or(1);
  r.traffic_class = t.traffic_class.value_or(1);
  state.deck.carriageway = std::move(r);
  state.tablier_block.reset();
}

std::expected<void, ParseErrorKind> tablier_line(BuilderState& state, Toks s) {
  if (s[0].is_word("fin")) {
    close_tablier(state);
    return {};
  }
  PendingTablier& t = *state.tablier_block;
  if (t.zone_trans && s[0].is(TokenKind::Number)) return strip_row(state, t, s);
  t.zone_trans = false;
  const auto word = word_of(&s[0]);
  if (word == "zone_trans") {
    t.zone_trans = true;
  } else if (word == "classe") {
    const bool traffic = s.get(1) != nullptr && s[1].is_word("trafic");
    if (auto ok = refuse_unresolved(state, s.from(traffic ? 2 : 1)); !ok) return ok;
    if (auto c = class_of(state, s.from(traffic ? 2 : 1))) (traffic ? t.traffic_class : t.bridge_class) = *c;
  } else if (word == "barre") {
    auto bars = read_bar_ids(state, s, 1);
    if (!bars && refused_unresolved(bars.error())) return std::unexpected(bars.error());
    if (bars) t.bars = std::move(bars->ids);
  }
  return {};
}

}  // namespace ksn::st1
