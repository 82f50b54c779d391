// A model prepared once for linear solves: DOF numbering, support frames, element records,
// support springs, the sparse global stiffness and its Cholesky factor.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/model/model.hpp"
#include "ksn/model/validate.hpp"
#include "ksn/solver/csc_matrix.hpp"
#include "ksn/solver/node_graph.hpp"
#include "ksn/solver/sparse_llt.hpp"

namespace ksn::analysis {

/// The linear system of one model, built once and read-only afterwards, so that any number
/// of solves (also from parallel loops) can share it.
struct PreparedSystem {
  /// Equation number of every full-layout index 6 p + k.
  assembly::DofMap dof_map;
  /// Per node, in node order, its support frame S (u_global = S u_frame), or absent.
  assembly::SupportFrames frames;
  /// One record per bar, in bar order.
  std::vector<assembly::BarElement> elements;
  /// Support springs on full-layout indices, in the nodes' support frames.
  std::vector<solver::Triplet> spring_triplets;
  /// K over the free equations (elements plus springs, both triangles stored).
  solver::CscMatrix stiffness;
  /// Cholesky factor of `stiffness`.
  solver::SparseLlt factor;
  /// The id index that validation returned.
  model::ModelIndex index;
  /// The node structure of `stiffness`, on which every factorisation of a matrix of its
  /// shape (the stiffness, K − λ·KG and the like) is ordered.
  solver::NodeGraph node_graph;
};

/// @brief Prepares a validated model for linear solves.
///
/// Refuses a model with cable elements before any other work (`CablesRejected`), then
/// numbers the DOFs, builds the support frames, the element records (on the worker pool),
/// the spring triplets, the stiffness and its node graph, and factors it on that graph. The first failure ends the call:
/// assembly failures as `Assembly`, a factorisation failure as `Solve`.
/// @param[in] model the model `index` was validated from
/// @param[in] index consumed into the result
std::expected<PreparedSystem, AnalysisError> prepare_linear_system(const model::Model& model,
                                                                   model::ModelIndex index);

}  // namespace ksn::analysis
