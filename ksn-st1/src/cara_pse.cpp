// CARA PSE: a constant section and piecewise Winkler soil zones along the listed bars.
#include <string>

#include "entity_list.hpp"
#include "ksn/st1/cara.hpp"
#include "ksn/st1/charg_bar.hpp"
#include "ksn/st1/deferred.hpp"
#include "ksn/st1/model_records.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

// Reads CARA PSE rows, each a bar list with section properties and soil zones, into a pending
// entity that later rows may extend. A new bar list or flush_pending_sections flushes it: the
// properties become an interned constant section, and the zones are laid along each bar from its
// start. The flush needs bar lengths, so it is the step that checks the zone edges. Plastic terms
// are read past and, in lenient mode, reported by a note.
constexpr std::string_view kPlastiqueNote =
    "CARA PSE PLASTIQUE (nonlinear elastoplastic soil spring) deferred -- the plastic branch is not lowered onto "
    "kestrane's linear Winkler soil; the elastic zone stiffness is kept.";

ParseErrorKind pse_error(std::string detail) { return ParseErrorKind::malformed("cara pse", std::move(detail)); }

bool is_spring(std::string_view w) { return w == "kfx" || w == "kfy" || w == "kfz" || w == "kmx"; }

// Any word other than the first three yields kmx, so the caller must have tested the word with
// is_spring.
double& spring(PseZone& z, std::string_view w) {
  return w == "kfx" ? z.kfx : w == "kfy" ? z.kfy : w == "kfz" ? z.kfz : z.kmx;
}

/// Reads the keywords of a PSE row into `entity`: section properties before the first ZONE,
/// springs and far edges after it; a PLASTIQUE clause is read and dropped.
std::expected<void, ParseErrorKind> read_pse_props(const BuilderState& state, Toks toks, std::size_t i,
                                                   PendingCaraPse& entity) {
  const auto read_at = [&](std::size_t at, double& out) -> std::expected<std::size_t, ParseErrorKind> {
    auto v = read_value(state, toks, at);
    if (!v) return std::unexpected(v.error());
    out = v->first;
    return v->second;
  };
  // Belongs to this row only: a continuation row starts in the elastic state, while its zones
  // carry over through `entity`.
  bool plastic = false;
  while (i < toks.size()) {
    if (!toks[i].is(TokenKind::Ident)) {
      ++i;
      continue;
    }
    const std::string word = ascii_lower(toks[i].text());
    const bool in_zone = !entity.zones.empty();
    double v = 0.0;
    // By default one token is passed over, so words that fit no branch are ignored.
    std::expected<std::size_t, ParseErrorKind> next = i + 1;
    if (word == "zone") {
      entity.zones.emplace_back();
      plastic = false;
      // A number after ZONE is skipped and not kept; zones are identified by their order.
      if (const Token* n = toks.get(i + 1); n != nullptr && n->is(TokenKind::Number)) next = i + 2;
    } else if (word == "plastique") {
      plastic = true;
      if (const Token* n = toks.get(i + 1); n != nullptr && (n->is_word("neg") || n->is_word("pos"))) next = i + 2;
    } else if (is_spring(word) && (plastic || in_zone)) {
      // Inside a plastic clause the value is still read, to move past it, but the elastic
      // stiffness of the zone is left alone.
      next = read_at(i + 1, v);
      if (next && !plastic) spring(entity.zones.back(), word) = v;
    } else if (word == "xl" && in_zone && !plastic) {
      next = read_at(i + 1, v);
      if (next) entity.zones.back().xl = v;
    } else if (!in_zone && !plastic && word != "xl" && is_cara_pse_keyword(word) && !is_spring(word) &&
               word != "zone") {
      // Reached only before the first ZONE; after it, section words are passed over.
      next = read_at(i + 1, v);
      if (next) store_section_prop(entity.props, word, v);
    }
    if (!next) return std::unexpected(next.error());
    i = *next;
  }
  return {};
}

}  // namespace

std::expected<void, ParseErrorKind> process_cara_pse_line(BuilderState& state, Toks statement) {
  if (statement.empty()) return {};
  const Token& first = statement[0];
  // A leading keyword marks a continuation of the pending entity; anything else must start a new
  // bar list.
  if (first.is(TokenKind::Ident) && is_cara_pse_keyword(ascii_lower(first.text()))) {
    if (state.lenient && first.is_word("plastique")) push_note(state, kPlastiqueNote);
    if (!state.pending_cara_pse) {
      return std::unexpected(pse_error(
          "props/ZONE continuation row with no open CARA PSE entity (a CARA PSE row must start with a bar list)"));
    }
    return read_pse_props(state, statement, 0, *state.pending_cara_pse);
  }
  // The earlier entity ends where a new bar list begins, so its section and zones are applied
  // before this row is read.
  if (auto ok = flush_pending_cara_pse(state); !ok) return ok;
  auto list = read_entity_list(state, statement, 0, Entities::Bars);
  if (!list) return std::unexpected(list.error());
  PendingCaraPse entity{.bars = std::move(list->values)};
  if (auto ok = read_pse_props(state, statement, list->next, entity); !ok) return ok;
  if (state.lenient) {
    for (std::size_t i = list->next; i < statement.size(); ++i) {
      if (statement[i].is_word("plastique")) push_note(state, kPlastiqueNote);
    }
  }
  // Stored only after the whole row has been read, so a failing row leaves nothing pending.
  state.pending_cara_pse = std::move(entity);
  return {};
}

std::expected<void, ParseErrorKind> flush_pending_cara_pse(BuilderState& state) {
  if (!state.pending_cara_pse) return {};
  PendingCaraPse entity = std::move(*state.pending_cara_pse);
  state.pending_cara_pse.reset();
  auto section = intern_constant_section(state, entity.props);
  if (!section) return std::unexpected(section.error());
  // Written as `k + 1 < size` so that an empty list does not wrap around. Only the last zone may
  // lack XL, as only it can end at the bar's end.
  for (std::size_t k = 0; k + 1 < entity.zones.size(); ++k) {
    if (!entity.zones[k].xl) {
      return std::unexpected(pse_error(text::format("soil zone {} must specify XL (only the last zone may omit it)", k + 1)));
    }
  }
  for (const double v : entity.bars) {
    const model::Id id = truncate_to_int64(v);
    auto length = bar_length(state, id, "cara pse");
    if (!length) return std::unexpected(length.error());
    std::vector<model::SoilZone> zones;
    double previous = 0.0;
    for (std::size_t k = 0; k < entity.zones.size(); ++k) {
      const PseZone& z = entity.zones[k];
      // A missing edge becomes the bar's length, so the same entity fits bars of different
      // lengths. On a bar of 6, zones with XL 2.5 and none end at 2.5 and 6.
      const double end = z.xl.value_or(*length);
      // Edges must rise strictly from 0. The negated test also refuses a NaN edge, which a plain
      // `end <= previous` would let through.
      if (!(end > previous)) {
        return std::unexpected(pse_error(text::format(
            "soil zone {} far edge XL={} on bar {} must exceed the previous edge {}", k + 1, end, id, previous)));
      }
      zones.push_back({{z.kfx, z.kfy, z.kfz, z.kmx}, end});
      previous = end;
    }
    // Reached only when the bar's zones have all passed. An entity without zones leaves the bar
    // with an empty zone list, replacing any it had.
    if (model::Bar* bar = find_bar(state, id)) {
      bar->section = *section;
      bar->soil_zones = std::move(zones);
    }
  }
  return {};
}

}  // namespace ksn::st1
