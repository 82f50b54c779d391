// The dense free-DOF stiffness and consistent mass of a model, as the dense dynamic
// benchmarks time them.
#pragma once

#include <Eigen/Dense>

#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/mass.hpp"
#include "ksn/assembly/stiffness.hpp"
#include "ksn/model/model.hpp"
#include "ksn/solver/dense_copy.hpp"

namespace ksn::bench {

struct DenseMatrices {
  assembly::DofMap dofs;
  Eigen::MatrixXd k;
  Eigen::MatrixXd m;
};

/// Validation, numbering, element records, then K (springs included) and M; the model must be valid.
inline DenseMatrices dense_matrices(const model::Model& m) {
  const model::ModelIndex index = m.validate().value();
  auto dofs = assembly::DofMap::build(m, index).value();
  const auto frames = assembly::support_frames(m, index);
  const auto elements = assembly::element_stiffnesses(m, index, frames).value();
  const auto springs = assembly::support_spring_triplets(m, index).value();
  Eigen::MatrixXd k = solver::to_dense(assembly::assemble_stiffness(elements, dofs, springs).value());
  Eigen::MatrixXd mass = assembly::assemble_mass(elements, dofs, frames);
  return {std::move(dofs), std::move(k), std::move(mass)};
}

}  // namespace ksn::bench
