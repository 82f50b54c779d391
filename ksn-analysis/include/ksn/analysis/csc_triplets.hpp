// The stored entries of a compressed-sparse-column matrix listed as scaled triplets, so that
// further contributions can be appended and the matrix rebuilt on one pattern.
#pragma once

#include <vector>

#include "ksn/solver/csc_matrix.hpp"

namespace ksn::analysis {

/// @brief (row, column, scale · value) of every stored entry: columns ascending, each
/// column in storage order; zero values are kept, so the pattern survives.
std::vector<solver::Triplet> csc_to_triplets(const solver::CscMatrix& matrix, double scale = 1.0);

}  // namespace ksn::analysis
