// The structural model: one plain value that every analysis reads. Records refer to
// each other by id only; references are resolved by `Model::validate`.
#pragma once

#include <expected>
#include <vector>

#include "ksn/model/concrete.hpp"
#include "ksn/model/loads.hpp"
#include "ksn/model/records.hpp"
#include "ksn/model/section_props.hpp"
#include "ksn/model/study.hpp"
#include "ksn/model/validate.hpp"

namespace ksn::model {

/// The structural model. Every list keeps insertion order: node order fixes the
/// full-layout vectors, and validation reports the first failure in list order.
struct Model {
  AnalysisOption option = AnalysisOption::Spatiale;
  std::vector<Node> nodes{};
  std::vector<Bar> bars{};
  std::vector<Section> sections{};
  std::vector<Material> materials{};
  /// Several supports may name the same node.
  std::vector<Support> supports{};
  std::vector<CableElement> cables{};
  std::vector<LoadCase> load_cases{};
  std::vector<WarpingSection> warping_sections{};

  /// A copy equal to this model in every field, sharing nothing with it.
  Model deep_copy() const;
  /// The same copy with no load cases (the model fingerprint is unchanged).
  Model without_loads() const;
  /// Resolves every reference and checks values and feature combinations in a fixed
  /// order; returns the id index or the first failure.
  std::expected<ModelIndex, ModelError> validate() const;

  bool operator==(const Model&) const = default;
};

}  // namespace ksn::model
