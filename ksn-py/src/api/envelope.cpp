// The Python `Envelope` class: a typed envelope over referenced sources, with its kind,
// per-term coefficients and the privileged component whose extremes it tracks.
#include "api/envelope.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "api/keywords.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

using analysis::EnvelopeKind;
using analysis::PrivilegedComponent;
using Family = analysis::PrivilegedComponent::Family;
// The factors are finite: a NaN one never wins an extreme and an infinite one makes each infinite.
using EnvelopeTermArg = Fields<"kind, id, cfmin, cfmax", std::string, std::int64_t, Finite, Finite>;

constexpr std::array<std::string_view, 7> source_words{"case", "comb", "env", "etat",
                                                       "phasage", "spectre", "historique"};

EnvelopeKind parse_envelope_kind(std::string_view text) {
  const std::string lowered = ascii_lower(text);
  if (lowered == "env") return EnvelopeKind::Env;
  if (lowered == "comb") return EnvelopeKind::Comb;
  raise_value_error("unknown envelope kind '" + lowered + "' (use 'env' or 'comb')");
}

// A plain decimal numeral ("2", "+5", "005") below 6, or absent.
std::optional<std::size_t> small_dof_numeral(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
    if (value >= 6) return std::nullopt;
  }
  return value;
}

// "effort:<comp>", "depla:<dof>" or "reaction:<dof>"; a DOF is a word or its index 0..5.
PrivilegedComponent parse_privileged(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    raise_value_error("privileged must be 'effort:<comp>'/'depla:<dof>'/'reaction:<dof>'");
  }
  const std::string prefix = ascii_lower(text.substr(0, colon));
  const std::string_view rest = text.substr(colon + 1);
  if (prefix == "effort") return PrivilegedComponent{Family::Effort, parse_force_component(rest)};
  Family family;
  if (prefix == "depla") {
    family = Family::Depla;
  } else if (prefix == "reaction") {
    family = Family::Reaction;
  } else {
    raise_value_error("unknown privileged kind '" + prefix + "'");
  }
  const std::optional<std::size_t> index = small_dof_numeral(rest);
  return PrivilegedComponent{family, index ? *index : parse_dof(rest)};
}

PyEnvelope new_envelope(std::int64_t id, std::string kind, std::vector<EnvelopeTermArg> terms,
                        std::optional<std::string> privileged, std::optional<std::string> name) {
  analysis::Envelope def;
  def.id = id;
  def.kind = parse_envelope_kind(kind);
  def.terms.reserve(terms.size());
  for (const auto& [word, source_id, cfmin, cfmax] : terms) {
    def.terms.push_back(analysis::EnvelopeTerm{parse_source_kind(word), source_id, cfmin, cfmax});
  }
  if (privileged) def.privileged = parse_privileged(*privileged);
  def.name = std::move(name);
  return PyEnvelope{std::move(def)};
}

std::int64_t envelope_id(const PyEnvelope& self) { return self.def.id; }

constexpr Member envelope_members[] = {
    property<"Envelope.id", envelope_id>(),
};

}  // namespace

analysis::SourceKind parse_source_kind(std::string_view text) {
  const std::string lowered = ascii_lower(text);
  for (std::size_t i = 0; i < source_words.size(); ++i) {
    if (lowered == source_words[i]) return static_cast<analysis::SourceKind>(i);
  }
  raise_value_error("unknown result-ref kind '" + lowered +
                    "' (case/comb/env/etat/phasage/spectre/historique)");
}

}  // namespace ksn::py

KSN_PY_CLASS(Envelope) = ksn::py::class_def<ksn::py::PyEnvelope>({
    .name = "Envelope",
    .doc = "A typed envelope (`kestrane.Envelope`): per-component or privileged-component extremes over its\n"
           "terms. `kind` is `\"env\"` (each source at a single coef) or `\"comb\"` (ENV COMB — factor each term\n"
           "over `[cfmin, cfmax]`). `terms` is a list of `(source_kind, id, cfmin, cfmax)`. `privileged` is\n"
           "`None` (plain per-component min/max) or `\"effort:<comp>\"` / `\"depla:<dof>\"` / `\"reaction:<dof>\"`\n"
           "to track concomitant values.",
    .members = ksn::py::envelope_members,
    .constructor = ksn::py::constructor<"Envelope(id, kind, terms, privileged=None, name=None)",
                                        ksn::py::new_envelope>(),
});
