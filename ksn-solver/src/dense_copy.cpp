// The dense copy of a compressed-sparse-column matrix.
#include "ksn/solver/dense_copy.hpp"

#include <cstddef>

namespace ksn::solver {

Eigen::MatrixXd to_dense(const CscMatrix& a) {
  Eigen::MatrixXd out = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(a.nrows()),
                                              static_cast<Eigen::Index>(a.ncols()));
  const auto ptr = a.col_ptrs();
  const auto rows = a.row_indices();
  const auto vals = a.values();
  for (std::size_t j = 0; j < a.ncols(); ++j) {
    for (std::size_t k = ptr[j]; k < ptr[j + 1]; ++k) {
      out(static_cast<Eigen::Index>(rows[k]), static_cast<Eigen::Index>(j)) = vals[k];
    }
  }
  return out;
}

}  // namespace ksn::solver
