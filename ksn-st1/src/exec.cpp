// EXEC: verb selection and the static solve of EXEC CHARG.
#include "ksn/st1/exec.hpp"

#include <string>

#include "ksn/analysis/static_solve.hpp"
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

}  // namespace

std::expected<void, ParseErrorKind> cmd_exec(BuilderState& state, Toks args) {
  if (args.empty()) return exec_charg(state);
  if (!args[0].is(TokenKind::Ident)) {
    return std::unexpected(exec_error("expected an analysis verb keyword, got " + debug_text(args[0])));
  }
  const std::string verb = ascii_lower(args[0].text);
  if (verb == "charg") return exec_charg(state);
  const bool known = verb == "dynam" || verb == "masse" || verb == "mode" || verb == "flambement" ||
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
