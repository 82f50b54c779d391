// The model preparation shared by the dense dynamic analyses: validation, DOF numbering,
// support frames and element records, then the dense stiffness and consistent mass.
#pragma once

#include <Eigen/Dense>
#include <expected>
#include <string>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis::detail {

/// A driver's own refusal: the unsupported kind of the assembly error.
AnalysisError unsupported(std::string text);

/// A validated, numbered model with its element records.
struct ElementSystem {
  model::ModelIndex index;
  assembly::DofMap dofs;
  assembly::SupportFrames frames;
  std::vector<assembly::BarElement> elements;
};

/// Validation, DOF numbering, support frames and element records, stopping at the first failure.
std::expected<ElementSystem, AnalysisError> element_system(const model::Model& model);

/// Validation and DOF numbering only.
std::expected<std::pair<model::ModelIndex, assembly::DofMap>, AnalysisError> numbered_model(
    const model::Model& model);

/// The element system with the dense free-DOF stiffness (springs included) and consistent mass.
struct DenseSystem {
  ElementSystem base;
  Eigen::MatrixXd k;
  Eigen::MatrixXd m;
};

std::expected<DenseSystem, AnalysisError> dense_system(const model::Model& model);

}  // namespace ksn::analysis::detail
