// The node blocks of the global stiffness: the coupled nodes from the element ends and
// springs, the entries of each block from the elements' couplings, and the compressed
// layout they give, each column's rows ascending by construction.
#include "stiffness_blocks.hpp"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <utility>

namespace ksn::assembly::detail {
namespace {

/// Entries of an unreleased bar along a global axis that are not exactly zero: room enough for
/// most frames' element entries without growing the list.
constexpr std::size_t kEntriesPerBar = 40;

/// The entries of block (ri, ci) of a 12 x 12 element matrix that are not exactly zero.
BlockMask filled_entries(const elements::Mat12& k, std::size_t ri, std::size_t ci) {
  BlockMask m = 0;
  for (std::size_t r = 0; r < 6; ++r) {
    for (std::size_t c = 0; c < 6; ++c) {
      m |= static_cast<BlockMask>(k(6 * ri + r, 6 * ci + c) != 0.0) << (6 * c + r);
    }
  }
  return m;
}

/// The entries of block (ri, ci) that the element's coupling admits.
BlockMask coupled_entries(const DofCoupling& coupling, std::size_t ri, std::size_t ci) {
  BlockMask m = 0;
  for (std::size_t r = 0; r < 6; ++r) {
    const unsigned cols = (coupling[6 * ri + r] >> (6 * ci)) & 63u;
    for (std::size_t c = 0; c < 6; ++c) m |= static_cast<BlockMask>((cols >> c) & 1u) << (6 * c + r);
  }
  return m;
}

/// The entries of a block whose row and column DOFs are both free.
BlockMask free_entries(unsigned row_free, unsigned col_free) {
  BlockMask m = 0;
  for (std::size_t c = 0; c < 6; ++c) {
    if ((col_free >> c) & 1u) m |= static_cast<BlockMask>(row_free) << (6 * c);
  }
  return m;
}

/// A spring's node and DOF, checked against the numbering.
std::pair<std::size_t, std::size_t> spring_place(std::size_t full, const DofMap& dofs) {
  if (full >= dofs.eq.size()) throw std::logic_error("support spring outside the DOF numbering");
  return {full / dofs.dofs_per_node, full % dofs.dofs_per_node};
}

/// Every node with free DOFs joined to itself and to the nodes an element or a spring
/// couples it with, in compressed form, each list ascending without repeats.
void couple_nodes(StiffnessBlocks& b, std::span<const BarElement> elements, const DofMap& dofs,
                  std::span<const solver::Triplet> springs) {
  const std::size_t nodes = dofs.n_nodes;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  pairs.reserve(2 * elements.size());
  const auto join = [&](std::size_t u, std::size_t v) {
    if (u == v || b.free[u] == 0 || b.free[v] == 0) return;
    pairs.emplace_back(u, v);
    pairs.emplace_back(v, u);
  };
  for (const BarElement& el : elements) {
    if (el.node_or >= nodes || el.node_ex >= nodes) {
      throw std::logic_error("element node position outside the DOF numbering");
    }
    join(el.node_or, el.node_ex);
  }
  for (const solver::Triplet& s : springs) join(spring_place(s.row, dofs).first, spring_place(s.col, dofs).first);

  std::vector<std::size_t> start(nodes + 1, 0);
  for (std::size_t p = 0; p < nodes; ++p) start[p + 1] = b.free[p] != 0 ? 1 : 0;
  for (const auto& [u, v] : pairs) ++start[v + 1];
  for (std::size_t p = 0; p < nodes; ++p) start[p + 1] += start[p];
  std::vector<std::size_t> fill(start.begin(), start.end() - 1);
  std::vector<std::size_t> list(start.back());
  for (std::size_t p = 0; p < nodes; ++p) {
    if (b.free[p] != 0) list[fill[p]++] = p;
  }
  for (const auto& [u, v] : pairs) list[fill[v]++] = u;

  b.start.assign(nodes + 1, 0);
  b.row_node.reserve(list.size());
  for (std::size_t p = 0; p < nodes; ++p) {
    const auto first = list.begin() + static_cast<std::ptrdiff_t>(start[p]);
    const auto last = list.begin() + static_cast<std::ptrdiff_t>(start[p + 1]);
    std::sort(first, last);
    b.row_node.insert(b.row_node.end(), first, std::unique(first, last));
    b.start[p + 1] = b.row_node.size();
  }
}

}  // namespace

std::size_t StiffnessBlocks::find(std::size_t row, std::size_t col) const {
  const auto first = row_node.begin() + static_cast<std::ptrdiff_t>(start[col]);
  const auto last = row_node.begin() + static_cast<std::ptrdiff_t>(start[col + 1]);
  const auto at = std::lower_bound(first, last, row);
  return at != last && *at == row ? static_cast<std::size_t>(at - row_node.begin()) : kNoBlock;
}

StiffnessBlocks stiffness_blocks(std::span<const BarElement> elements, const DofMap& dofs,
                                 std::span<const solver::Triplet> springs,
                                 std::vector<std::size_t>& col_start, std::vector<std::size_t>& rows) {
  StiffnessBlocks b;
  b.free.assign(dofs.n_nodes, 0);
  for (std::size_t p = 0; p < dofs.n_nodes; ++p) {
    for (std::size_t k = 0; k < 6; ++k) {
      if (dofs.eq[dofs.dofs_per_node * p + k]) b.free[p] |= 1u << k;
    }
  }
  couple_nodes(b, elements, dofs, springs);

  // The element matrices are read once, here: their entries that enter the stiffness are
  // kept in a short list while the records are at hand, for the sums once the layout is known.
  b.mask.assign(b.row_node.size(), 0);
  b.element_blocks.resize(elements.size());
  b.element_masks.resize(elements.size());
  b.element_values.reserve(kEntriesPerBar * elements.size());
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const BarElement& el = elements[e];
    const std::array<std::size_t, 2> node{el.node_or, el.node_ex};
    for (std::size_t q = 0; q < 4; ++q) {
      const std::size_t r = node[q >> 1];
      const std::size_t c = node[q & 1];
      const std::size_t blk = b.free[r] != 0 && b.free[c] != 0 ? b.find(r, c) : kNoBlock;
      b.element_blocks[e][q] = blk;
      if (blk == kNoBlock) continue;
      // The element's place is its coupling, so that the pattern holds whatever values later
      // fill it; an entry it fills outside (a NaN through an exact zero of a transform) joins.
      const BlockMask own = (coupled_entries(el.coupling, q >> 1, q & 1) | filled_entries(el.k_global, q >> 1, q & 1)) &
                            free_entries(b.free[r], b.free[c]);
      b.element_masks[e][q] = own;
      b.mask[blk] |= own;
      for (std::size_t d = 0; d < 6; ++d) {
        for (unsigned m = mask_column(own, d); m != 0; m &= m - 1) {
          b.element_values.push_back(el.k_global(6 * (q >> 1) + static_cast<std::size_t>(std::countr_zero(m)), 6 * (q & 1) + d));
        }
      }
    }
  }
  for (const solver::Triplet& s : springs) {
    const auto [r, dr] = spring_place(s.row, dofs);
    const auto [c, dc] = spring_place(s.col, dofs);
    if (s.value == 0.0 || !((b.free[r] >> dr) & 1u) || !((b.free[c] >> dc) & 1u)) continue;
    b.mask[b.find(r, c)] |= BlockMask{1} << (6 * dc + dr);
  }

  // Columns in equation order (node by node, DOFs ascending); within a column the blocks
  // come by ascending row node, so the rows ascend.
  b.slot.assign(6 * b.row_node.size(), 0);
  col_start.assign(dofs.n_free + 1, 0);
  std::size_t col = 0;
  std::size_t pos = 0;
  for (std::size_t p = 0; p < dofs.n_nodes; ++p) {
    for (std::size_t d = 0; d < 6; ++d) {
      if (!((b.free[p] >> d) & 1u)) continue;
      for (std::size_t blk = b.start[p]; blk < b.start[p + 1]; ++blk) {
        b.slot[6 * blk + d] = pos;
        pos += row_count(mask_column(b.mask[blk], d));
      }
      col_start[++col] = pos;
    }
  }
  if (col != dofs.n_free) throw std::logic_error("DOF numbering out of step with its free DOFs");
  rows = solver::advised_vector<std::size_t>(pos);
  for (std::size_t p = 0; p < dofs.n_nodes; ++p) {
    for (std::size_t d = 0; d < 6; ++d) {
      if (!((b.free[p] >> d) & 1u)) continue;
      for (std::size_t blk = b.start[p]; blk < b.start[p + 1]; ++blk) {
        std::size_t k = b.slot[6 * blk + d];
        const std::size_t base = dofs.dofs_per_node * b.row_node[blk];
        for (unsigned m = mask_column(b.mask[blk], d); m != 0; m &= m - 1) {
          rows[k++] = *dofs.eq[base + static_cast<std::size_t>(std::countr_zero(m))];
        }
      }
    }
  }
  return b;
}

}  // namespace ksn::assembly::detail
