// Linear (bifurcation) buckling of the bar model: the critical multipliers and crest-normalised
// modes of the pencil K x = lambda KG(N) x under one reference load case, or of
// [K - KG(N_cte)] x = lambda KG(N_var) x under a constant-plus-variable pair of cases.
#pragma once

#include <Eigen/Dense>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// One buckling mode: its critical multiplier and its shape.
struct BucklingMode {
  /// Critical load multiplier lambda (> 0).
  double factor = 0.0;
  /// Six values per node in node order; 0 at every DOF without an equation, largest-magnitude
  /// entry exactly +1.
  std::vector<double> shape;
  /// Whether a warping DOF took part; false for the 6-DOF frame pencil.
  bool warping_admitted = false;
};

/// @brief Critical multipliers of the reference case at position `ref_case`, ascending.
///
/// Cables are refused before validation; all load cases are solved linearly, then the case
/// index is checked. An all-tension or unloaded case gives an empty list.
std::expected<std::vector<double>, AnalysisError> buckling_loads(const model::Model& model,
                                                                 std::size_t ref_case);

/// @brief Buckling modes of the variable case `var_case`, ascending by factor; with `cte_case`
/// the pencil is [K - KG(N_cte)] x = lambda KG(N_var) x.
/// @return the modes, or the refusal of a variable case without axial force in any bar
std::expected<std::vector<BucklingMode>, AnalysisError> buckling_modes(const model::Model& model,
                                                                       std::optional<std::size_t> cte_case,
                                                                       std::size_t var_case);

/// @brief Tension-positive mean axial force (`mean_axial_force`) of every bar of a solved
/// case, in bar order.
std::vector<double> mean_axial_forces(const CaseResults& c);

/// @brief The floor below which a positive eigenvalue mu of a buckling pencil is taken as
/// rounding: 1e-9 of the largest finite |mu|, 0 when there is none. Relative, so that the
/// multipliers kept do not depend on the units or on the size of the reference state.
double buckling_eigenvalue_floor(std::span<const double> values);

/// @brief 1/mu for every eigenvalue mu above `buckling_eigenvalue_floor` (NaN dropped), in the
/// order given.
std::vector<double> buckling_factors(std::span<const double> values);

/// @brief The full-layout shape of a free-DOF vector: v[e] / v[crest] at every equation e,
/// 0 elsewhere; the crest is the first entry of largest magnitude.
/// @param[in] v n_free values, not empty
std::vector<double> normalize_mode_to_crest(std::span<const double> v, const assembly::DofMap& dofs);

/// @brief One mode per eigenpair with mu above the floor of the paired values, pairs in their
/// order, not sorted.
/// @param[in] vectors column i is the eigenvector of values[i]
std::vector<BucklingMode> collect_buckling_modes(std::span<const double> values, const Eigen::MatrixXd& vectors,
                                                 const assembly::DofMap& dofs);

}  // namespace ksn::analysis
