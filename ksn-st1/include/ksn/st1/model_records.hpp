// Writes to the deck's model that keep "first record with this id" lookups constant-time:
// hash indexes beside the model's ordered lists, so a deck of n geometry lines costs O(n).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <unordered_map>

#include "ksn/model/loads.hpp"
#include "ksn/model/records.hpp"
#include "ksn/st1/error.hpp"

namespace ksn::st1 {

struct BuilderState;

/// The identity of a material as CONS compares it: e, nu, g_dyn, rho and alpha_temp.
struct MaterialKey {
  double e = 0.0;
  double nu = 0.0;
  double g_dyn = 0.0;
  bool has_rho = false;
  double rho = 0.0;
  bool has_alpha = false;
  double alpha = 0.0;

  /// Exact equality of the values (so -0.0 equals 0.0 and NaN equals nothing).
  bool operator==(const MaterialKey&) const;
};

struct MaterialKeyHash {
  std::size_t operator()(const MaterialKey& k) const;
};

/// Positions of the first record with each id (supports by node) and the first material of
/// each identity, kept in step with the model by the functions below.
struct RecordIndex {
  std::unordered_map<model::Id, std::size_t> nodes;
  std::unordered_map<model::Id, std::size_t> bars;
  std::unordered_map<model::Id, std::size_t> supports;
  /// The line of each load case's CHARG header, by case id.
  std::unordered_map<model::Id, std::size_t> load_cases;
  std::unordered_map<MaterialKey, model::Id, MaterialKeyHash> materials;
  /// Largest material id of the model, when it has any.
  std::optional<model::Id> max_material_id;
};

/// Bytes of one entry of a hash index from a `key_bytes` key to a position or id: key and value,
/// the node's link and cached hash, its allocation header and a bucket slot.
constexpr std::size_t index_entry_bytes(std::size_t key_bytes) { return key_bytes + 8 + 40; }

/// Bytes one record holds in the model and in the index beside it, charged against the run's
/// model byte limit as it is made.
inline constexpr std::size_t kNodeBytes = sizeof(model::Node) + index_entry_bytes(sizeof(model::Id));
inline constexpr std::size_t kBarBytes = sizeof(model::Bar) + index_entry_bytes(sizeof(model::Id));
inline constexpr std::size_t kSupportBytes = sizeof(model::Support) + index_entry_bytes(sizeof(model::Id));
inline constexpr std::size_t kMaterialBytes = sizeof(model::Material) + index_entry_bytes(sizeof(MaterialKey));
/// A constant section is also keyed by its properties; a varying one is not.
inline constexpr std::size_t kSectionBytes = sizeof(model::Section) + index_entry_bytes(sizeof(model::Props));
inline constexpr std::size_t kLoadCaseBytes = sizeof(model::LoadCase) + index_entry_bytes(sizeof(model::Id));
inline constexpr std::size_t kLoadBytes = sizeof(model::Load);

/// Moves node `id` to `pos`, or appends it.
std::expected<void, ParseErrorKind> set_node(BuilderState& state, std::string_view subject,
                                             model::Id id, const model::Vec3& pos);

/// Creates bar `id` from `n1` to `n2`, or resets it: section 1, material 1, no roll angle,
/// releases, offsets or soil.
std::expected<void, ParseErrorKind> define_bar(BuilderState& state, std::string_view subject,
                                               model::Id id, model::Id n1, model::Id n2);

/// The first bar with `id`, or null.
model::Bar* find_bar(BuilderState& state, model::Id id);

/// Replaces the first support of the support's node, or appends it.
std::expected<void, ParseErrorKind> write_support(BuilderState& state, std::string_view subject,
                                                  const model::Support& support);

/// The id of the first material identical to `material` (id and name not compared), or of
/// a new one appended with the next free id.
std::expected<model::Id, ParseErrorKind> intern_material(BuilderState& state,
                                                         std::string_view subject,
                                                         model::Material material);

}  // namespace ksn::st1
