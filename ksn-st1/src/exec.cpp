// EXEC: verb selection and the strict analyses: the static solve, modes, buckling and the
// response spectrum.
#include "ksn/st1/exec.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ksn/analysis/buckling.hpp"
#include "ksn/analysis/modal.hpp"
#include "ksn/analysis/response_spectrum.hpp"
#include "ksn/analysis/spectrum_check.hpp"
#include "ksn/analysis/spectrum.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/st1/list.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/util/round_id.hpp"
#include "ksn/st1/gravity.hpp"
#include "ksn/text/format.hpp"

namespace ksn::st1 {
namespace {

// Carries out EXEC: cmd_exec picks a function by the verb and passes it the remaining tokens.
// These functions leave two kinds of output: requests in state.deck, which say what is to be run,
// and results in the slots of the state. In lenient mode the static, mode and buckling verbs skip
// their solve, while DYNAM and SPECTRE DIR solve in both modes. What is not supported becomes a
// note in lenient mode and an error in strict mode. Analysis failures come back as ParseErrorKind
// under the name of the command.
ParseErrorKind exec_error(std::string detail) { return ParseErrorKind::malformed("exec", std::move(detail)); }

// Works on its own copy and changes ASCII letters only. It restores the usual upper case of words
// that were lowered for comparison, for use in notes and errors.
std::string ascii_upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::expected<void, ParseErrorKind> exec_charg(BuilderState& state) {
  // Lenient mode leaves earlier results and the selected phase untouched.
  if (state.lenient) return {};
  // RO is a specific weight: the solve runs on the model the script builds.
  auto results = analysis::solve_static(analysis_model(state.deck.model));
  if (!results) return std::unexpected(exec_error(results.error().message()));
  // Reached only after a successful solve: the new results replace the old ones and the phase
  // selection is dropped with them. After a failure both stay as they were.
  state.current_results = std::move(*results);
  state.selected_phase.reset();
  return {};
}

/// The modes of the mass model, or the analysis error as `subject`'s.
std::expected<analysis::ModalResult, ParseErrorKind> modes_of(const BuilderState& state, const char* subject) {
  // Returns the modes without storing them, so that exec_spectre can hold them back until its own
  // later steps have succeeded; run_modal stores them at once.
  auto modes = analysis::modal_analysis(modal_model(state), {});
  if (!modes) return std::unexpected(ParseErrorKind::malformed(subject, modes.error().message()));
  return std::move(*modes);
}

/// The modes of the mass model, into the modal slot.
std::expected<void, ParseErrorKind> run_modal(BuilderState& state, const char* subject) {
  auto modes = modes_of(state, subject);
  if (!modes) return std::unexpected(modes.error());
  state.modal_result = std::move(*modes);
  return {};
}

std::expected<void, ParseErrorKind> exec_dynam(BuilderState& state, Toks clauses) {
  // The words are checked but select nothing: MASSE and PROPRE may come in any order or be absent,
  // and the same analysis runs. Any other token is refused before the state is touched.
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    if (!clauses[i].is_word("masse") && !clauses[i].is_word("propre")) {
      return std::unexpected(ParseErrorKind::malformed(
          "exec dynam", text::format("unexpected token {} (only MASSE/PROPRE may follow)", debug_text(clauses[i]))));
    }
  }
  // The same modal analysis as EXEC MODE, which the script then runs.
  if (!state.deck.modal_request) state.deck.modal_request = ModalRequest{};
  // There is no lenient exit here, unlike in exec_mode. The request above is created only if none
  // exists, so the count of an earlier EXEC MODE survives a later EXEC DYNAM.
  return run_modal(state, "exec dynam");
}

/// A count written first (rounded, at least 1) into `count`; the index of the first clause.
std::expected<std::size_t, ParseErrorKind> leading_count(const BuilderState& state, Toks clauses,
                                                         std::optional<std::int64_t>& count) {
  // Only a literal number is taken as a count. Without one the result is index 0 and count stays
  // unset, so the caller starts its clauses at the first token and keeps its own default.
  if (clauses.empty() || !clauses[0].is(TokenKind::Number)) return 0;
  auto v = read_value(state, clauses, 0);
  if (!v) return std::unexpected(v.error());
  // The lower bound is applied after rounding, so a written 0 or a negative number becomes 1.
  count = std::max<std::int64_t>(round_to_int64(v->first), 1);
  return v->second;
}

std::expected<void, ParseErrorKind> exec_mode(BuilderState& state, Toks clauses) {
  ModalRequest request;
  auto start = leading_count(state, clauses, request.count);
  if (!start) return std::unexpected(start.error());
  std::size_t i = *start;
  // Each clause is a keyword followed by one value, in any order. The loop advances by the index
  // read_value returns, because a value may span several tokens.
  while (i < clauses.size()) {
    if (!clauses[i].is(TokenKind::Ident)) {
      return std::unexpected(ParseErrorKind::malformed(
          "exec mode", "expected METHODE/FREQUENCE/RATIO/AVANCE, got " + optional_debug_text(clauses.get(i))));
    }
    const std::string word = ascii_lower(clauses[i].text());
    if (word != "methode" && word != "frequence" && word != "ratio" && word != "avance") {
      return std::unexpected(
          ParseErrorKind::malformed("exec mode", text::format("unexpected token '{}' in EXEC MODE", word)));
    }
    // The value is read to find where the next clause starts and to refuse one that cannot be
    // read; it is not kept in the request.
    auto v = read_value(state, clauses, i + 1);
    if (!v) return std::unexpected(v.error());
    i = v->second;
  }
  // Recorded before the lenient exit, since in that mode the request is all that this command
  // leaves behind. It replaces an earlier request as a whole, including its count.
  state.deck.modal_request = request;
  if (state.lenient) return {};
  return run_modal(state, "exec mode");
}

ParseErrorKind flambement_error(std::string detail) {
  return ParseErrorKind::malformed("exec flambement", std::move(detail));
}

/// The position of the first load case with `id`.
std::expected<std::size_t, ParseErrorKind> reference_case(const BuilderState& state, DeckId id) {
  // Returns a position, not an id, because the buckling request and buckling_loads address load
  // cases by position. With cases 10 and 20 defined, id 20 gives 1. The case must already be
  // defined when EXEC FLAMBEMENT is read.
  const auto& cases = state.deck.model.load_cases;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    if (cases[k].id == id) return k;
  }
  return std::unexpected(flambement_error(text::format("unknown reference load case {}", id)));
}

/// A VAR or CTE source at `i`: the CHARG case's position (none for a deferred source) and
/// the index after the id.
std::expected<std::pair<std::optional<std::size_t>, std::size_t>, ParseErrorKind> flambement_source(
    BuilderState& state, Toks toks, std::size_t i) {
  const Token* word = toks.get(i);
  if (word == nullptr || !word->is(TokenKind::Ident)) {
    return std::unexpected(flambement_error("expected a CHARG/COMB/ETAT/PHASAGE source, got " + optional_debug_text(word)));
  }
  // The id is read before the source word is judged, because the deferral note quotes it and the
  // caller needs the index after it to go on parsing.
  auto v = read_value(state, toks, i + 1);
  if (!v) return std::unexpected(v.error());
  const DeckId id = round_to_int64(v->first);
  const std::string lowered = ascii_lower(word->text());
  if (lowered == "charg") {
    auto pos = reference_case(state, id);
    if (!pos) return std::unexpected(pos.error());
    return std::pair{std::optional<std::size_t>{*pos}, v->second};
  }
  if (lowered == "comb" || lowered == "etat" || lowered == "phasage") {
    const std::string note = text::format(
        "EXEC FLAMBEMENT {} reference (id {}) deferred -- only a CHARG buckling reference is converted today; "
        "supply the component via the kestrane buckling API.",
        ascii_upper(lowered), id);
    // Strict mode refuses such a source; lenient mode notes it and returns no position, so the
    // remaining clauses are still read.
    if (!state.lenient) return std::unexpected(flambement_error(note));
    push_note(state, note);
    return std::pair{std::optional<std::size_t>{}, v->second};
  }
  return std::unexpected(flambement_error(text::format("unknown FLAMBEMENT source '{}'", lowered)));
}

std::expected<void, ParseErrorKind> exec_flambement(BuilderState& state, Toks clauses) {
  BucklingRequest request;
  std::optional<std::size_t> reference;
  std::optional<std::int64_t> count;
  auto start = leading_count(state, clauses, count);
  if (!start) return std::unexpected(start.error());
  // Without a written count the default of BucklingRequest stays in force.
  request.count = count.value_or(request.count);
  std::size_t i = *start;
  while (i < clauses.size()) {
    if (!clauses[i].is(TokenKind::Ident)) {
      return std::unexpected(flambement_error("expected METHODE/CTE/VAR/CHARG, got " + optional_debug_text(clauses.get(i))));
    }
    const std::string word = ascii_lower(clauses[i].text());
    // METHODE and CHARG share the reading of one value, but only CHARG uses it: CHARG n names the
    // reference case directly, as VAR CHARG n does.
    if (word == "methode" || word == "charg") {
      auto v = read_value(state, clauses, i + 1);
      if (!v) return std::unexpected(v.error());
      if (word == "charg") {
        auto pos = reference_case(state, round_to_int64(v->first));
        if (!pos) return std::unexpected(pos.error());
        reference = *pos;
      }
      i = v->second;
    } else if (word == "var" || word == "cte") {
      // VAR sets the reference and CTE the cte_case. The last clause wins, and a deferred source
      // counts too: in lenient mode "VAR CHARG 2 VAR COMB 3" ends with no reference.
      auto source = flambement_source(state, clauses, i + 1);
      if (!source) return std::unexpected(source.error());
      (word == "var" ? reference : request.cte_case) = source->first;
      i = source->second;
    } else {
      return std::unexpected(flambement_error(text::format("unexpected token '{}' in EXEC FLAMBEMENT", word)));
    }
  }
  // With no reference left, the first load case is used, at position 0.
  request.var_case = reference.value_or(0);
  // Stored ahead of the lenient exit and of the solve, so the request remains even if the solve
  // then fails.
  state.deck.buckling_request = request;
  if (state.lenient) return {};
  // The same analysis copy as the static solves, so that a self-weight reference weighs
  // what EXEC CHARG and the script weigh.
  auto factors = analysis::buckling_loads(analysis_model(state.deck.model), request.var_case);
  if (!factors) return std::unexpected(flambement_error(factors.error().message()));
  state.buckling_factors = std::move(*factors);
  return {};
}

std::expected<void, ParseErrorKind> exec_historique(BuilderState& state, Toks args) {
  if (!state.lenient) {
    return std::unexpected(exec_error(
        "EXEC HISTORIQUE (direct time integration) is not wired on the strict interpreter path; reach it via the "
        "legacy-deck converter"));
  }
  // These forms are noted and skipped before any list is read, and an earlier history_request is
  // kept.
  if (!args.empty() && (args[0].is_word("convoi") || args[0].is_word("charge"))) {
    push_note(state,
              "EXEC HISTORIQUE CONVOI/CHARGE (moving-load / forced-load time history) deferred -- only the "
              "ACCELEROGRAMME ground-motion form is converted.");
    return {};
  }
  // Finds where the id list starts: after TEMPS and at most one word behind it. "TEMPS 1" starts
  // at index 1, and "TEMPS word 1" at index 2. Without TEMPS the list starts at index 0.
  std::size_t i = 0;
  if (!args.empty() && args[0].is_word("temps")) {
    i = 1;
    if (const Token* t = args.get(1); t != nullptr && t->is(TokenKind::Ident)) i = 2;
  }
  std::vector<DeckId> ids;
  if (i < args.size()) {
    auto list = read_resolved_id_list(state, args.from(i));
    if (!list) return std::unexpected(list.error());
    std::vector<std::int64_t> all;
    // TOUT stands for the accelerograms defined so far; later ones are not included.
    for (const Accelerogram& a : state.deck.accelerogram_defs) all.push_back(a.id);
    for (const double v : resolve_id_list(list->first, all, state.env)) ids.push_back(truncate_to_int64(v));
  }
  // Replaces the ids of an earlier command. When no list was written, an empty one is stored.
  state.deck.history_request = std::move(ids);
  return {};
}

std::expected<void, ParseErrorKind> exec_spectre(BuilderState& state, Toks args) {
  // The command has two forms. REPONSE only records the ids of response definitions for later,
  // while the DIR form below reads design spectrum parameters and solves at once.
  if (!args.empty() && args[0].is_word("reponse")) {
    if (!state.lenient) {
      return std::unexpected(ParseErrorKind::malformed(
          "exec spectre",
          "EXEC SPECTRE REPONSE references SPECTRE/AMORTISSEMENT block definitions not parsed on the strict "
          "interpreter path; only EXEC SPECTRE DIR ... (EC8 design) is wired"));
    }
    auto list = read_resolved_id_list(state, args.from(1));
    if (!list) return std::unexpected(list.error());
    std::vector<std::int64_t> all;
    for (const SpectrumResponse& r : state.deck.spectrum_response_defs) all.push_back(r.id);
    // The ids are appended, so repeated commands add up and an id given twice is kept twice. TOUT
    // covers the responses defined so far.
    for (const double v : resolve_id_list(list->first, all, state.env)) state.deck.spectrum_requests.push_back(truncate_to_int64(v));
    return {};
  }
  const auto spectre_error = [](std::string detail) { return ParseErrorKind::malformed("exec spectre", std::move(detail)); };
  std::optional<std::size_t> direction;
  // The order here fixes the slots of required: 0 is AG, 1 TB, 2 TC, 3 TD. kNames and both
  // initialisers below rely on it, so a change must be made in all of them.
  static constexpr std::string_view kRequired[] = {"ag", "tb", "tc", "td"};
  std::array<std::optional<double>, 4> required;
  // S, Q and BETA are optional and keep these values when they are not written.
  double s = 1.0;
  double q = 1.0;
  double beta = 0.2;
  // The loop header has no increment: each branch moves i itself, by 2 for DIR and to the index
  // after the value otherwise.
  for (std::size_t i = 0; i < args.size();) {
    if (!args[i].is(TokenKind::Ident)) return std::unexpected(spectre_error("expected a keyword, got " + optional_debug_text(args.get(i))));
    const std::string word = ascii_lower(args[i].text());
    // DIR is handled ahead of the others because its argument is an axis letter, which read_value
    // would treat as an expression.
    if (word == "dir") {
      const Token* axis = args.get(i + 1);
      if (axis == nullptr || !axis->is(TokenKind::Ident)) return std::unexpected(spectre_error("DIR needs X, Y or Z"));
      const std::string a = ascii_lower(axis->text());
      if (a != "x" && a != "y" && a != "z") {
        return std::unexpected(spectre_error(text::format("DIR must be X, Y or Z, got '{}'", a)));
      }
      // The check above leaves a single letter x, y or z, so the difference gives 0, 1 or 2; for Y
      // it is 'y' - 'x' = 1.
      direction = static_cast<std::size_t>(a[0] - 'x');
      i += 2;
      continue;
    }
    auto v = read_value(state, args, i + 1);
    if (!v) return std::unexpected(v.error());
    const double value = v->first;
    // A keyword written twice keeps its last value.
    const auto req = std::find(std::begin(kRequired), std::end(kRequired), word);
    if (req != std::end(kRequired)) required[static_cast<std::size_t>(req - std::begin(kRequired))] = value;
    else if (word == "s") s = value;
    else if (word == "q") q = value;
    else if (word == "beta") beta = value;
    else return std::unexpected(spectre_error(text::format("unknown keyword '{}'", word)));
    i = v->second;
  }
  // Missing items are looked for only after the loop, so the keywords may come in any order.
  if (!direction) return std::unexpected(spectre_error("missing DIR <X|Y|Z>"));
  static constexpr const char* kNames[] = {"AG", "TB", "TC", "TD"};
  for (std::size_t k = 0; k < 4; ++k) {
    if (!required[k]) return std::unexpected(spectre_error(text::format("missing {} <value>", kNames[k])));
  }
  const analysis::Spectrum spectrum{
      analysis::Spectrum::Ec8Design{*required[0], s, *required[1], *required[2], *required[3], q, beta}};
  // The parameters are checked before the modal analysis, so a bad spectrum is refused without the
  // cost of a solve.
  if (auto ok = analysis::check_spectrum(spectrum); !ok) return std::unexpected(spectre_error(ok.error().message()));
  auto modes = modes_of(state, "exec spectre");
  if (!modes) return std::unexpected(modes.error());
  // The deck names no rule: SRSS only while the modes carrying mass stay well apart.
  auto peaks = analysis::response_spectrum(*modes, *direction, spectrum, /*xi=*/0.05,
                                           analysis::default_combination_rule(*modes, *direction));
  if (!peaks) return std::unexpected(exec_error(peaks.error().message()));
  // Modes, peaks and request are stored together, after the last step that can fail, so a failed
  // command leaves earlier results in place and records no request. Requests accumulate, while the
  // two result slots hold the latest run.
  state.spectrum_result = std::move(*peaks);
  state.modal_result = std::move(*modes);
  state.deck.design_spectrum_requests.push_back(DesignSpectrumRequest{
      *direction, *required[0], s, *required[1], *required[2], *required[3], q, beta});
  return {};
}

// verb arrives in lower case and is raised again for the message. Strict mode fails here, so a
// deck that asks for uplift never gets ordinary static results in its place.
std::expected<void, ParseErrorKind> exec_uplift(BuilderState& state, const std::string& verb) {
  if (state.lenient) {
    push_note(state, text::format(
                         "EXEC {} deferred -- uplift / compression-only-support analysis is not wired in the converter.",
                         ascii_upper(verb)));
    return {};
  }
  return std::unexpected(exec_error(text::format(
      "EXEC {} (uplift / compression-only supports) is not wired: the builder cannot emit Unilateral supports yet; "
      "refusing to fall back to a static solve",
      ascii_upper(verb))));
}

}  // namespace

// Takes the same analysis copy of the deck's model as exec_charg and exec_flambement, so modes,
// static results and buckling factors describe one model.
model::Model modal_model(const BuilderState& state) { return analysis_model(state.deck.model); }

std::expected<void, ParseErrorKind> cmd_exec(BuilderState& state, Toks args) {
  // EXEC without a verb means EXEC CHARG.
  if (args.empty()) return exec_charg(state);
  if (!args[0].is(TokenKind::Ident)) {
    return std::unexpected(exec_error("expected an analysis verb keyword, got " + debug_text(args[0])));
  }
  const std::string verb = ascii_lower(args[0].text());
  if (verb == "charg") return exec_charg(state);
  // DYNAM and MASSE are two names for one analysis. args.from(1) drops the verb, so the functions
  // count their clauses from 0.
  if (verb == "dynam" || verb == "masse") return exec_dynam(state, args.from(1));
  if (verb == "mode") return exec_mode(state, args.from(1));
  if (verb == "flambement") return exec_flambement(state, args.from(1));
  if (verb == "spectre") return exec_spectre(state, args.from(1));
  if (verb == "historique") return exec_historique(state, args.from(1));
  if (verb == "surch" || verb == "decol") return exec_uplift(state, verb);
  // From here on the verbs are known to lenient mode only; in strict mode they fall through to the
  // error at the end.
  if (state.lenient && verb == "incendie") {
    push_note(state,
              "EXEC INCENDIE deferred -- the EXPOSITION fire boundary conditions are lowered onto the ksn-fire "
              "ExposureCurve/EdgeBc surface (Deck::fire_defs); drive the thermal-then-structural fire solve with the "
              "ksn-fire fire_solve facade (ThermalSolver + solve_fire).");
    return {};
  }
  // Accepted without a note, unlike the other verbs that lenient mode does not run.
  if (state.lenient && verb == "phasage") return {};
  // An unknown verb costs the converter a note and not the whole import, so this test must stay
  // behind all the known verbs.
  if (state.lenient) {
    push_note(state, text::format("EXEC {} deferred -- unrecognized analysis verb in the converter.", ascii_upper(verb)));
    return {};
  }
  return std::unexpected(exec_error(
      text::format("unknown EXEC verb '{}' (expected CHARG, FLAMBEMENT, DYNAM/MASSE or SPECTRE)", verb)));
}

}  // namespace ksn::st1
