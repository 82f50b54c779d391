// Listing of a sparse matrix's stored entries as triplets.
#include "ksn/analysis/csc_triplets.hpp"

namespace ksn::analysis {

// Walks the columns in order and emits one triplet for each stored entry, scaled; zeros are not
// dropped, so even a zero scale keeps the sparsity pattern.
std::vector<solver::Triplet> csc_to_triplets(const solver::CscMatrix& matrix, double scale) {
  const auto cols = matrix.col_ptrs();
  const auto rows = matrix.row_indices();
  const auto values = matrix.values();
  std::vector<solver::Triplet> out;
  out.reserve(matrix.nnz());
  for (std::size_t c = 0; c < matrix.ncols(); ++c) {
    // Column c owns the half-open range between neighbouring pointers: with pointers 0, 2, 2,
    // column 0 gives entries 0 and 1 and column 1 none.
    for (std::size_t k = cols[c]; k < cols[c + 1]; ++k) {
      out.push_back({rows[k], c, scale * values[k]});
    }
  }
  return out;
}

}  // namespace ksn::analysis
