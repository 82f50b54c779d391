// Left-looking supernodal Cholesky: each supernode gathers its columns of the permuted matrix,
// subtracts the products L_d L_d^T of every earlier supernode d with rows among its columns (BLAS
// products that form little above their diagonal, a single one where the update is narrow), then
// factors its dense block by LAPACK, in calls of bounded work with polls between them.
#include "supernodal_llt.hpp"

#include <algorithm>
#include <vector>

#include "block_cholesky.hpp"
#include "cholmod_session.hpp"
#include "left_looking.hpp"
#include "ksn/util/interrupt.hpp"
#include "scattered_product.hpp"

namespace ksn::solver::supernodal_llt {

std::optional<std::size_t> factor(const sweep::Supernodes& s, const std::size_t* perm, const CscMatrix& a,
                                  double* values) {
  LeftLookingWalk walk(s, perm, a);
  std::size_t widest = 0;
  for (std::size_t k = 0; k < s.count; ++k) widest = std::max(widest, s.row_start[k + 1] - s.row_start[k]);
  // An update's rows as positions in the current block, and its columns as value offsets there.
  std::vector<std::size_t> rel(widest), offset(widest);
  ScatteredProduct::Work work(widest);
  const auto lock = blas_lock();
  for (std::size_t k = 0; k < s.count; ++k) {
    const std::size_t k1 = s.first_col[k], nscol = s.first_col[k + 1] - k1;
    const std::size_t nsrow = s.row_start[k + 1] - s.row_start[k];
    double* block = values + s.value_start[k];
    poll_interrupt();
    walk.start(k, block);
    walk.updates(k, [&](const LeftLookingWalk::Update& u) {
      poll_interrupt();
      const std::size_t d = u.supernode;
      const std::size_t* rows = s.rows + s.row_start[d] + u.first;
      for (std::size_t r = 0; r < u.height; ++r) rel[r] = walk.position(rows[r]);
      for (std::size_t c = 0; c < u.width; ++c) offset[c] = (rows[c] - k1) * nsrow;
      const std::size_t ndrow = s.row_start[d + 1] - s.row_start[d], ndcol = s.first_col[d + 1] - s.first_col[d];
      ScatteredProduct(values + s.value_start[d] + u.first, ndrow, ndcol, u.height, rel.data(), offset.data(), block,
                       work)
          .subtract_lower(u.width);
    });
    if (auto bad = block_cholesky(block, nsrow, nscol)) return k1 + *bad;
    walk.finish(k);
  }
  return std::nullopt;
}

}  // namespace ksn::solver::supernodal_llt
