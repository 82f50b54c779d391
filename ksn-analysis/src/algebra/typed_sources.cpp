// Typed envelope sources: keywords, the source table, resolution of typed combinations and
// the admissibility of an envelope's terms.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "ksn/analysis/typed_envelope.hpp"

namespace ksn::analysis {

namespace {

// Deepest level at which a source is still resolved.
constexpr std::size_t kMaxDepth = 64;

const std::unordered_map<std::int64_t, const CaseResults*>* stored_map(const EnvelopeSources& s,
                                                                       SourceKind kind) {
  switch (kind) {
    case SourceKind::Case:
      return &s.cases;
    case SourceKind::Etat:
      return &s.etats;
    case SourceKind::Phasage:
      return &s.phasages;
    case SourceKind::Spectre:
      return &s.spectres;
    case SourceKind::Historique:
      return &s.historiques;
    case SourceKind::Comb:
    case SourceKind::Env:
      return nullptr;
  }
  return nullptr;
}

}  // namespace

std::string_view source_kind_keyword(SourceKind kind) {
  switch (kind) {
    case SourceKind::Case:
      return "case";
    case SourceKind::Comb:
      return "comb";
    case SourceKind::Env:
      return "env";
    case SourceKind::Etat:
      return "etat";
    case SourceKind::Phasage:
      return "phasage";
    case SourceKind::Spectre:
      return "spectre";
    case SourceKind::Historique:
      return "historique";
  }
  return "case";
}

std::string_view envelope_kind_keyword(EnvelopeKind kind) {
  return kind == EnvelopeKind::Comb ? "comb" : "env";
}

std::string PrivilegedComponent::text() const {
  const char* family_name = family == Family::Effort  ? "effort:"
                            : family == Family::Depla ? "depla:"
                                                      : "reaction:";
  return family_name + std::to_string(index);
}

EnvelopeSources::EnvelopeSources(const Results& results) {
  for (const CaseResults& c : results.cases) {
    cases.insert_or_assign(static_cast<std::int64_t>(c.case_id), &c);
  }
}

const CaseResults& SourceState::state() const {
  if (const auto* stored = std::get_if<const CaseResults*>(&value)) return **stored;
  return std::get<CaseResults>(value);
}

std::optional<CaseResults> combine_sources(
    std::span<const std::pair<const CaseResults*, double>> terms) {
  if (terms.empty()) return std::nullopt;
  const CaseResults& first = *terms.front().first;
  const std::size_t n = first.u_full.size();
  for (const auto& [state, coef] : terms) {
    if (state->non_superposable || state->u_full.size() != n || state->reactions.size() != n ||
        state->bar_forces.size() != first.bar_forces.size()) {
      return std::nullopt;
    }
    for (std::size_t b = 0; b < first.bar_forces.size(); ++b) {
      if (state->bar_forces[b].bar != first.bar_forces[b].bar) return std::nullopt;
    }
  }
  CaseResults out;
  out.u_full.assign(n, 0.0);
  out.reactions.assign(n, 0.0);
  out.bar_forces.reserve(first.bar_forces.size());
  for (const BarForces& b : first.bar_forces) out.bar_forces.push_back(b.zeroed());
  for (const auto& [state, coef] : terms) {
    for (std::size_t i = 0; i < n; ++i) {
      out.u_full[i] += coef * state->u_full[i];
      out.reactions[i] += coef * state->reactions[i];
    }
    for (std::size_t b = 0; b < out.bar_forces.size(); ++b) {
      out.bar_forces[b].add_scaled(coef, state->bar_forces[b]);
    }
  }
  out.case_id = kSynthesizedCaseId;
  out.non_superposable = false;
  return out;
}

std::optional<SourceState> resolve_source(const EnvelopeSources& sources, SourceKind kind,
                                          std::int64_t id,
                                          std::span<const Combination> combinations,
                                          std::size_t depth) {
  if (depth > kMaxDepth) return std::nullopt;
  if (kind == SourceKind::Env) return std::nullopt;
  if (const auto* map = stored_map(sources, kind)) {
    const auto it = map->find(id);
    if (it == map->end()) return std::nullopt;
    return SourceState{it->second};
  }
  const Combination* def = nullptr;
  for (const Combination& c : combinations) {
    if (c.id == id) {
      def = &c;
      break;
    }
  }
  if (def == nullptr || depth + 1 > kMaxDepth) return std::nullopt;
  // Resolved terms own their combined states; the pairs below point into this list.
  std::vector<SourceState> resolved;
  resolved.reserve(def->terms.size());
  for (const CombinationTerm& t : def->terms) {
    std::optional<SourceState> s = resolve_source(sources, t.kind, t.id, combinations, depth + 2);
    if (!s) return std::nullopt;
    resolved.push_back(std::move(*s));
  }
  std::vector<std::pair<const CaseResults*, double>> weighted;
  weighted.reserve(resolved.size());
  for (std::size_t i = 0; i < resolved.size(); ++i) {
    weighted.emplace_back(&resolved[i].state(), def->terms[i].coef);
  }
  std::optional<CaseResults> sum = combine_sources(weighted);
  if (!sum) return std::nullopt;
  return SourceState{std::move(*sum)};
}

namespace {

// The first coefficient that is NaN or infinite in combination `id` or in the combinations
// its terms name, as deep as a combination resolves.
std::optional<TypedEnvelopeRefusal::NonFiniteFactor> non_finite_coefficient(
    std::span<const Combination> combinations, std::int64_t id, std::size_t depth) {
  if (depth + 1 > kMaxDepth) return std::nullopt;
  const auto def = std::ranges::find_if(combinations, [&](const Combination& c) { return c.id == id; });
  if (def == combinations.end()) return std::nullopt;
  for (std::size_t k = 0; k < def->terms.size(); ++k) {
    const CombinationTerm& t = def->terms[k];
    if (!std::isfinite(t.coef)) {
      return TypedEnvelopeRefusal::NonFiniteFactor{true, def->id, k, "coefficient", t.coef};
    }
    if (t.kind == SourceKind::Comb) {
      if (auto bad = non_finite_coefficient(combinations, t.id, depth + 2)) return bad;
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<void, TypedEnvelopeRefusal> envelope_terms_admissible(
    const Envelope& envelope, const EnvelopeSources& sources,
    std::span<const Combination> combinations) {
  using Refusal = TypedEnvelopeRefusal;
  for (std::size_t i = 0; i < envelope.terms.size(); ++i) {
    const EnvelopeTerm& t = envelope.terms[i];
    // A NaN factor would drop its source from every extreme without a word (a NaN never
    // wins), and an infinite one would make the extremes infinite.
    for (const auto& [which, factor] : {std::pair{"cfmin", t.cfmin}, std::pair{"cfmax", t.cfmax}}) {
      if (!std::isfinite(factor)) {
        return std::unexpected(Refusal{Refusal::NonFiniteFactor{false, envelope.id, i, which, factor}});
      }
    }
    if (t.source_kind == SourceKind::Env) continue;
    if (t.source_kind == SourceKind::Comb) {
      if (auto bad = non_finite_coefficient(combinations, t.id, 0)) return std::unexpected(Refusal{*bad});
    }
    std::optional<SourceState> s = resolve_source(sources, t.source_kind, t.id, combinations, 0);
    if (!s) return std::unexpected(Refusal{Refusal::Unresolved{}});
    if (s->state().non_superposable && (envelope.kind == EnvelopeKind::Comb || !(t.cfmin == 1.0))) {
      return std::unexpected(Refusal{Refusal::NotSuperposable{envelope.id, i, t.source_kind, t.id}});
    }
  }
  return {};
}

}  // namespace ksn::analysis
