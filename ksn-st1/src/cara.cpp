// CARA constant and SECTION forms, section properties and the interning of constant sections.
#include "ksn/st1/cara.hpp"

#include <cmath>
#include <cstring>
#include <string>

#include "entity_list.hpp"
#include "ksn/st1/deferred.hpp"
#include "ksn/st1/model_records.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

// Reads CARA rows and gives the listed bars their sections. A row with inline properties stays
// pending so that later rows can add to it; the next bar list, a VAR or PSE row, or the end of the
// deck flushes it into an interned constant section. A row with SECTION assigns an existing number
// at once. finish_sections has to run after the last statement, or the last entity never reaches
// its bars.
ParseErrorKind malformed(const char* what, std::string detail) {
  return ParseErrorKind::malformed(what, std::move(detail));
}

}  // namespace

// Expects the word in lower case; false means it names no section property and nothing was stored.
bool store_section_prop(model::Props& p, std::string_view word, double v) {
  if (word == "sx") p.sx = v;
  else if (word == "ix") p.ix = v;
  else if (word == "iy") p.iy = v;
  else if (word == "iz") p.iz = v;
  else if (word == "sy") p.sy = v;
  else if (word == "sz") p.sz = v;
  else if (word == "ipol") p.ipol = v;
  else if (word == "vy") p.vy = v;
  else if (word == "wy") p.wy = v;
  else if (word == "vz") p.vz = v;
  else if (word == "wz") p.wz = v;
  else if (word == "exty") p.exty = v;
  else if (word == "extz") p.extz = v;
  else return false;
  return true;
}

namespace {

// NaN differs from itself, so properties holding one could not be found again as a map key;
// interning uses this to keep them out of its index.
bool has_nan(const model::Props& p) {
  bool nan = std::isnan(p.sx) || std::isnan(p.ix) || std::isnan(p.iy) || std::isnan(p.iz);
  for (const auto* o : {&p.sy, &p.sz, &p.ipol, &p.vy, &p.wy, &p.vz, &p.wz, &p.exty, &p.extz}) {
    nan = nan || (*o && std::isnan(**o));
  }
  return nan;
}

/// Gives `section` to the first bar of each listed id; ids without a bar are skipped.
void assign_section(BuilderState& state, const std::vector<double>& bars, model::Id section) {
  for (const double v : bars) {
    if (model::Bar* bar = find_bar(state, truncate_to_int64(v))) bar->section = section;
  }
}

// `at` is the index of the word SECTION. The number is assigned without checking that such a
// section exists.
std::expected<void, ParseErrorKind> section_form(BuilderState& state, Toks args, std::size_t at,
                                                 const std::vector<double>& bars) {
  auto s = read_value(state, args, at + 1);
  if (!s) return std::unexpected(s.error());
  const model::Id section = round_to_int64(s->first);
  assign_section(state, bars, section);
  // Links are made only to a fire section already defined at this point; the first with the number
  // is enough.
  for (const FireSection& f : state.deck.fire_section_defs) {
    if (f.number != section) continue;
    for (const double v : bars) state.deck.fire_section_links.emplace_back(truncate_to_int64(v), section);
    break;
  }
  for (std::size_t i = at; i < args.size(); ++i) {
    if (!args[i].is_word("arma")) continue;
    auto a = read_value(state, args, i + 1);
    if (!a) return std::unexpected(a.error());
    // Kept aside until finish_sections, so the fire section it belongs to may also be defined
    // later in the deck.
    state.fire_section_armatures.emplace_back(section, round_to_int64(a->first));
    break;
  }
  return {};
}

}  // namespace

// Has to agree with equality: properties that compare equal must hash alike, which is why the sign
// of zero is removed before the bits are taken.
std::size_t PropsHash::operator()(const model::Props& p) const {
  std::size_t h = 0;
  const auto mix = [&h](double v, bool present) {
    if (v == 0.0) v = 0.0;  // -0.0 equals 0.0
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // An absent value mixes in a fixed marker instead of its bits, so a property left out and one
    // given as 0 contribute differently.
    h = h * 1000003u ^ (present ? bits : 0x9e3779b97f4a7c15ull);
  };
  for (const double v : {p.sx, p.ix, p.iy, p.iz}) mix(v, true);
  for (const auto* o : {&p.sy, &p.sz, &p.ipol, &p.vy, &p.wy, &p.vz, &p.wz, &p.exty, &p.extz}) {
    mix(o->value_or(0.0), o->has_value());
  }
  return h;
}

// Writes into `props` as it goes, so after an error it may be partly filled; callers pass a copy
// or a local they then discard.
std::expected<void, ParseErrorKind> read_section_props(const BuilderState& state, Toks toks, std::size_t start,
                                                       model::Props& props) {
  for (std::size_t i = start; i < toks.size();) {
    if (!toks[i].is(TokenKind::Ident)) return std::unexpected(malformed("cara/cons", "keyword, got " + debug_text(toks[i])));
    auto value = read_value(state, toks, i + 1);
    if (!value) return std::unexpected(value.error());
    const std::string word = ascii_lower(toks[i].text());
    if (!store_section_prop(props, word, value->first)) {
      return std::unexpected(malformed("cara/cons", text::format("unknown keyword '{}'", word)));
    }
    i = value->second;
  }
  return {};
}

void complete_section_props(model::AnalysisOption option, model::Props& p) {
  switch (option) {
    case model::AnalysisOption::Plane:
      if (p.iy == 0.0) p.iy = p.iz;
      if (p.ix == 0.0) p.ix = 1e-6;
      break;
    case model::AnalysisOption::Grill:
      if (p.iz == 0.0) p.iz = p.iy != 0.0 ? p.iy : 1e-6;
      break;
    case model::AnalysisOption::Spatiale:
      break;
  }
}

std::expected<model::Id, ParseErrorKind> intern_constant_section(BuilderState& state, model::Props p) {
  // Completed before the lookup, so rows that differ only in what completion fills in share one
  // section.
  complete_section_props(state.deck.model.option, p);
  const bool indexable = !has_nan(p);
  if (indexable) {
    if (const auto it = state.constant_sections.find(p); it != state.constant_sections.end()) return it->second;
  }
  // Charged only for a new section, and before anything is added, so a reached limit leaves the
  // model unchanged.
  if (auto ok = count_model_records(state, "cara", kSectionBytes); !ok) return std::unexpected(ok.error());
  // Numbers continue after the highest one recorded, or start at 1, to stay clear of the sections
  // counted there.
  const model::Id id = state.max_section_id ? *state.max_section_id + 1 : 1;
  state.max_section_id = id;
  state.deck.model.sections.push_back({.id = id, .kind = model::Constant{p}});
  if (indexable) state.constant_sections.emplace(p, id);
  return id;
}

std::expected<void, ParseErrorKind> flush_pending_cara(BuilderState& state) {
  if (!state.pending_cara) return {};
  PendingCara entity = std::move(*state.pending_cara);
  // Emptied before interning, so a failure cannot leave the same entity to be flushed twice.
  state.pending_cara.reset();
  auto id = intern_constant_section(state, entity.props);
  if (!id) return std::unexpected(id.error());
  assign_section(state, entity.bars, *id);
  return {};
}

std::expected<void, ParseErrorKind> flush_pending_sections(BuilderState& state) {
  // When both are pending, a plain list has followed a PSE row. Flushing PSE first lets the later
  // list win for a bar named in both.
  if (auto ok = flush_pending_cara_pse(state); !ok) return ok;
  return flush_pending_cara(state);
}

std::expected<void, ParseErrorKind> finish_sections(BuilderState& state) {
  if (auto ok = close_cara_var(state); !ok) return ok;
  if (auto ok = flush_pending_sections(state); !ok) return ok;
  // If several ARMA entries name one section, the last one stays.
  for (const auto& [section, armature] : state.fire_section_armatures) {
    for (FireSection& f : state.deck.fire_section_defs) {
      if (f.number != section) continue;
      f.armature = armature;
      break;
    }
  }
  return {};
}

// The first token selects the form: VAR, PSE, a continuation of the pending entity, or a new bar
// list.
std::expected<void, ParseErrorKind> cmd_cara(BuilderState& state, Toks args) {
  if (args.empty()) return {};
  const Token& first = args[0];
  if (first.is_word("var")) {
    // A VAR block takes its station rows through the open-block routing, not a context.
    state.context = ContinuationContext::None;
    state.context_rows = nullptr;
    if (auto ok = flush_pending_cara(state); !ok) return ok;
    if (auto ok = close_cara_var(state); !ok) return ok;
    return cara_var_header(state, args.from(1));
  }
  if (first.is_word("pse")) {
    state.context = ContinuationContext::CaraPse;
    // Later rows without the command word can then go straight to the PSE reader.
    state.context_rows = process_cara_pse_line;
    if (auto ok = flush_pending_cara(state); !ok) return ok;
    return process_cara_pse_line(state, args.from(1));
  }
  if (first.is(TokenKind::Ident) && is_cara_keyword(ascii_lower(first.text()))) {
    if (!state.pending_cara) {
      return std::unexpected(malformed("cara",
                                       "CARA continuation properties with no preceding bar-list row (a wrapped "
                                       "section row must follow its `liste SX ..` header)"));
    }
    // Works on a copy, so a bad continuation row does not leave the pending entity half changed.
    model::Props props = state.pending_cara->props;
    if (auto ok = read_section_props(state, args, 0, props); !ok) return ok;
    state.pending_cara->props = props;
    return {};
  }
  // The previous entity is complete once a new bar list begins. It gets its section first, so that
  // the new row can override it on shared bars.
  if (auto ok = flush_pending_cara(state); !ok) return ok;
  auto list = read_entity_list(state, args, 0, Entities::Bars);
  if (!list) return std::unexpected(list.error());
  if (const Token* t = args.get(list->next); t != nullptr && t->is_word("section")) {
    return section_form(state, args, list->next, list->values);
  }
  PendingCara entity{std::move(list->values), {}};
  if (auto ok = read_section_props(state, args, list->next, entity.props); !ok) return ok;
  // Not interned yet: a following row may still add properties, as when "SX 0.01" is continued by
  // "IZ 0.0001", and both belong to one section.
  state.pending_cara = std::move(entity);
  return {};
}

}  // namespace ksn::st1
