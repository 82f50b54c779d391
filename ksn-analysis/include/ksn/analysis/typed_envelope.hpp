// Typed combinations and envelopes: sources addressed by kind and id, one privileged
// component per node or bar end, and the whole six-value vector of the extreme state kept
// so that the other components are concomitant.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "ksn/analysis/results.hpp"

namespace ksn::analysis {

/// Kind of a referenced source, numbered 0..6 in this order.
enum class SourceKind : std::uint8_t { Case, Comb, Env, Etat, Phasage, Spectre, Historique };

/// "case", "comb", "env", "etat", "phasage", "spectre" or "historique".
std::string_view source_kind_keyword(SourceKind kind);

/// One term of a typed combination: coef × the source (`kind`, `id`).
struct CombinationTerm {
  SourceKind kind = SourceKind::Case;
  std::int64_t id = 0;
  double coef = 0.0;
};

/// A typed load combination, the sum of its terms.
struct Combination {
  std::int64_t id = 0;
  std::vector<CombinationTerm> terms;
  std::optional<std::string> name;
};

/// `Env` ("env"): each source enters at `cfmin`. `Comb` ("comb"): each source is factored by
/// whichever of `cfmin` and `cfmax` drives the privileged component further.
enum class EnvelopeKind : std::uint8_t { Env, Comb };

/// "env" or "comb".
std::string_view envelope_kind_keyword(EnvelopeKind kind);

/// The component an envelope tracks: an internal force of a bar end (`Effort`, index 0..5 =
/// N..Mz), a node displacement (`Depla`, DOF 0..5 of `u_full`) or a support reaction
/// (`Reaction`, DOF 0..5 of `reactions`).
struct PrivilegedComponent {
  enum class Family : std::uint8_t { Effort, Depla, Reaction };
  Family family = Family::Depla;
  std::size_t index = 0;

  /// "effort:<index>", "depla:<index>" or "reaction:<index>".
  std::string text() const;
};

/// One term of a typed envelope.
struct EnvelopeTerm {
  SourceKind source_kind = SourceKind::Case;
  std::int64_t id = 0;
  double cfmin = 1.0;
  double cfmax = 1.0;
};

/// A typed envelope over its terms, tracking `privileged`.
struct Envelope {
  std::int64_t id = 0;
  EnvelopeKind kind = EnvelopeKind::Env;
  std::vector<EnvelopeTerm> terms;
  std::optional<PrivilegedComponent> privileged;
  std::optional<std::string> name;
};

/// Envelope of one node: the six values of the state with the smallest and the largest
/// privileged value.
struct NodeEnvelopeEntry {
  std::array<double, 6> min{};
  std::array<double, 6> max{};
  std::int64_t node = 0;
};

/// Node envelope result, entries in node creation order.
struct NodeEnvelope {
  std::int64_t id = 0;
  std::optional<PrivilegedComponent> privileged;
  std::vector<NodeEnvelopeEntry> entries;
};

/// Envelope of one bar: per end (origin, then extremity) the six internal forces N..Mz,
/// tension-positive, of the state with the smallest and the largest privileged force.
struct EffortEnvelopeEntry {
  std::array<std::array<double, 6>, 2> min{};
  std::array<std::array<double, 6>, 2> max{};
  std::int64_t bar = 0;
};

/// Effort envelope result, entries in the bar order of the first state.
struct EffortEnvelope {
  std::int64_t id = 0;
  ForceComponent comp = ForceComponent::N;
  std::vector<EffortEnvelopeEntry> entries;
};

/// Why a typed envelope is refused, without the evaluation it belongs to.
struct TypedEnvelopeRefusal {
  /// A source that does not resolve, a privileged component of the other family or none, a
  /// depth beyond the limit, an item without a candidate.
  struct Unresolved {};
  /// Term `term` of envelope `envelope` names (`kind`, `id`), a state that is not
  /// superposable, in a "comb" envelope or at a cfmin other than 1.
  struct NotSuperposable {
    std::int64_t envelope = 0;
    std::size_t term = 0;
    SourceKind kind = SourceKind::Case;
    std::int64_t id = 0;
  };
  /// A factor that is NaN or infinite: `which` ("cfmin", "cfmax") of term `term` of envelope
  /// `owner`, or (`in_combination`) the coefficient of term `term` of combination `owner`
  /// that one of its terms names.
  struct NonFiniteFactor {
    bool in_combination = false;
    std::int64_t owner = 0;
    std::size_t term = 0;
    const char* which = "cfmin";
    double factor = 0.0;
  };
  using Variant = std::variant<Unresolved, NotSuperposable, NonFiniteFactor>;
  Variant why;
};

/// A refused evaluation of a typed node or effort envelope.
struct TypedEnvelopeError {
  enum class Family : std::uint8_t { Node, Effort };
  Family family = Family::Node;
  TypedEnvelopeRefusal refusal;

  /// The text the user sees.
  std::string message() const;
};

/// The stored states of one evaluation, by kind and id. Refers to the states of the
/// `Results` it was built from, which must outlive it.
struct EnvelopeSources {
  std::unordered_map<std::int64_t, const CaseResults*> cases;
  std::unordered_map<std::int64_t, const CaseResults*> etats;
  std::unordered_map<std::int64_t, const CaseResults*> phasages;
  std::unordered_map<std::int64_t, const CaseResults*> spectres;
  std::unordered_map<std::int64_t, const CaseResults*> historiques;

  /// The case map keyed by each state's `case_id` (as a signed 64-bit id), a later state
  /// replacing an earlier one of the same id; the other kinds stay empty.
  explicit EnvelopeSources(const Results& results);
};

/// A resolved source: a stored state, or a state formed by a typed combination.
struct SourceState {
  std::variant<const CaseResults*, CaseResults> value;

  const CaseResults& state() const;
};

/// One entry of an evaluation's source list, with its term's coefficients.
struct EnvelopeSource {
  std::variant<SourceState, NodeEnvelope, EffortEnvelope> value;
  double cfmin = 1.0;
  double cfmax = 1.0;
};

/// Resolves (`kind`, `id`): stored states by their kind's map; a combination by the first
/// definition in `combinations` with that id, its terms resolved two levels deeper and
/// combined. Absent for an unknown id, for `Env`, or beyond depth 64 (so at most 32 nested
/// combinations resolve). Callers pass `depth` 0.
std::optional<SourceState> resolve_source(const EnvelopeSources& sources, SourceKind kind,
                                          std::int64_t id,
                                          std::span<const Combination> combinations,
                                          std::size_t depth);

/// The sum of coef × state over `terms` in order; absent for an empty list, a
/// non-superposable state, or states that differ in vector lengths, bar count or bar ids.
std::optional<CaseResults> combine_sources(
    std::span<const std::pair<const CaseResults*, double>> terms);

/// @brief Whether the terms of `envelope` may be evaluated, in term order: every factor
/// (cfmin, cfmax, and the coefficients of the combinations a "comb" term names) is finite,
/// every non-envelope term resolves, and a non-superposable source enters only an `Env`
/// envelope at `cfmin` exactly 1. The first refusal is returned.
std::expected<void, TypedEnvelopeRefusal> envelope_terms_admissible(
    const Envelope& envelope, const EnvelopeSources& sources,
    std::span<const Combination> combinations);

/// Envelope of every node of `results` for a `Depla` or `Reaction` privileged component;
/// nested envelopes are looked up in `envelopes` by id. Refused (family `Node`) for a
/// privileged component of the other family or none, a term `envelope_terms_admissible`
/// refuses, a depth beyond 64 or an item without candidate. Callers pass `depth` 0.
std::expected<NodeEnvelope, TypedEnvelopeError> evaluate_node_envelope(
    const Results& results, const Envelope& envelope, const EnvelopeSources& sources,
    std::span<const Combination> combinations, std::span<const Envelope> envelopes,
    std::size_t depth);

/// Envelope of both ends of every bar of `results` for an `Effort` privileged component;
/// otherwise as `evaluate_node_envelope` (family `Effort`).
std::expected<EffortEnvelope, TypedEnvelopeError> evaluate_effort_envelope(
    const Results& results, const Envelope& envelope, const EnvelopeSources& sources,
    std::span<const Combination> combinations, std::span<const Envelope> envelopes,
    std::size_t depth);

}  // namespace ksn::analysis
