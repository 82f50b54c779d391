// The dense copy of a compressed-sparse-column matrix, and dense storage on huge pages.
#include "ksn/solver/dense_copy.hpp"


#include <cstddef>

namespace ksn::solver {

Eigen::MatrixXd to_dense(const CscMatrix& a) {
  Eigen::MatrixXd out = dense_storage(static_cast<Eigen::Index>(a.nrows()), static_cast<Eigen::Index>(a.ncols()));
  out.setZero();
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

Eigen::MatrixXd dense_storage(Eigen::Index rows, Eigen::Index cols) {
  Eigen::MatrixXd m(rows, cols);
  advise_huge_pages(m.data(), sizeof(double) * static_cast<std::size_t>(m.size()));
  return m;
}

}  // namespace ksn::solver
