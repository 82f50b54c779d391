// Indexed writes of nodes, bars, supports and materials into the deck's model.
#include "ksn/st1/model_records.hpp"

#include <bit>
#include <cmath>
#include <string>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/undefined_refs.hpp"
#include "ksn/text/format.hpp"

namespace ksn::st1 {
namespace {

// Writes records into the model's vectors and keeps lookup maps beside them. Nodes, bars and
// supports map an id to a vector position, so a repeated definition overwrites its record in
// place, and removing or reordering elements would make those positions wrong. Materials map their
// property values to an id instead, so equal ones are shared. New records pass count_model_records
// before anything is stored, and bars and supports look up their nodes when written, so nodes
// should come first.
std::size_t hash_real(double x) {
  // -0.0 and 0.0 compare equal, so they must hash alike.
  return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(x == 0.0 ? 0.0 : x));
}

// An absent density or expansion is kept apart from a given 0.0 by its flag. Id and name are not
// part of the key, so materials differing only there count as identical.
MaterialKey key_of(const model::Material& m) {
  return {m.e, m.nu, m.g_dyn, m.rho.has_value(), m.rho.value_or(0.0), m.alpha_temp.has_value(),
          m.alpha_temp.value_or(0.0)};
}

}  // namespace

bool MaterialKey::operator==(const MaterialKey& o) const {
  return e == o.e && nu == o.nu && g_dyn == o.g_dyn && has_rho == o.has_rho &&
         (!has_rho || rho == o.rho) && has_alpha == o.has_alpha && (!has_alpha || alpha == o.alpha);
}

std::size_t MaterialKeyHash::operator()(const MaterialKey& k) const {
  std::size_t h = hash_real(k.e);
  const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mix(hash_real(k.nu));
  mix(hash_real(k.g_dyn));
  // The fixed numbers stand in for absent values. Equality ignores the value when the flag is off,
  // so the hash must ignore it too, or equal keys could land in different buckets.
  mix(k.has_rho ? hash_real(k.rho) : 1);
  mix(k.has_alpha ? hash_real(k.alpha) : 2);
  return h;
}

std::expected<void, ParseErrorKind> set_node(BuilderState& state, std::string_view subject,
                                             model::Id id, const model::Vec3& pos) {
  auto& nodes = state.deck.model.nodes;
  if (auto it = state.index.nodes.find(id); it != state.index.nodes.end()) {
    // Only the position changes; the node keeps its place in the vector and is not counted again.
    nodes[it->second].pos = pos;
    return {};
  }
  if (auto ok = count_model_records(state, subject, kNodeBytes); !ok) return ok;
  // The size before the push is the new node's position: with three nodes stored, the fourth is
  // indexed at 3.
  state.index.nodes.emplace(id, nodes.size());
  nodes.push_back({.id = id, .pos = pos});
  return {};
}

std::expected<void, ParseErrorKind> define_bar(BuilderState& state, std::string_view subject,
                                               model::Id id, model::Id n1, model::Id n2) {
  const model::Bar bar{.id = id, .n1 = n1, .n2 = n2, .section = 1, .material = 1};
  if (!state.index.nodes.contains(n1) || !state.index.nodes.contains(n2)) {
    // Named only for the note or error, so a loop of well-formed bars pays no formatting.
    const std::string record = text::format("bar {}", id);
    for (const model::Id node : {n1, n2}) {
      auto keep = keep_reference(state, subject, record, "node", node, state.index.nodes.contains(node));
      if (!keep) return std::unexpected(std::move(keep.error()));
      // A reference that is not kept drops the bar without an error, and nothing has been stored
      // yet.
      if (!*keep) return {};
    }
  }
  auto& bars = state.deck.model.bars;
  if (auto it = state.index.bars.find(id); it != state.index.bars.end()) {
    // The whole record is replaced, so a redefined bar goes back to section 1 and material 1 and
    // loses earlier assignments.
    bars[it->second] = bar;
    return {};
  }
  if (auto ok = count_model_records(state, subject, kBarBytes); !ok) return ok;
  state.index.bars.emplace(id, bars.size());
  bars.push_back(bar);
  return {};
}

// The pointer leads into the bars vector, so it must not be held across define_bar, whose push may
// reallocate the storage.
model::Bar* find_bar(BuilderState& state, model::Id id) {
  auto it = state.index.bars.find(id);
  return it == state.index.bars.end() ? nullptr : &state.deck.model.bars[it->second];
}

std::expected<void, ParseErrorKind> write_support(BuilderState& state, std::string_view subject,
                                                  const model::Support& support) {
  auto keep = keep_reference(state, subject, "a support", "node", support.node,
                             state.index.nodes.contains(support.node));
  if (!keep) return std::unexpected(std::move(keep.error()));
  if (!*keep) return {};
  auto& supports = state.deck.model.supports;
  // Supports are indexed by node, so each node has at most one and a later one replaces it
  // entirely.
  if (auto it = state.index.supports.find(support.node); it != state.index.supports.end()) {
    supports[it->second] = support;
    return {};
  }
  if (auto ok = count_model_records(state, subject, kSupportBytes); !ok) return ok;
  state.index.supports.emplace(support.node, supports.size());
  supports.push_back(support);
  return {};
}

std::expected<model::Id, ParseErrorKind> intern_material(BuilderState& state,
                                                         std::string_view subject,
                                                         model::Material material) {
  const MaterialKey key = key_of(material);
  if (auto it = state.index.materials.find(key); it != state.index.materials.end()) return it->second;
  if (auto ok = count_model_records(state, subject, kMaterialBytes); !ok) return std::unexpected(ok.error());
  // Ids continue from the largest recorded one: after 7 comes 8, and with none recorded the first
  // is 1. Gaps below the maximum are not filled.
  const model::Id id = state.index.max_material_id ? *state.index.max_material_id + 1 : 1;
  material.id = id;
  state.deck.model.materials.push_back(std::move(material));
  state.index.materials.emplace(key, id);
  state.index.max_material_id = id;
  return id;
}

}  // namespace ksn::st1
