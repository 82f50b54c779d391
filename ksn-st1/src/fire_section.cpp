// SECTION blocks of the lenient converter: a slab strip or a polygon with the exposures of its
// faces, recorded as a fire section and as the model section of the same number.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "ksn/st1/blocks.hpp"
#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/cara.hpp"
#include "fire_rows.hpp"
#include "ksn/st1/fire_blocks.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

ParseErrorKind section_error(std::string detail) { return ParseErrorKind::malformed("section", std::move(detail)); }

/// Y y Z z [EXPOSITION n] at `i`: appends the point; the index after it.
std::expected<std::size_t, ParseErrorKind> point_group(const BuilderState& state, FireSectionBlock& b, Toks s,
                                                       std::size_t i) {
  b.perimetre = true;
  auto y = read_value(state, s, i + 1);
  if (!y) return std::unexpected(y.error());
  const Token* zword = s.get(y->second);
  if (zword == nullptr || !zword->is_word("z")) {
    return std::unexpected(section_error("PERIMETRE point row needs 'z <expr>' after 'y <expr>'"));
  }
  auto z = read_value(state, s, y->second + 1);
  if (!z) return std::unexpected(z.error());
  std::size_t next = z->second;
  DeckId exposure = 0;
  if (const Token* t = s.get(next); t != nullptr && t->is_word("exposition")) {
    auto n = read_value(state, s, next + 1);
    if (!n) return std::unexpected(n.error());
    exposure = round_to_int64(n->first);
    next = n->second;
  }
  b.points.emplace_back(y->first, z->first);
  b.exposures.push_back(exposure);
  return next;
}

std::expected<void, ParseErrorKind> section_row(const BuilderState& state, FireSectionBlock& b, Toks s) {
  for (std::size_t i = 0; i < s.size();) {
    if (!s[i].is(TokenKind::Ident)) {
      ++i;
      continue;
    }
    const std::string word = ascii_lower(s[i].text());
    if (word == "y") {
      auto next = point_group(state, b, s, i);
      if (!next) return std::unexpected(next.error());
      i = *next;
      continue;
    }
    if (word == "epaisseur" || word == "largeur" || word == "maille" || word == "sup" || word == "inf" ||
        word == "materiau") {
      auto v = read_value(state, s, i + 1);
      if (!v) return std::unexpected(v.error());
      const double x = v->first;
      if (word == "epaisseur") b.epaisseur = x;
      else if (word == "largeur") b.largeur = x;
      else if (word == "maille") b.maille = x;
      else if (word == "sup") b.sup = round_to_int64(x);
      else if (word == "inf") b.inf = round_to_int64(x);
      else b.materiau = round_to_int64(x);
      i = v->second;
      continue;
    }
    if (word == "perimetre") b.perimetre = true;
    else if (word == "dalle") b.perimetre = false;
    ++i;
  }
  return {};
}

/// Area and inertias of the block's geometry (shoelace sums over the closed polygon, about its
/// first point: about the origin, a section drawn in site coordinates would lose its inertias'
/// digits to the parallel-axis cancellation).
model::Props section_props(const FireSectionBlock& b) {
  model::Props p;
  if (!b.perimetre) {
    const double e = b.epaisseur.value_or(1.0);
    const double l = b.largeur;
    p.sx = std::fabs(e) * std::fabs(l);
    p.iz = p.sx * e * e / 12.0;
    p.iy = p.sx * l * l / 12.0;
  } else {
    const auto& pts = b.points;
    const std::size_t n = pts.size();
    double s2 = 0.0, sy = 0.0, sz = 0.0, syy = 0.0, szz = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double y0 = pts[i].first - pts[0].first;
      const double z0 = pts[i].second - pts[0].second;
      const double y1 = pts[(i + 1) % n].first - pts[0].first;
      const double z1 = pts[(i + 1) % n].second - pts[0].second;
      const double c = y0 * z1 - y1 * z0;
      s2 += c;
      sy += (y0 + y1) * c;
      sz += (z0 + z1) * c;
      syy += (y0 * y0 + y0 * y1 + y1 * y1) * c;
      szz += (z0 * z0 + z0 * z1 + z1 * z1) * c;
    }
    const double s = s2 / 2.0;
    if (n >= 3 && std::fabs(s) >= 1e-15) {
      const double yc = sy / (6.0 * s);
      const double zc = sz / (6.0 * s);
      p.sx = std::fabs(s);
      p.iz = std::fabs(syy / 12.0 - s * yc * yc);
      p.iy = std::fabs(szz / 12.0 - s * zc * zc);
    }
  }
  p.ix = p.iy + p.iz;
  return p;
}

/// Replaces every model section of the block's number and records the fire section.
void finish_section(BuilderState& state, FireSectionBlock b) {
  model::Props props = section_props(b);
  complete_section_props(state.deck.model.option, props);
  auto& sections = state.deck.model.sections;
  std::erase_if(sections, [&](const model::Section& s) { return s.id == b.number; });
  // The interning of CARA sections must not hand out a section that is gone.
  std::erase_if(state.constant_sections, [&](const auto& entry) { return entry.second == b.number; });
  state.max_section_id = std::max(state.max_section_id.value_or(b.number), b.number);
  sections.push_back({.id = b.number, .name = b.name, .kind = model::Constant{props}});
  FireSection f;
  f.name = std::move(b.name);
  f.number = b.number;
  f.maille = b.maille;
  f.materiau = b.materiau;
  if (b.perimetre) {
    f.geometry = PerimetreGeometry{std::move(b.points)};
    f.faces = PerEdgeExposures{std::move(b.exposures)};
  } else {
    f.geometry = DalleGeometry{b.epaisseur.value_or(1.0), b.largeur};
    f.faces = SupInfExposures{b.sup.value_or(0), b.inf.value_or(0)};
  }
  state.deck.fire_section_defs.push_back(std::move(f));
}

}  // namespace

std::expected<void, ParseErrorKind> section_header(BuilderState& state, Toks args) {
  auto h = read_block_header(state, args);
  if (!h) return std::unexpected(h.error());
  FireSectionBlock b;
  b.number = h->id;
  b.name = std::move(h->title);
  state.fire_section_block = std::move(b);
  return {};
}

std::expected<void, ParseErrorKind> fire_section_line(BuilderState& state, Toks s) {
  if (s[0].is_word("fin")) {
    FireSectionBlock b = std::move(*state.fire_section_block);
    state.fire_section_block.reset();
    finish_section(state, std::move(b));
    return {};
  }
  return section_row(state, *state.fire_section_block, s);
}

}  // namespace ksn::st1
