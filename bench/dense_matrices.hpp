// The dense free-DOF stiffness and consistent mass of a model, as the dense dynamic
// benchmarks time them.
#pragma once

#include <Eigen/Dense>
#include <algorithm>
#include <cstdlib>

#include "clock.hpp"
#include "ksn/analysis/dense_eigen.hpp"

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

/// Seconds of each dense stage of A x = mu B x.
struct DenseStageTimes {
  /// Our stages: Cholesky factor of B, reduction of A to standard form, back-substitution.
  double factor = 0.0, reduce = 0.0, back = 0.0;
  /// The symmetric decomposition of the reduced matrix alone.
  double decomposition = 0.0;
  double ours() const { return factor + reduce + back; }
};

/// Runs and times the stages of `generalized_eigenpairs(a, b)` one by one; B must factor.
inline DenseStageTimes time_dense_stages(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  DenseStageTimes t;
  auto t0 = Clock::now();
  const Eigen::MatrixXd l = analysis::dense_cholesky(b).value();
  t.factor = seconds_since(t0);
  t0 = Clock::now();
  const Eigen::MatrixXd c = analysis::reduce_to_standard(l, a);
  t.reduce = seconds_since(t0);
  t0 = Clock::now();
  const auto decomposition = analysis::dense_symmetric_eigen(c).value();
  t.decomposition = seconds_since(t0);
  t0 = Clock::now();
  const Eigen::MatrixXd x = analysis::back_substitute_columns(l, decomposition.second);
  t.back = seconds_since(t0);
  if (x.size() != c.size()) std::exit(1);
  return t;
}

/// The best time of each stage over `runs` runs.
inline DenseStageTimes best_dense_stages(int runs, const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  DenseStageTimes best = time_dense_stages(a, b);
  for (int r = 1; r < runs; ++r) {
    const DenseStageTimes t = time_dense_stages(a, b);
    best.factor = std::min(best.factor, t.factor);
    best.reduce = std::min(best.reduce, t.reduce);
    best.back = std::min(best.back, t.back);
    best.decomposition = std::min(best.decomposition, t.decomposition);
  }
  return best;
}

}  // namespace ksn::bench
