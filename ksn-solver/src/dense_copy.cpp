// The dense copy of a compressed-sparse-column matrix, and dense storage on huge pages.
#include "ksn/solver/dense_copy.hpp"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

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

void advise_huge_pages(void* p, std::size_t bytes) {
  constexpr std::uintptr_t huge = std::uintptr_t{1} << 21;
  if (bytes < 2 * huge) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
  const std::uintptr_t last = (begin + bytes) & ~(huge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace ksn::solver
