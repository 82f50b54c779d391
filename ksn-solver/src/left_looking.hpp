// The bookkeeping of a left-looking supernodal factorisation, shared by the LL^T and LDL^T
// kernels: the current supernode's block gathered from the permuted matrix, and the earlier
// supernodes whose rows reach it.
#pragma once

#include <cstddef>
#include <vector>

#include "ksn/solver/csc_matrix.hpp"
#include "supernodal_sweep.hpp"

namespace ksn::solver {

/// Walks the supernodes of a layout in order. Each earlier supernode waits in the list of the
/// supernode holding its next row below the rows already applied, so the updates of a supernode
/// are found without a search.
class LeftLookingWalk {
 public:
  /// One earlier supernode's update of the current one: its rows from `first` on (an offset
  /// into its row list and block), `height` of them, the first `width` being the current
  /// supernode's columns.
  struct Update {
    std::size_t supernode, first, width, height;
  };

  /// For the layout `s` (its values are not read) of A (square, both triangles stored) under
  /// `perm` (`perm[k]` the original index of permuted column k).
  LeftLookingWalk(const sweep::Supernodes& s, const std::size_t* perm, const CscMatrix& a);

  /// Starts supernode k: zeroes its `block` and writes the lower part of its columns of the
  /// permuted matrix into it. An entry outside the layout throws std::logic_error.
  void start(std::size_t k, double* block);

  /// Calls `apply(Update)` for each earlier supernode with rows among the columns of the started
  /// supernode k.
  template <class Apply>
  void updates(std::size_t k, Apply&& apply) {
    const std::size_t k2 = s_.first_col[k + 1];
    for (std::size_t d = head_[k]; d != kNone;) {
      const std::size_t following = next_[d];
      const std::size_t pd = s_.row_start[d], pend = s_.row_start[d + 1], p1 = pd + applied_[d];
      std::size_t p2 = p1;
      while (p2 < pend && s_.rows[p2] < k2) ++p2;
      apply(Update{d, applied_[d], p2 - p1, pend - p1});
      applied_[d] = p2 - pd;
      if (p2 < pend) wait(d, s_.rows[p2]);
      d = following;
    }
  }

  /// The position of permuted row i among the started supernode's rows.
  std::size_t position(std::size_t i) const { return map_[i]; }

  /// Ends supernode k once factored: its rows below its columns wait for their supernodes.
  void finish(std::size_t k);

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  /// Whether A stores an entry at (`row`, `col`); rows are ascending within a column.
  bool stores(std::size_t col, std::size_t row) const;

  /// Puts supernode d in the list of the supernode holding permuted row `row`.
  void wait(std::size_t d, std::size_t row) {
    const std::size_t t = supernode_of_[row];
    next_[d] = head_[t];
    head_[t] = d;
  }

  const sweep::Supernodes& s_;
  const std::size_t* perm_;
  const CscMatrix& a_;
  std::vector<std::size_t> inverse_, supernode_of_;
  /// map_[i]: the position of permuted row i in the started supernode's row list, n elsewhere.
  std::vector<std::size_t> map_;
  /// `applied_[d]` counts d's rows that lie in supernodes already done.
  std::vector<std::size_t> head_, next_, applied_;
};

}  // namespace ksn::solver
