// SPECTRE blocks of the converter: EN 1998-1 rows per direction, or a table of accelerations
// per period turned into one table spectrum per axis.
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

using Form = PendingSpectre::Form;

ParseErrorKind spectre_error(std::string detail) { return ParseErrorKind::malformed("spectre", std::move(detail)); }

// Closes the block for both FIN and the end of the deck. Period rows become tables only in the
// acceleration form; the subspectra from ec8_row are already complete.
void finish_spectre(BuilderState& state) {
  PendingSpectre& p = *state.spectre_block;
  if (p.form == Form::Acceleration && !p.period_rows.empty()) {
    // Axes 1, 2 and 3 take AX, AY and AZ. All three tables are made even if an axis has only
    // zeros, with the points in row order.
    for (std::uint8_t axis = 1; axis <= 3; ++axis) {
      SubSpectrum table;
      table.kind = SubSpectrum::Kind::Table;
      table.direction = axis;
      for (const auto& row : p.period_rows) {
        const double a = axis == 1 ? row.ax : axis == 2 ? row.ay : row.az;
        // The weight is applied at closing, so a POND after the PERIODE rows still counts. With
        // POND 1.5, PERIODE 0.2 AX 2 gives the point (0.2, 3.0) on axis 1 and (0.2, 0) on the
        // others.
        table.points.emplace_back(row.period, a * p.pond);
      }
      p.subspectra.push_back(std::move(table));
    }
  }
  state.deck.spectrum_defs.push_back(SpectreDef{std::move(p.subspectra), p.id});
  // p refers into this optional, so the reset must stay last.
  state.spectre_block.reset();
}

std::expected<void, ParseErrorKind> period_row(const BuilderState& state, PendingSpectre& p, Toks s) {
  auto period = read_value(state, s, 1);
  if (!period) return std::unexpected(period.error());
  // An axis that the row does not name keeps an acceleration of 0.
  PendingSpectre::PeriodRow row{period->first, 0.0, 0.0, 0.0};
  for (std::size_t i = period->second; i < s.size();) {
    if (!s[i].is(TokenKind::Ident)) {
      return std::unexpected(spectre_error("expected AX/AY/AZ, got " + optional_debug_text(&s[i])));
    }
    auto v = read_value(state, s, i + 1);
    if (!v) return std::unexpected(v.error());
    const std::string word = ascii_lower(s[i].text());
    if (word == "ax") row.ax = v->first;
    else if (word == "ay") row.ay = v->first;
    else if (word == "az") row.az = v->first;
    else return std::unexpected(spectre_error(text::format("unknown ACCELERATION keyword '{}'", word)));
    i = v->second;
  }
  p.period_rows.push_back(row);
  return {};
}

// Turns one HORIZONTAL or VERTICAL row into a subspectrum at once. It uses the form and weight in
// force at that moment, so EUROCODE and POND must come before the row.
std::expected<void, ParseErrorKind> ec8_row(const BuilderState& state, PendingSpectre& p, Toks s, bool vertical) {
  // Direction 3 is vertical, 1 is X and 2 is Y; 0 stays when HORIZONTAL names no axis.
  std::uint8_t direction = vertical ? 3 : 0;
  std::size_t i = 1;
  if (!vertical && s.get(1) != nullptr && (s[1].is_word("x") || s[1].is_word("y"))) {
    direction = s[1].is_word("x") ? 1 : 2;
    i = 2;
  }
  // Values for keywords that the row leaves out. Alpha and gamma are not stored in the
  // subspectrum; they only decide the nonstandard flag.
  double ag = 0.0, soil = 1.0, st = 1.0, q = 1.0, eta = 1.0, beta = 0.2, alpha = 2.5, gamma = 2.0 / 3.0;
  std::vector<double> corners;
  while (i < s.size()) {
    if (!s[i].is(TokenKind::Ident)) {
      return std::unexpected(spectre_error("expected a keyword, got " + optional_debug_text(&s[i])));
    }
    const std::string word = ascii_lower(s[i].text());
    if (word == "periode") {
      ++i;
      // PERIODE takes a run of values up to the next word, so it is handled apart from the
      // keywords that take one value.
      while (i < s.size() && !s[i].is(TokenKind::Ident)) {
        auto v = read_value(state, s, i);
        if (!v) return std::unexpected(v.error());
        corners.push_back(v->first);
        i = v->second;
      }
      continue;
    }
    auto v = read_value(state, s, i + 1);
    if (!v) return std::unexpected(v.error());
    double* target = word == "q" ? &q : word == "s" ? &soil : word == "ag" ? &ag : word == "st" ? &st
                   : word == "eta" ? &eta : word == "beta" ? &beta : word == "alpha" ? &alpha
                   : word == "gamma" ? &gamma : nullptr;
    if (target == nullptr) return std::unexpected(spectre_error(text::format("unknown EUROCODE keyword '{}'", word)));
    *target = v->first;
    i = v->second;
  }
  // Guards the three indexed reads below; extra corners are accepted but set the nonstandard flag.
  if (corners.size() < 3) {
    return std::unexpected(spectre_error(text::format("EUROCODE PERIODE needs at least tb tc td, got {}", corners.size())));
  }
  const bool reduced = p.form == Form::EurocodeReduit;
  SubSpectrum sub;
  sub.kind = reduced ? SubSpectrum::Kind::Ec8Design : SubSpectrum::Kind::Ec8Elastic;
  sub.ag = p.pond * ag;
  // A vertical row uses ST alone: S 1.2 with ST 1.4 gives 1.68 horizontally and 1.4 vertically.
  sub.s = vertical ? st : soil * st;
  sub.tb = corners[0];
  sub.tc = corners[1];
  sub.td = corners[2];
  // One field serves both forms: the behaviour factor for the design spectrum, the damping
  // correction for the elastic one.
  sub.eta_or_q = reduced ? q : eta;
  sub.beta = beta;
  // Marks what the stored fields cannot express. The tolerance is tight: in the reduced form a
  // GAMMA typed as 0.6667 differs from 2/3 by about 3e-5 and sets the flag.
  sub.nonstandard = vertical || corners.size() != 3 || std::fabs(alpha - 2.5) > 1e-9 ||
                    (reduced && std::fabs(gamma - 2.0 / 3.0) > 1e-9);
  sub.direction = direction;
  p.subspectra.push_back(std::move(sub));
  return {};
}

}  // namespace

// Needs an open block. The order of rows matters, since POND and the form rows change what later
// rows produce.
std::expected<void, ParseErrorKind> spectre_line(BuilderState& state, Toks s) {
  const Token* first = s.get(0);
  if (first == nullptr || !first->is(TokenKind::Ident)) {
    return std::unexpected(spectre_error("unexpected " + optional_debug_text(first)));
  }
  PendingSpectre& p = *state.spectre_block;
  const std::string word = ascii_lower(first->text());
  if (word == "fin") {
    finish_spectre(state);
    return {};
  }
  if (word == "pond") {
    auto v = read_value(state, s, 1);
    if (!v) return std::unexpected(v.error());
    // A second POND replaces the first; the two are not multiplied.
    p.pond = v->first;
    return {};
  }
  if (word == "beta") {
    // An unreadable BETA is ignored, as is a zero one; one taken from an unresolved GET is
    // refused, not taken as its placeholder 0.
    if (s.size() > 1) {
      if (const auto read = unresolved_read(state, s.range(1, value_run_end(s, 1)))) {
        return std::unexpected(unresolved_value_error(*read));
      }
    }
    if (auto v = read_value(state, s, 1); v && v->first != 0.0) {
      push_note(state, text::format("SPECTRE BETA={} (off-axis local spectrum frame) is not represented -- the "
                                    "converted response spectrum excites along the global axes.",
                                    v->first));
    }
    return {};
  }
  if (word == "periode") return period_row(state, p, s);
  if (word == "acceleration") {
    p.form = Form::Acceleration;
    return {};
  }
  if (word == "eurocode") {
    // Sets the form for the rows that follow; subspectra already stored keep their kind.
    p.form = s.get(1) != nullptr && s[1].is_word("reduit") ? Form::EurocodeReduit : Form::Eurocode;
    return {};
  }
  if (word == "horizontal" || word == "vertical") return ec8_row(state, p, s, word == "vertical");
  return std::unexpected(spectre_error(text::format("unexpected keyword '{}'", word)));
}

std::expected<void, ParseErrorKind> spectre_header(BuilderState& state, Toks args) {
  auto id = read_value(state, args, 0);
  if (!id) return std::unexpected(id.error());
  // SPECTRE n REPONSE opens a response request instead; the rest of its line is ignored.
  if (const Token* t = args.get(id->second); t != nullptr && t->is_word("reponse")) {
    // Only the response block is opened, so the rows that follow do not belong to a spectrum
    // definition.
    state.response_block.emplace().id = round_to_int64(id->first);
    return {};
  }
  PendingSpectre p;
  p.id = round_to_int64(id->first);
  state.spectre_block = std::move(p);
  return {};
}

// Keeps a spectrum whose FIN is absent at the end of the deck; with no open block it does nothing.
void close_spectre_at_end(BuilderState& state) {
  if (state.spectre_block) finish_spectre(state);
}

}  // namespace ksn::st1
