// The left-looking walk: gathering a supernode's columns of the permuted matrix, and the lists of
// earlier supernodes waiting for each supernode.
#include "left_looking.hpp"

#include <algorithm>
#include <stdexcept>

namespace ksn::solver {

LeftLookingWalk::LeftLookingWalk(const sweep::Supernodes& s, const std::size_t* perm, const CscMatrix& a)
    : s_(s),
      perm_(perm),
      a_(a),
      inverse_(s.n),
      supernode_of_(s.n),
      map_(s.n, s.n),
      head_(s.count, kNone),
      next_(s.count, kNone),
      applied_(s.count, 0) {
  if (a.n() != s.n || a.nrows() != s.n) throw std::logic_error("supernodal factor: matrix does not match its analysis");
  for (std::size_t k = 0; k < s.n; ++k) inverse_[perm[k]] = k;
  for (std::size_t k = 0; k < s.count; ++k) {
    std::fill(supernode_of_.begin() + static_cast<std::ptrdiff_t>(s.first_col[k]),
              supernode_of_.begin() + static_cast<std::ptrdiff_t>(s.first_col[k + 1]), k);
  }
}

void LeftLookingWalk::start(std::size_t k, double* block) {
  const std::size_t k1 = s_.first_col[k], k2 = s_.first_col[k + 1];
  const std::size_t psi = s_.row_start[k], nsrow = s_.row_start[k + 1] - psi;
  for (std::size_t i = 0; i < nsrow; ++i) map_[s_.rows[psi + i]] = i;
  std::fill(block, block + nsrow * (k2 - k1), 0.0);
  const auto cp = a_.col_ptrs();
  const auto ri = a_.row_indices();
  const auto ax = a_.values();
  for (std::size_t j = k1; j < k2; ++j) {
    double* column = block + (j - k1) * nsrow;
    const std::size_t col = perm_[j];
    for (std::size_t p = cp[col]; p < cp[col + 1]; ++p) {
      const std::size_t i = inverse_[ri[p]];
      if (i < j) continue;
      if (map_[i] == s_.n) {
        // The analysis read the upper triangle. An entry below the diagonal with no stored mirror
        // above (an exact zero there: an assembled stiffness's two triangles may round apart) is
        // left out, as the analysis left it out; any other entry outside the pattern belongs to
        // another matrix.
        if (ri[p] > col && !stores(ri[p], col)) continue;
        throw std::logic_error("supernodal factor: matrix entry outside the analysed pattern");
      }
      column[map_[i]] = ax[p];
    }
  }
}

bool LeftLookingWalk::stores(std::size_t col, std::size_t row) const {
  const auto ri = a_.row_indices();
  const auto first = ri.begin() + static_cast<std::ptrdiff_t>(a_.col_ptrs()[col]);
  const auto last = ri.begin() + static_cast<std::ptrdiff_t>(a_.col_ptrs()[col + 1]);
  return std::binary_search(first, last, row);
}

void LeftLookingWalk::finish(std::size_t k) {
  const std::size_t nscol = s_.first_col[k + 1] - s_.first_col[k];
  const std::size_t psi = s_.row_start[k], nsrow = s_.row_start[k + 1] - psi;
  for (std::size_t i = 0; i < nsrow; ++i) map_[s_.rows[psi + i]] = s_.n;
  if (nsrow > nscol) {
    applied_[k] = nscol;
    wait(k, s_.rows[psi + nscol]);
  }
}

}  // namespace ksn::solver
