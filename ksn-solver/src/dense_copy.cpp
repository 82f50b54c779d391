// The dense copy of a compressed-sparse-column matrix, and dense storage on huge pages, zeroed
// or copied with polls for an interrupt.
#include "ksn/solver/dense_copy.hpp"


#include <algorithm>
#include <cstddef>

#include "ksn/util/interrupt.hpp"

namespace ksn::solver {

namespace {

/// Columns per block of a first touch: about 4 MB, milliseconds of work.
Eigen::Index block_columns(Eigen::Index rows) {
  return std::max<Eigen::Index>(1, (Eigen::Index{1} << 19) / std::max<Eigen::Index>(rows, 1));
}

}  // namespace

Eigen::MatrixXd dense_zeros(Eigen::Index rows, Eigen::Index cols) {
  Eigen::MatrixXd out = dense_storage(rows, cols);
  const Eigen::Index step = block_columns(rows);
  for (Eigen::Index j = 0; j < cols; j += step) {
    poll_interrupt();
    out.middleCols(j, std::min(step, cols - j)).setZero();
  }
  return out;
}

Eigen::MatrixXd dense_copy(const Eigen::Ref<const Eigen::MatrixXd>& a) {
  Eigen::MatrixXd out = dense_storage(a.rows(), a.cols());
  const Eigen::Index step = block_columns(a.rows());
  for (Eigen::Index j = 0; j < a.cols(); j += step) {
    poll_interrupt();
    const Eigen::Index width = std::min(step, a.cols() - j);
    out.middleCols(j, width) = a.middleCols(j, width);
  }
  return out;
}

Eigen::MatrixXd to_dense(const CscMatrix& a) {
  Eigen::MatrixXd out = dense_zeros(static_cast<Eigen::Index>(a.nrows()), static_cast<Eigen::Index>(a.ncols()));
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
