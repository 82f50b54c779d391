// Mechanisms that rounding hides: a Cholesky factor whose pivots are all positive, one of
// them only by rounding, belongs to a singular matrix all the same.
#pragma once

#include <cholmod.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "cholmod_session.hpp"
#include "ksn/solver/csc_matrix.hpp"

namespace ksn::solver::detail {

/// The diagonal entries L_jj of an LL^T factor, column by column of its permuted order.
std::vector<double> factor_diagonal(const cholmod_factor& l);

/// @brief The first column j of the factor `l` of `k` whose pivot is rounding of a zero.
///
/// v = L^-T e_j is the direction that column's pivot measures, with v^T K v = 1; its
/// Rayleigh quotient against K's own diagonal, 1 / Σ v_i² K_ii, is the stiffness of that
/// direction on the scale of the matrix, whatever the units of its DOFs. At the rounding of
/// double precision it is a mechanism (a hinged bar's free tip, say), which a solve would
/// answer with displacements made of rounding whatever the load. Only columns whose pivot is
/// small against their diagonal are examined (the quotient never exceeds that ratio), so a
/// sound matrix costs one pass over the diagonal.
std::optional<std::size_t> rounding_mechanism(cholmod_factor& l, const CscMatrix& k, CholmodSession& session);

}  // namespace ksn::solver::detail
