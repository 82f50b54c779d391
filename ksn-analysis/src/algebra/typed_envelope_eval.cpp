// Evaluation of typed node and effort envelopes: the source list of one level (nested
// envelopes evaluated first), then one parallel pass over the nodes or bars.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "ksn/analysis/typed_envelope.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis {

namespace {

using Vec6 = std::array<double, 6>;

constexpr std::size_t kMaxDepth = 64;
// Shortest run of nodes or bars handed to one worker.
constexpr std::size_t kItemChunk = 16;

struct Extremes {
  Vec6 min{};
  Vec6 max{};
};

Vec6 scaled(double c, const Vec6& v) {
  Vec6 out{};
  for (std::size_t i = 0; i < 6; ++i) out[i] = c * v[i];
  return out;
}

// ENV COMB: each source factored by whichever of cfmin and cfmax pushes the privileged value
// further; ties take cfmax, a NaN product takes cfmin.
template <class StateValues>
std::optional<Extremes> comb_item(const std::vector<EnvelopeSource>& list, std::size_t comp,
                                  StateValues&& state_values) {
  if (list.empty()) return std::nullopt;
  for (const EnvelopeSource& src : list) {
    if (!std::holds_alternative<SourceState>(src.value)) return std::nullopt;
  }
  Extremes out;
  for (const EnvelopeSource& src : list) {
    const std::optional<Vec6> v = state_values(std::get<SourceState>(src.value).state());
    if (!v) return std::nullopt;
    const double x = (*v)[comp];
    const double c_max = src.cfmin * x <= src.cfmax * x ? src.cfmax : src.cfmin;
    const double c_min = src.cfmax * x <= src.cfmin * x ? src.cfmax : src.cfmin;
    for (std::size_t i = 0; i < 6; ++i) {
      out.max[i] += c_max * (*v)[i];
      out.min[i] += c_min * (*v)[i];
    }
  }
  return out;
}

// ENV: candidates in source order (a nested envelope gives its min then its max); the first
// candidate holding the strict extreme of the privileged value wins, whole.
template <class StateValues, class NestedValues>
std::optional<Extremes> env_item(const std::vector<EnvelopeSource>& list, std::size_t comp,
                                 StateValues&& state_values, NestedValues&& nested_values) {
  std::vector<Vec6> candidates;
  candidates.reserve(2 * list.size());
  for (const EnvelopeSource& src : list) {
    if (const auto* s = std::get_if<SourceState>(&src.value)) {
      const std::optional<Vec6> v = state_values(s->state());
      if (!v) return std::nullopt;
      candidates.push_back(scaled(src.cfmin, *v));
    } else {
      const std::optional<Extremes> e = nested_values(src.value);
      if (!e) return std::nullopt;
      candidates.push_back(scaled(src.cfmin, e->min));
      candidates.push_back(scaled(src.cfmin, e->max));
    }
  }
  if (candidates.empty()) return std::nullopt;
  std::size_t lo = 0;
  std::size_t hi = 0;
  for (std::size_t k = 1; k < candidates.size(); ++k) {
    if (candidates[k][comp] > candidates[hi][comp]) hi = k;
    if (candidates[k][comp] < candidates[lo][comp]) lo = k;
  }
  return Extremes{candidates[lo], candidates[hi]};
}

template <class StateValues, class NestedValues>
std::optional<Extremes> envelope_item(EnvelopeKind kind, const std::vector<EnvelopeSource>& list,
                                      std::size_t comp, StateValues&& state_values,
                                      NestedValues&& nested_values) {
  if (kind == EnvelopeKind::Comb) return comb_item(list, comp, state_values);
  return env_item(list, comp, state_values, nested_values);
}

// Ordered parallel map whose items may fail: the first failure raises the shared stop flag,
// later items are not started, and the whole loop yields nothing.
template <class Entry, class Item>
std::optional<std::vector<Entry>> par_items(std::size_t n, Item&& item) {
  std::atomic<bool> stop{false};
  std::vector<std::optional<Entry>> slots =
      pool::par_map(n, kItemChunk, [&](std::size_t i) -> std::optional<Entry> {
        if (stop.load(std::memory_order_relaxed)) return std::nullopt;
        std::optional<Entry> e = item(i);
        if (!e) stop.store(true, std::memory_order_relaxed);
        return e;
      });
  if (stop.load()) return std::nullopt;
  std::vector<Entry> out;
  out.reserve(n);
  for (std::optional<Entry>& s : slots) out.push_back(std::move(*s));
  return out;
}

// The source list of one envelope level; nested envelopes are evaluated whole by `nested`,
// whose refusal is this level's.
template <class Nested>
std::expected<std::vector<EnvelopeSource>, TypedEnvelopeRefusal> source_list(
    const Envelope& envelope, const EnvelopeSources& sources,
    std::span<const Combination> combinations, std::span<const Envelope> envelopes,
    Nested&& nested) {
  const auto unresolved = std::unexpected(TypedEnvelopeRefusal{TypedEnvelopeRefusal::Unresolved{}});
  std::vector<EnvelopeSource> list;
  list.reserve(envelope.terms.size());
  for (const EnvelopeTerm& t : envelope.terms) {
    if (t.source_kind == SourceKind::Env) {
      if (envelope.kind == EnvelopeKind::Comb) return unresolved;
      const auto def =
          std::ranges::find_if(envelopes, [&](const Envelope& e) { return e.id == t.id; });
      if (def == envelopes.end()) return unresolved;
      auto result = nested(*def);
      if (!result) return std::unexpected(std::move(result.error().refusal));
      list.push_back(EnvelopeSource{std::move(*result), t.cfmin, t.cfmax});
    } else {
      std::optional<SourceState> s = resolve_source(sources, t.source_kind, t.id, combinations, 0);
      if (!s) return unresolved;
      list.push_back(EnvelopeSource{std::move(*s), t.cfmin, t.cfmax});
    }
  }
  return list;
}

std::optional<std::vector<NodeEnvelopeEntry>> par_node_envelope(
    const std::vector<std::pair<std::int64_t, std::size_t>>& nodes, EnvelopeKind kind,
    std::size_t comp, const std::vector<double> CaseResults::*field,
    const std::vector<EnvelopeSource>& list) {
  return par_items<NodeEnvelopeEntry>(
      nodes.size(), [&](std::size_t i) -> std::optional<NodeEnvelopeEntry> {
        const auto [node, pos] = nodes[i];
        auto state_values = [&](const CaseResults& s) -> std::optional<Vec6> {
          const std::vector<double>& values = s.*field;
          Vec6 v{};
          for (std::size_t d = 0; d < 6; ++d) {
            const std::size_t at = 6 * pos + d;
            v[d] = at < values.size() ? values[at] : 0.0;
          }
          return v;
        };
        auto nested_values = [&](const auto& nested) -> std::optional<Extremes> {
          const auto* env = std::get_if<NodeEnvelope>(&nested);
          if (env == nullptr) return std::nullopt;
          // Nested results come from the same record, so the entry usually sits at `i`.
          if (i < env->entries.size() && env->entries[i].node == node) {
            return Extremes{env->entries[i].min, env->entries[i].max};
          }
          const auto it = std::ranges::find_if(
              env->entries, [&](const NodeEnvelopeEntry& e) { return e.node == node; });
          if (it == env->entries.end()) return std::nullopt;
          return Extremes{it->min, it->max};
        };
        const std::optional<Extremes> e =
            envelope_item(kind, list, comp, state_values, nested_values);
        if (!e) return std::nullopt;
        return NodeEnvelopeEntry{e->min, e->max, node};
      });
}

std::optional<std::vector<EffortEnvelopeEntry>> par_effort_envelope(
    const std::vector<BarForces>& bars, EnvelopeKind kind, std::size_t comp,
    const std::vector<EnvelopeSource>& list) {
  return par_items<EffortEnvelopeEntry>(
      bars.size(), [&](std::size_t b) -> std::optional<EffortEnvelopeEntry> {
        EffortEnvelopeEntry entry;
        entry.bar = bars[b].bar;
        for (std::size_t end = 0; end < 2; ++end) {
          // Internal forces, tension-positive: the origin end forces negated, the extremity ones
          // as stored.
          auto state_values = [&](const CaseResults& s) -> std::optional<Vec6> {
            if (s.bar_forces.size() <= b) return std::nullopt;
            const auto& f = s.bar_forces[b].f_local;
            Vec6 v{};
            for (std::size_t k = 0; k < 6; ++k) v[k] = end == 0 ? -f[k] : f[6 + k];
            return v;
          };
          auto nested_values = [&](const auto& nested) -> std::optional<Extremes> {
            const auto* env = std::get_if<EffortEnvelope>(&nested);
            if (env == nullptr || env->entries.size() <= b) return std::nullopt;
            return Extremes{env->entries[b].min[end], env->entries[b].max[end]};
          };
          const std::optional<Extremes> e =
              envelope_item(kind, list, comp, state_values, nested_values);
          if (!e) return std::nullopt;
          entry.min[end] = e->min;
          entry.max[end] = e->max;
        }
        return entry;
      });
}

}  // namespace

std::expected<NodeEnvelope, TypedEnvelopeError> evaluate_node_envelope(
    const Results& results, const Envelope& envelope, const EnvelopeSources& sources,
    std::span<const Combination> combinations, std::span<const Envelope> envelopes,
    std::size_t depth) {
  using Family = PrivilegedComponent::Family;
  auto refused = [](TypedEnvelopeRefusal why) {
    return std::unexpected(TypedEnvelopeError{TypedEnvelopeError::Family::Node, std::move(why)});
  };
  const TypedEnvelopeRefusal unresolved{TypedEnvelopeRefusal::Unresolved{}};
  if (depth > kMaxDepth) return refused(unresolved);
  if (!envelope.privileged || envelope.privileged->family == Family::Effort ||
      envelope.privileged->index > 5) {
    return refused(unresolved);
  }
  if (auto ok = envelope_terms_admissible(envelope, sources, combinations); !ok) {
    return refused(std::move(ok.error()));
  }
  NodeEnvelope out{envelope.id, envelope.privileged, {}};
  if (results.node_index.empty()) return out;

  std::vector<std::pair<std::int64_t, std::size_t>> nodes(results.node_index.begin(),
                                                          results.node_index.end());
  std::ranges::sort(nodes, {}, [](const auto& n) { return n.second; });

  auto list = source_list(envelope, sources, combinations, envelopes, [&](const Envelope& inner) {
    return evaluate_node_envelope(results, inner, sources, combinations, envelopes, depth + 1);
  });
  if (!list) return refused(std::move(list.error()));
  const auto field =
      envelope.privileged->family == Family::Depla ? &CaseResults::u_full : &CaseResults::reactions;
  auto entries = par_node_envelope(nodes, envelope.kind, envelope.privileged->index, field, *list);
  if (!entries) return refused(unresolved);
  out.entries = std::move(*entries);
  return out;
}

std::expected<EffortEnvelope, TypedEnvelopeError> evaluate_effort_envelope(
    const Results& results, const Envelope& envelope, const EnvelopeSources& sources,
    std::span<const Combination> combinations, std::span<const Envelope> envelopes,
    std::size_t depth) {
  auto refused = [](TypedEnvelopeRefusal why) {
    return std::unexpected(TypedEnvelopeError{TypedEnvelopeError::Family::Effort, std::move(why)});
  };
  const TypedEnvelopeRefusal unresolved{TypedEnvelopeRefusal::Unresolved{}};
  if (depth > kMaxDepth) return refused(unresolved);
  if (!envelope.privileged || envelope.privileged->family != PrivilegedComponent::Family::Effort ||
      envelope.privileged->index > 5) {
    return refused(unresolved);
  }
  if (auto ok = envelope_terms_admissible(envelope, sources, combinations); !ok) {
    return refused(std::move(ok.error()));
  }
  if (results.cases.empty()) return refused(unresolved);
  const std::size_t comp = envelope.privileged->index;
  EffortEnvelope out{envelope.id, static_cast<ForceComponent>(comp), {}};
  const std::vector<BarForces>& bars = results.cases.front().bar_forces;
  if (bars.empty()) return out;

  auto list = source_list(envelope, sources, combinations, envelopes, [&](const Envelope& inner) {
    return evaluate_effort_envelope(results, inner, sources, combinations, envelopes, depth + 1);
  });
  if (!list) return refused(std::move(list.error()));
  auto entries = par_effort_envelope(bars, envelope.kind, comp, *list);
  if (!entries) return refused(unresolved);
  out.entries = std::move(*entries);
  return out;
}

}  // namespace ksn::analysis
