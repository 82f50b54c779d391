// The modes of a stiffness-mass pencil whose frequencies span many orders of magnitude (light,
// stiff parts on a heavy, soft structure): the low modes come from the pencil reduced by the
// factor of K, the high ones from the pencil reduced by the factor of M.
#pragma once

#include <optional>
#include <vector>

#include "ksn/analysis/dense_eigen.hpp"

namespace ksn::analysis::detail {

/// @brief Every eigenpair of K x = lambda M x (M positive definite), each eigenvalue to a
/// rounding that does not grow with the spread of the spectrum at its low end.
///
/// Reduced by the factor of M (`generalized_eigenpairs`), an eigenvalue carries a rounding of
/// about eps lambda_max: the low modes of a model whose parts are very light against their
/// stiffness (6e6 Hz against 0.15 Hz) are lost to it. Where lambda_max / lambda_min passes 1e7
/// and K is positive definite, the pencil is also reduced by the factor of K, whose eigenvalues
/// 1 / lambda carry a rounding of about eps / lambda_min: the modes below a split come from that
/// reduction, those above from the first, each to about eps times the square root of the spread
/// at worst, and to eps times the spread within its side where the spectrum has a wide gap (the
/// split is put in the widest one that keeps both sides to the square root of the spread). A K
/// that does not factor (rigid-body modes, mechanisms) keeps the reduction by M alone.
/// @return the pairs ascending, M-orthonormal; none when M does not factor or a decomposition fails
std::optional<EigenPairs> modal_eigenpairs(DenseView k, DenseView m);

/// @brief The eigenvalues alone, as `modal_eigenpairs` gives them.
std::optional<std::vector<double>> modal_eigenvalues(DenseView k, DenseView m);

}  // namespace ksn::analysis::detail
