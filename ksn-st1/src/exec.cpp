// EXEC: verb selection and the static solve of EXEC CHARG.
#include "ksn/st1/exec.hpp"

#include <algorithm>
#include <string>

#include "ksn/analysis/modal.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/util/round_id.hpp"
#include "ksn/st1/gravity.hpp"
#include "ksn/text/format.hpp"

namespace ksn::st1 {
namespace {

ParseErrorKind exec_error(std::string detail) { return ParseErrorKind::malformed("exec", std::move(detail)); }

std::string ascii_upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::expected<void, ParseErrorKind> exec_charg(BuilderState& state) {
  if (state.lenient) return {};
  // RO is a specific weight: the solve runs on the model the script builds.
  auto results = analysis::solve_static(analysis_model(state.deck.model));
  if (!results) return std::unexpected(exec_error(results.error().message()));
  state.current_results = std::move(*results);
  state.selected_phase.reset();
  return {};
}

/// The modes of the analysis copy, into the modal slot.
std::expected<void, ParseErrorKind> run_modal(BuilderState& state, const char* subject) {
  auto modes = analysis::modal_analysis(analysis_model(state.deck.model), {});
  if (!modes) return std::unexpected(ParseErrorKind::malformed(subject, modes.error().message()));
  state.modal_result = std::move(*modes);
  return {};
}

std::expected<void, ParseErrorKind> exec_dynam(BuilderState& state, Toks clauses) {
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    if (!clauses[i].is_word("masse") && !clauses[i].is_word("propre")) {
      return std::unexpected(ParseErrorKind::malformed(
          "exec dynam", text::format("unexpected token {} (only MASSE/PROPRE may follow)", debug_text(clauses[i]))));
    }
  }
  return run_modal(state, "exec dynam");
}

std::expected<void, ParseErrorKind> exec_mode(BuilderState& state, Toks clauses) {
  ModalRequest request;
  std::size_t i = 0;
  if (!clauses.empty() && clauses[0].is(TokenKind::Number)) {
    auto v = read_value(state, clauses, 0);
    if (!v) return std::unexpected(v.error());
    request.count = std::max<std::int64_t>(round_to_int64(v->first), 1);
    i = v->second;
  }
  while (i < clauses.size()) {
    if (!clauses[i].is(TokenKind::Ident)) {
      return std::unexpected(ParseErrorKind::malformed(
          "exec mode", "expected METHODE/FREQUENCE/RATIO/AVANCE, got " + optional_debug_text(clauses.get(i))));
    }
    const std::string word = ascii_lower(clauses[i].text);
    if (word != "methode" && word != "frequence" && word != "ratio" && word != "avance") {
      return std::unexpected(
          ParseErrorKind::malformed("exec mode", text::format("unexpected token '{}' in EXEC MODE", word)));
    }
    auto v = read_value(state, clauses, i + 1);
    if (!v) return std::unexpected(v.error());
    i = v->second;
  }
  state.deck.modal_request = request;
  if (state.lenient) return {};
  return run_modal(state, "exec mode");
}

}  // namespace

std::expected<void, ParseErrorKind> cmd_exec(BuilderState& state, Toks args) {
  if (args.empty()) return exec_charg(state);
  if (!args[0].is(TokenKind::Ident)) {
    return std::unexpected(exec_error("expected an analysis verb keyword, got " + debug_text(args[0])));
  }
  const std::string verb = ascii_lower(args[0].text);
  if (verb == "charg") return exec_charg(state);
  if (verb == "dynam" || verb == "masse") return exec_dynam(state, args.from(1));
  if (verb == "mode") return exec_mode(state, args.from(1));
  const bool known = verb == "flambement" ||
                     verb == "spectre" || verb == "historique" || verb == "surch" || verb == "decol" ||
                     (state.lenient && (verb == "incendie" || verb == "phasage"));
  if (known) {
    return std::unexpected(exec_error(text::format("EXEC {} is not available in this reader", ascii_upper(verb))));
  }
  if (state.lenient) {
    push_note(state, text::format("EXEC {} deferred -- unrecognized analysis verb in the converter.", ascii_upper(verb)));
    return {};
  }
  return std::unexpected(exec_error(
      text::format("unknown EXEC verb '{}' (expected CHARG, FLAMBEMENT, DYNAM/MASSE or SPECTRE)", verb)));
}

}  // namespace ksn::st1
