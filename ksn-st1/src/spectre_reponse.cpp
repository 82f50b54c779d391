// SPECTRE n REPONSE blocks: the response-spectrum requests that EXEC SPECTRE REPONSE runs.
#include "ksn/st1/spectre_reponse.hpp"

#include <string>
#include <utility>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

using Rule = SpectrumResponse::Rule;

ParseErrorKind reponse_error(std::string detail) {
  return ParseErrorKind::malformed("spectre reponse", std::move(detail));
}

/// POND X wx Y wy Z wz: the weights change only when the whole row reads.
std::expected<void, ParseErrorKind> pond_row(const BuilderState& state, PendingResponse& p, Toks s) {
  std::array<double, 3> pond = p.pond;
  for (std::size_t i = 1; i < s.size();) {
    if (!s[i].is(TokenKind::Ident)) {
      return std::unexpected(reponse_error("expected X/Y/Z, got " + optional_debug_text(&s[i])));
    }
    const std::string axis = ascii_lower(s[i].text());
    if (axis != "x" && axis != "y" && axis != "z") {
      return std::unexpected(reponse_error(text::format("POND axis must be X/Y/Z, got '{}'", axis)));
    }
    auto v = read_value(state, s, i + 1);
    if (!v) return std::unexpected(v.error());
    pond[static_cast<std::size_t>(axis[0] - 'x')] = v->first;
    i = v->second;
  }
  p.pond = pond;
  return {};
}

}  // namespace

std::expected<void, ParseErrorKind> spectre_reponse_line(BuilderState& state, Toks s) {
  const Token* first = s.get(0);
  if (first == nullptr || !first->is(TokenKind::Ident)) {
    return std::unexpected(reponse_error("unexpected " + optional_debug_text(first)));
  }
  PendingResponse& p = *state.response_block;
  const std::string word = ascii_lower(first->text());
  if (word == "fin") return close_spectre_reponse(state);
  if (word == "spectre") {
    auto v = read_value(state, s, 1);
    if (!v) return std::unexpected(v.error());
    p.spectre = round_to_int64(v->first);
    return {};
  }
  if (word == "srss") p.rule = Rule::Srss;
  else if (word == "cqc") p.rule = Rule::Cqc;
  else if (word == "lin") p.rule = Rule::Lin;
  else if (word == "pond") return pond_row(state, p, s);
  else return std::unexpected(reponse_error(text::format("unexpected keyword '{}'", word)));
  return {};
}

std::expected<void, ParseErrorKind> close_spectre_reponse(BuilderState& state) {
  const PendingResponse p = *state.response_block;
  state.response_block.reset();
  if (!p.spectre) return std::unexpected(reponse_error(text::format("response {} has no SPECTRE reference", p.id)));
  state.deck.spectrum_response_defs.push_back(
      SpectrumResponse{p.id, *p.spectre, p.pond, p.rule.value_or(Rule::Default)});
  return {};
}

}  // namespace ksn::st1
