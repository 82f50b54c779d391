// Model validation: the error of the first failing rule, and the id index that
// analyses use to resolve references once a model has been validated.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "ksn/model/loads.hpp"
#include "ksn/model/records.hpp"

namespace ksn::model {

struct Model;

/// The first validation failure of a model (variants in this order, codes 0..14).
struct ModelError {
  struct BarMissingNode { Id bar; Id node; };
  struct BarMissingSection { Id bar; Id section; };
  struct BarMissingMaterial { Id bar; Id material; };
  struct SupportMissingNode { Id node; };
  /// `what` is "node {}" or "bar {}" with the missing id.
  struct LoadCaseMissing { Id load_case; std::string what; };
  /// `kind` is the record-kind word: "node", "section", "material", "bar", "cable element".
  struct Duplicate { std::string kind; Id id; };
  struct ZeroLength { Id bar; };
  struct SectionInvalid { Id section; std::string message; };
  struct MaterialInvalid { Id material; std::string message; };
  struct Unsupported { std::string message; };
  struct CableMissingNode { Id cable; Id node; };
  struct CableInvalid { Id cable; std::string message; };
  struct RigidBodyTranslation {};
  /// `item` names the record and its field, e.g. "node 3 coordinate y".
  struct NotFinite { std::string item; double value; };
  /// A finite number without physical meaning: `item` as in `NotFinite`, `rule` what it must
  /// be, e.g. ">= 0".
  struct Meaningless { std::string item; std::string rule; double value; };

  using Variant = std::variant<BarMissingNode, BarMissingSection, BarMissingMaterial,
                               SupportMissingNode, LoadCaseMissing, Duplicate, ZeroLength,
                               SectionInvalid, MaterialInvalid, Unsupported, CableMissingNode,
                               CableInvalid, RigidBodyTranslation, NotFinite, Meaningless>;
  Variant value;

  /// The text the user sees, e.g. "bar 3 references missing node 7".
  std::string message() const;
};

/// Id-to-position maps of one model; valid while its lists are unchanged.
/// Supports, load cases and warping sections are not indexed.
struct ModelIndex {
  std::unordered_map<Id, std::size_t> nodes{};
  std::unordered_map<Id, std::size_t> sections{};
  std::unordered_map<Id, std::size_t> materials{};
  std::unordered_map<Id, std::size_t> bars{};
  std::unordered_map<Id, std::size_t> cables{};

  /// Builds the five maps (nodes, sections, materials, bars, cables, each in list
  /// order); a repeated id gives `Duplicate`.
  static std::expected<ModelIndex, ModelError> build(const Model& model);

  /// Position of a node in `Model::nodes`; absent for an unknown id.
  std::optional<std::size_t> node(Id id) const;
  /// Position of a section in `Model::sections`.
  std::optional<std::size_t> section(Id id) const;
  /// Position of a material in `Model::materials`.
  std::optional<std::size_t> material(Id id) const;
  /// Position of a bar in `Model::bars`.
  std::optional<std::size_t> bar(Id id) const;
  /// Position of a cable element in `Model::cables`.
  std::optional<std::size_t> cable(Id id) const;
};

/// Passes when some support or Winkler foundation restrains a translation, or when the
/// model has no bars; otherwise `RigidBodyTranslation`.
std::expected<void, ModelError> check_translation_restraint(const Model& model);

/// Refuses node `node` at `pos` when a coordinate is not finite (`NotFinite` naming the first),
/// for the analyses that read a position validation leaves unread (a load path's node held on
/// every DOF).
std::expected<void, ModelError> check_finite_position(Id node, const Vec3& pos);

/// Checks the references and ranges of one load case against a model and its index.
std::expected<void, ModelError> validate_load_case(const Model& model, const ModelIndex& index,
                                                   const LoadCase& load_case);

}  // namespace ksn::model
