// The modes of a stiffness-mass pencil whose frequencies span many orders of magnitude (light,
// stiff parts on a heavy, soft structure): the low modes come from the pencil reduced by the
// factor of K, the high ones from the pencil reduced by the factor of M.
#pragma once

#include <optional>
#include <vector>

#include "ksn/analysis/dense_eigen.hpp"

namespace ksn::analysis::detail {

/// @brief Every eigenpair of K x = lambda M x (M positive definite), the low ones to a rounding
/// that does not grow with the spread of the spectrum.
///
/// Reduced by the factor of M (`generalized_eigenpairs`), an eigenvalue carries a rounding of
/// about n eps lambda_max: the low modes of a model whose parts are very light against their
/// stiffness (6e6 Hz against 0.15 Hz) are lost to it. Where lambda_max / lambda_min passes 1e7,
/// or the lowest eigenvalue is not positive (rigid-body modes), the pencil is also reduced by
/// the factor of K, shifted by 1e3 n eps max K_ii / max M_ii when K does not factor, whose
/// eigenvalues 1 / (lambda + shift) carry a rounding of about eps / (lambda_min + shift): the
/// modes below a split come from that reduction, those above from the first. A low mode then
/// carries the rounding of K's factor (about eps times the stiffest spring over the softest
/// that the mode works), whatever the masses; a rigid mode comes out at eps max K_ii / M of
/// itself. The split sits in the widest gap of the spectrum that keeps the modes on both sides
/// to the square root of the spread. A mechanism among the light DOFs alone, which the shift
/// does not make factor, keeps the reduction by M.
/// @return the pairs ascending, M-orthonormal; none when M does not factor or a decomposition fails
std::optional<EigenPairs> modal_eigenpairs(DenseView k, DenseView m);

/// @brief The eigenvalues alone, as `modal_eigenpairs` gives them.
std::optional<std::vector<double>> modal_eigenvalues(DenseView k, DenseView m);

}  // namespace ksn::analysis::detail
