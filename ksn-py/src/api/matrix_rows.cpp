// Dense matrices to and from nested lists of rows.
#include "api/matrix_rows.hpp"

#include "core/error.hpp"

namespace ksn::py {

// Copies entry by entry by row and column index, so the result does not depend on how Eigen stores
// the matrix.
MatrixRows matrix_to_rows(const Eigen::MatrixXd& m) {
  MatrixRows rows(static_cast<std::size_t>(m.rows()));
  for (Eigen::Index i = 0; i < m.rows(); ++i) {
    std::vector<double>& row = rows[static_cast<std::size_t>(i)];
    row.reserve(static_cast<std::size_t>(m.cols()));
    for (Eigen::Index j = 0; j < m.cols(); ++j) row.push_back(m(i, j));
  }
  return rows;
}

Eigen::MatrixXd rows_to_matrix(const MatrixRows& rows) {
  // The first row sets the width, and `front()` is not called on an empty list.
  const std::size_t cols = rows.empty() ? 0 : rows.front().size();
  for (const std::vector<double>& row : rows) {
    // Checked before the copy, which indexes each row up to `cols` without a bounds check.
    if (row.size() != cols) raise_value_error("matrix rows must all have the same length");
  }
  Eigen::MatrixXd m(static_cast<Eigen::Index>(rows.size()), static_cast<Eigen::Index>(cols));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < cols; ++j) m(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = rows[i][j];
  }
  return m;
}

}  // namespace ksn::py
