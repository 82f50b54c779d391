// The ENV / COMB section of the script: the deck's ENV definitions as envelopes and
// combinations of the solved load cases, or one NOTE line each when they cannot be built.
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ksn/st1/emit.hpp"
#include "ksn/st1/literal.hpp"
#include "ksn/text/format.hpp"

namespace ksn::st1 {
namespace {

// Writes the script lines that combine solved load cases as the deck's ENV definitions ask. For
// each definition, emit_definition has resolve turn the terms into case positions with two
// factors, then writes an envelope of separate sources, a single linear combination, or an
// envelope over the corners of a factored combination. A definition that cannot be built leaves a
// NOTE line instead. Results go into the script's env_results under the definition's number, so a
// repeated number replaces the earlier result.
constexpr std::size_t kMaxVaryingTerms = 8;

// One load case with its two factors. case_index is a position in the emitted model's case list,
// not a deck id, because that is how `res` counts its cases.
struct Resolved {
  std::size_t case_index = 0;
  double cfmin = 1.0;
  double cfmax = 1.0;
};

// Wording for NOTE lines. resolve asks for it only when the source is not Charg, so that label is
// listed just to complete the switch.
const char* upstream_name(EnvSource s) {
  switch (s) {
    case EnvSource::Env: return "ENV";
    case EnvSource::Comb: return "COMB";
    case EnvSource::Surch: return "SURCH (traffic)";
    case EnvSource::Spectre: return "SPECTRE";
    case EnvSource::Etat: return "ETAT (phasing)";
    case EnvSource::Phasage: return "PHASAGE";
    case EnvSource::Charg:
    case EnvSource::Unrecognized: break;
  }
  return "(unrecognized)";
}

// The gap is absolute and ignores which factor is larger. Factors that differ only by rounding
// count as one, which avoids a duplicate source or twice as many corners.
bool varies(const Resolved& r) { return std::fabs(r.cfmin - r.cfmax) >= 1e-15; }

/// The resolved terms of `def`, or the reason it cannot be evaluated.
std::pair<std::vector<Resolved>, std::optional<std::string>> resolve(const EnvDef& def,
                                                                     const std::vector<model::LoadCase>& cases) {
  std::vector<Resolved> out;
  for (const EnvTerm& term : def.terms) {
    // One unusable term rejects the whole definition, since an envelope lacking a source could
    // understate the extremes without any sign of it.
    if (term.source != EnvSource::Charg) {
      return {{}, text::format("references an upstream {} result -- the converter does not build that source (only "
                               "CHARG load cases are solved); add it via the kestrane traffic/phasing/spectrum API",
                               upstream_name(term.source))};
    }
    for (const DeckId id : term.ids) {
      // The search stops at the first match, so when several cases share an id the earliest one is
      // used.
      std::optional<std::size_t> index;
      for (std::size_t k = 0; k < cases.size() && !index; ++k) {
        if (cases[k].id == id) index = k;
      }
      if (!index) return {{}, text::format("references CHARG {}, which is not a solved load case", id)};
      // A term listing several ids yields one entry per id, all with the term's factors.
      out.push_back({*index, term.cfmin, term.cfmax});
    }
  }
  // Reached when there are no terms, or when the terms list no ids.
  if (out.empty()) return {{}, std::string("has no resolvable source terms")};
  return {std::move(out), std::nullopt};
}

using Pairs = std::vector<std::pair<std::size_t, double>>;

/// The sources of a plain envelope: each term at cfmin, then at cfmax when that differs.
std::vector<std::string> point_list_literals(const std::vector<Resolved>& terms) {
  std::vector<std::string> out;
  for (const Resolved& r : terms) {
    // Each source holds a single pair, so nothing is summed: case 2 with factors 1.0 and 1.35
    // gives the two sources (2, 1.0) and (2, 1.35).
    out.push_back(py_pair_list_literal(Pairs{{r.case_index, r.cfmin}}));
    if (varies(r)) out.push_back(py_pair_list_literal(Pairs{{r.case_index, r.cfmax}}));
  }
  return out;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

/// `print(...)` of a message: the message as a string literal, so a name cannot end it.
std::string print_line(const std::string& message) { return "print(" + string_literal(message) + ")\n"; }

void emit_definition(std::string& out, const EnvDef& def, const std::vector<model::LoadCase>& cases) {
  const char* label = def.comb ? "ENV COMB" : "ENV";
  const std::string name = def.name.value_or("");
  // The name reaches comments only through the comment form.
  const std::string comment_name = comment_text(name);
  auto [terms, reason] = resolve(def, cases);
  if (reason) {
    out += text::format("# NOTE: {} {} ('{}') {} -- skipped.\n", label, def.number, comment_name, *reason);
    return;
  }
  if (!def.comb) {
    const std::vector<std::string> sources = point_list_literals(terms);
    out += text::format("# {} {} ('{}') -- envelope of load cases\n", label, def.number, comment_name);
    out += text::format("env_results[{}] = res.envelope([{}])\n", def.number, joined(sources));
    out += print_line(text::format("ENV {} ('{}') defined (min,max over {} sources)", def.number, name, sources.size()));
    return;
  }
  // Terms with one factor go unchanged into each corner; only the varying ones multiply the number
  // of corners.
  Pairs fixed;
  std::vector<Resolved> varying;
  for (const Resolved& r : terms) {
    if (varies(r)) varying.push_back(r);
    else fixed.emplace_back(r.case_index, r.cfmin);
  }
  if (varying.empty()) {
    out += text::format("# {} {} ('{}') -- linear combination\n", label, def.number, comment_name);
    out += text::format("env_results[{}] = res.combine({})\n", def.number, py_pair_list_literal(fixed));
    out += print_line(text::format("COMB {} ('{}') defined (1 case)", def.number, name));
    return;
  }
  const std::size_t n = varying.size();
  // Each varying term doubles the corners: eight give 256 lists, a ninth would give 512. Returning
  // here also keeps the shift below within range.
  if (n > kMaxVaryingTerms) {
    out += text::format(
        "# NOTE: {} {} ('{}') has {} favourable/unfavourable factored sources (2^{} corners) -- too many to emit; "
        "build it with the engine `Envelope` API instead.\n",
        label, def.number, comment_name, n, n);
    return;
  }
  const std::size_t corners = std::size_t{1} << n;
  std::vector<std::string> lists;
  // The bits of k choose the factors: bit j set takes cfmax for varying term j, clear takes cfmin.
  // With two terms, k = 1 puts the first at cfmax and the second at cfmin, and k = 3 puts both at
  // cfmax.
  for (std::size_t k = 0; k < corners; ++k) {
    Pairs corner = fixed;
    for (std::size_t j = 0; j < n; ++j) {
      corner.emplace_back(varying[j].case_index, (k >> j) & 1u ? varying[j].cfmax : varying[j].cfmin);
    }
    lists.push_back(py_pair_list_literal(corner));
  }
  out += text::format("# {} {} ('{}') -- factored combination: per-component min/max over {} corners\n", label,
                      def.number, comment_name, corners);
  out += text::format("env_results[{}] = res.envelope([{}])\n", def.number, joined(lists));
  out += print_line(text::format("ENV COMB {} ('{}') defined (min,max over {} corners)", def.number, name, corners));
}

}  // namespace

void emit_env_section(std::string& out, const Deck& deck, const model::Model& emitted) {
  if (deck.env_defs.empty()) return;
  out += "\n# ===== ENV / COMB post-solve combinations & envelopes (manual s.13) =====\n";
  // Case indexes count in `res`, which holds the cases of the emitted model.
  const auto& cases = emitted.load_cases;
  // emit_static_solve writes no `res` when there are no cases, so a line using it would stop the
  // script with a NameError.
  if (cases.empty()) {
    out += "# NOTE: the deck solved no load cases (`res`), so no ENV/COMB can be evaluated.\n";
    return;
  }
  out += "env_results = {}\n";
  for (const EnvDef& def : deck.env_defs) {
    if (script_full(out)) return;
    emit_definition(out, def, cases);
  }
}

}  // namespace ksn::st1
