// EXEC SPECTRE REPONSE in the script: the deck's response definitions as response-spectrum
// runs on `modal`, one per weighted direction, combined into `resp_base`; a NOTE line for
// each reference or direction that cannot be served.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "emit_lookup.hpp"
#include "ksn/analysis/spectrum.hpp"
#include "ksn/analysis/spectrum_check.hpp"
#include "ksn/st1/emit.hpp"
#include "ksn/st1/emit_dynamics.hpp"
#include "ksn/st1/literal.hpp"
#include "ksn/text/format.hpp"

namespace ksn::st1 {
namespace {

using Rule = SpectrumResponse::Rule;

// Indexed by direction number 0 to 2; used only in the text of the NOTE lines.
constexpr const char* kAxis[3] = {"x", "y", "z"};

/// The damping ratio the script's response-spectrum runs use: the first modal or energy
/// ratio of the deck (0.05 without one), with a NOTE when the sets disagree.
double representative_xi(std::string& out, const Deck& deck) {
  std::vector<double> ratios;
  for (const DampingSet& set : deck.damping_defs) {
    // The ratio is the product of the set's value and its scale; Automatique sets are passed over,
    // so a deck holding only those falls back to 0.05.
    if (set.kind != DampingSet::Kind::Automatique) ratios.push_back(set.first * set.scale);
  }
  if (ratios.empty()) return 0.05;
  const double xi = ratios.front();
  // Each ratio is compared with the first, within 1e-9 so that rounding raises no NOTE. Ratios
  // 0.05 and 0.02 give the NOTE, and 0.05 is still the value returned.
  if (std::any_of(ratios.begin(), ratios.end(), [&](double r) { return std::fabs(r - xi) > 1e-9; })) {
    out += "# NOTE: the deck's AMORTISSEMENT sets give different modal damping ratios (the legacy solver would "
           "form a per-mode strain-energy composite); the converter uses a single representative xi for the CQC.\n";
  }
  return xi;
}

/// The sub-spectrum of `spectre` that serves direction `d` (0 x, 1 y, 2 z), or null.
const SubSpectrum* serving(const SpectreDef& spectre, std::size_t d, bool plane) {
  // In space, code 0 serves both x and y, 1 only x, 2 only y and 3 only z. In a plane model y
  // takes codes 2 and 3 instead, and code 0 serves x alone.
  const auto serves = [&](std::uint8_t code) {
    switch (d) {
      case 0: return code == 0 || code == 1;
      case 1: return plane ? code == 2 || code == 3 : code == 0 || code == 2;
      default: return code == 3;
    }
  };
  // The first match in deck order wins: for x, a code 0 entry written before a code 1 entry is the
  // one used.
  const auto it = std::find_if(spectre.subspectra.begin(), spectre.subspectra.end(),
                               [&](const SubSpectrum& s) { return serves(s.direction); });
  // The pointer refers into the deck's own list, so it holds only while that list is unchanged.
  return it == spectre.subspectra.end() ? nullptr : &*it;
}

/// The engine spectrum a sub-spectrum stands for, an elastic eta of 1 read as the deck's `eta0`.
analysis::Spectrum engine_spectrum(const SubSpectrum& s, double eta0) {
  switch (s.kind) {
    case SubSpectrum::Kind::Ec8Elastic: {
      // An eta other than 1 is kept as written. With xi = 0.02, `eta0` is sqrt(10 / 7), about
      // 1.195, and replaces an eta of 1, whereas an eta of 0.8 stays 0.8.
      const double eta = std::fabs(s.eta_or_q - 1.0) < 1e-12 ? eta0 : s.eta_or_q;
      return analysis::Spectrum{analysis::Spectrum::Ec8Elastic{s.ag, s.s, s.tb, s.tc, s.td, eta}};
    }
    case SubSpectrum::Kind::Ec8Design:
      return analysis::Spectrum{analysis::Spectrum::Ec8Design{s.ag, s.s, s.tb, s.tc, s.td, s.eta_or_q, s.beta}};
    // Leaves the switch for the table return below, which also gives the function a value on every
    // path.
    case SubSpectrum::Kind::Table: break;
  }
  return analysis::Spectrum{analysis::Spectrum::Table{s.points}};
}

// Builds the Python call from the engine spectrum itself, so the parameters that were checked are
// the ones the script receives. Both the design and the response sections use it.
std::string constructor_text(const analysis::Spectrum& spectrum) {
  const auto f = float_literal;
  if (const auto* k = std::get_if<analysis::Spectrum::Ec8Elastic>(&spectrum.kind)) {
    return text::format("kestrane.Spectrum.ec8_elastic(ag={}, s={}, tb={}, tc={}, td={}, eta={})", f(k->ag), f(k->s),
                        f(k->tb), f(k->tc), f(k->td), f(k->eta));
  }
  if (const auto* k = std::get_if<analysis::Spectrum::Ec8Design>(&spectrum.kind)) {
    return text::format("kestrane.Spectrum.ec8_design(ag={}, s={}, tb={}, tc={}, td={}, q={}, beta={})", f(k->ag),
                        f(k->s), f(k->tb), f(k->tc), f(k->td), f(k->q), f(k->beta));
  }
  std::string points;
  // Whatever is neither elastic nor design must be a table here; `std::get` throws if the variant
  // holds anything else.
  for (const auto& [period, acceleration] : std::get<analysis::Spectrum::Table>(spectrum.kind).points) {
    if (!points.empty()) points += ", ";
    points += "(" + f(period) + ", " + f(acceleration) + ")";
  }
  return "kestrane.Spectrum.table([" + points + "])";
}

/// What the script's spectra already define, shared by every response of the section.
struct SpectrumNames {
  // Pairs of SPECTRE id and direction already assigned in the script. Two responses that share a
  // SPECTRE then reuse one variable, and its constructor and NOTE on conventions are written once.
  std::set<std::pair<DeckId, std::size_t>> defined;
  double xi = 0.05;
  /// The EN 1998-1 damping correction of `xi`, NaN where 100 xi + 5 <= 0 gives none.
  double eta0 = 1.0;
  bool plane = false;
};

// Resolves the response and its SPECTRE, writes one run per usable direction, then one line
// combining them. Every early return leaves `resp_base` without a key for this id, which readers
// of the dictionary must allow for. `names` is updated for the responses that follow.
void emit_response(std::string& out, const Deck& deck, DeckId id, SpectrumNames& names) {
  const SpectrumResponse* response = first_with(deck.spectrum_response_defs, &SpectrumResponse::id, id);
  if (response == nullptr) {
    out += text::format("# NOTE: EXEC SPECTRE REPONSE {} references an undefined response -- skipped.\n", id);
    return;
  }
  const SpectreDef* spectre = first_with(deck.spectrum_defs, &SpectreDef::id, response->spectre);
  if (spectre == nullptr) {
    out += text::format("# NOTE: response {} references undefined SPECTRE {} -- skipped.\n", id, response->spectre);
    return;
  }
  // Without a named rule the script leaves the choice to `response_spectrum` (CQC when modes
  // carrying mass lie close); the label then says so.
  const bool named = response->rule != Rule::Default;
  // Cqc gives "cqc", Srss and Lin both give "srss", and Default gives a label that is only
  // printed, never passed as a rule.
  const char* rule = response->rule == Rule::Cqc ? "cqc" : named ? "srss" : "default rule";
  if (response->rule == Rule::Lin) {
    out += text::format("# NOTE: response {} requested LIN modal combination; kestrane has no linear rule -- using "
                        "SRSS.\n",
                        id);
  }
  // A NaN weight counts as no weight.
  const auto weighted = [&](std::size_t d) { return response->pond[d] != 0.0 && !std::isnan(response->pond[d]); };
  // Tested before the loop so that a response without weights gets a NOTE of its own; inside the
  // loop, unweighted directions are passed over silently.
  if (!weighted(0) && !weighted(1) && !weighted(2)) {
    out += text::format("# NOTE: response {} has no POND direction weight -- skipped.\n", id);
    return;
  }
  std::vector<std::string> terms;
  for (std::size_t d = 0; d < 3; ++d) {
    if (!weighted(d)) continue;
    const SubSpectrum* sub = serving(*spectre, d, names.plane);
    if (sub == nullptr) {
      out += text::format("# NOTE: SPECTRE {} declares no sub-spectrum for direction {}; the POND {} contribution of "
                          "response {} is skipped (a wrong-axis ordinate would be silently wrong).\n",
                          spectre->id, kAxis[d], kAxis[d], id);
      continue;
    }
    // Must stay the same test as in `engine_spectrum`, since only a spectrum that takes `eta0` is
    // affected when that value is undefined. A table, a design spectrum or an explicit eta goes on
    // as usual.
    const bool takes_eta0 = sub->kind == SubSpectrum::Kind::Ec8Elastic && std::fabs(sub->eta_or_q - 1.0) < 1e-12;
    if (takes_eta0 && !std::isfinite(names.eta0)) {
      out += text::format("# NOTE: SPECTRE {} dir {} is an elastic spectrum whose damping correction "
                          "sqrt(10 / (100 xi + 5)) is undefined for xi = {} (100 xi + 5 <= 0); the POND {} "
                          "contribution of response {} is left out.\n",
                          spectre->id, kAxis[d], names.xi, kAxis[d], id);
      continue;
    }
    const analysis::Spectrum spectrum = engine_spectrum(*sub, names.eta0);
    // The script's constructor would refuse these parameters: say why here and leave the direction out.
    if (auto ok = analysis::check_spectrum(spectrum); !ok) {
      out += text::format("# NOTE: SPECTRE {} dir {} is refused ({}); the POND {} contribution of response {} is "
                          "left out.\n",
                          spectre->id, kAxis[d], ok.error().message(), kAxis[d], id);
      continue;
    }
    const std::string name = text::format("spectrum_{}_{}", id_name(spectre->id), d);
    // The insertion succeeds only the first time a pair is seen. It comes after the checks, so a
    // refused spectrum is never recorded as defined.
    if (names.defined.emplace(spectre->id, d).second) {
      if (sub->nonstandard) {
        out += text::format("# NOTE: SPECTRE {} dir {} uses a non-default ALPHA / a 4th corner / the VERTICAL "
                            "(alpha 3, no soil S) convention kestrane's ec8_* cannot represent exactly.\n",
                            spectre->id, kAxis[d]);
      }
      out += name + " = " + constructor_text(spectrum) + "\n";
    }
    // The direction number is both the variable's suffix and the call's first argument. These
    // variables are reused by the next response, so the combining line has to be written before
    // it. The rule keyword is left out when none was named.
    out += text::format("_r{0} = modal.response_spectrum({0}, {1}, xi=xi_resp{2})\n", d, name,
                        named ? text::format(", rule=\"{}\"", rule) : std::string());
    terms.push_back(text::format("{}*_r{}[0]", float_literal(response->pond[d]), d));
  }
  // Every weighted direction was left out; the NOTE lines above already say why.
  if (terms.empty()) return;
  // This concerns directions, not modes. Srss and Default take the root of the sum of squares,
  // while Cqc and Lin add the weighted terms with their signs. Weights 1.0 and 0.3 on shears 100
  // and 200 give terms 100 and 60: about 116.6 by the first way, 160 by the second.
  const bool srss_directions = response->rule == Rule::Srss || response->rule == Rule::Default;
  std::string combined;
  for (const std::string& term : terms) {
    if (!combined.empty()) combined += " + ";
    // The parentheses put the weight inside the square; in Python `**` binds tighter than `*`, so
    // without them only the shear would be squared.
    combined += srss_directions ? "(" + term + ")**2" : term;
  }
  if (srss_directions) combined = "(" + combined + ")**0.5";
  out += text::format("resp_base[{}] = {}\n", id, combined);
  out += text::format("print(\"response {0} base shear (spectre {1}, {2}):\", resp_base[{0}])\n", id, spectre->id, rule);
}

}  // namespace

// This section has to come before the response section in the script, because that one relies on
// the `modal` created here when the deck has design requests.
void emit_design_spectra(std::string& out, const Deck& deck) {
  if (deck.design_spectrum_requests.empty()) return;
  out += "\n# ===== EXEC SPECTRE DIR -- EN 1998-1 design spectrum on the modes, 5 % damping =====\n";
  if (!deck.modal_request) out += "modal = m.modal_analysis()\n";
  out += "spectre_dir = []\n";
  for (const DesignSpectrumRequest& r : deck.design_spectrum_requests) {
    if (script_full(out)) return;
    const analysis::Spectrum spectrum{analysis::Spectrum::Ec8Design{r.ag, r.s, r.tb, r.tc, r.td, r.q, r.beta}};
    // No damping or rule is passed, so the run uses the defaults of `response_spectrum`. `_rd` is
    // overwritten by each request, hence the append right after it.
    out += text::format("_rd = modal.response_spectrum({}, {})\n", r.direction, constructor_text(spectrum));
    out += "spectre_dir.append(_rd[0])\n";
    // The direction indexes a three-letter string, so it must be 0, 1 or 2. `_rd[3]` is joined to
    // the label by `+`, so it has to be a string in the script.
    out += text::format("print(\"EXEC SPECTRE DIR {} base shear (\" + _rd[3] + \"):\", _rd[0])\n",
                        "XYZ"[r.direction]);
  }
}

void emit_spectrum_responses(std::string& out, const Deck& deck) {
  if (deck.spectrum_requests.empty()) return;
  out += "\n# ===== EXEC SPECTRE REPONSE -- modal response-spectrum combination (manual s.10.5-10.6) =====\n";
  // Creates `modal` only if neither the modal request nor the design section has done so, which
  // avoids a second modal analysis.
  if (!deck.modal_request && deck.design_spectrum_requests.empty()) out += "modal = m.modal_analysis()\n";
  const double xi = representative_xi(out, deck);
  out += "xi_resp = " + float_literal(xi) + "\n";
  // Defined before any response is looked at, so later prints find the dictionary even when every
  // response is skipped.
  out += "resp_base = {}\n";
  SpectrumNames names;
  names.xi = xi;
  // The correction has a floor of 0.55: xi = 0.05 gives 1, 0.10 gives about 0.816, and 0.30 would
  // give about 0.535 and is raised to 0.55. Testing the denominator first avoids a division by
  // zero or the root of a negative number; a NaN xi fails the test too and gives NaN.
  names.eta0 = 100.0 * xi + 5.0 > 0.0 ? std::max(std::sqrt(10.0 / (100.0 * xi + 5.0)), 0.55)
                                      : std::numeric_limits<double>::quiet_NaN();
  names.plane = deck.model.option == model::AnalysisOption::Plane;
  // Follows the order of the requests; an id requested twice is run again and overwrites its own
  // entry with the same formula.
  for (const DeckId id : deck.spectrum_requests) {
    if (script_full(out)) return;
    emit_response(out, deck, id, names);
  }
}

}  // namespace ksn::st1
