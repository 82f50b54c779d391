// Dense matrices to and from the nested lists of rows that scripts pass and receive.
#pragma once

#include <vector>

#include <Eigen/Dense>

namespace ksn::py {

/// One list of floats per matrix row.
using MatrixRows = std::vector<std::vector<double>>;

/// Row i holds entries (i, 0), (i, 1), ...; an r x 0 matrix gives r empty rows.
MatrixRows matrix_to_rows(const Eigen::MatrixXd& m);

/// Element (i, j) is item j of row i, as many columns as the first row has (0 for no rows);
/// ValueError "matrix rows must all have the same length" for ragged rows.
Eigen::MatrixXd rows_to_matrix(const MatrixRows& rows);

}  // namespace ksn::py
