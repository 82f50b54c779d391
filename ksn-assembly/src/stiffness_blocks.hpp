// The global stiffness seen as 6 x 6 blocks between nodes: which nodes couple, which
// entries of each block some element couples or a spring fills, and where each block's
// column runs start in the compressed matrix.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/solver/csc_matrix.hpp"
#include "ksn/solver/huge_pages.hpp"

namespace ksn::assembly::detail {

inline constexpr std::size_t kNoBlock = std::numeric_limits<std::size_t>::max();

/// Bit `6 c + r` of a block mask: entry (DOF r of the row node, DOF c of the column node).
using BlockMask = std::uint64_t;

/// Column `c` of a block mask: its rows as the low six bits.
inline unsigned mask_column(BlockMask m, std::size_t c) { return static_cast<unsigned>(m >> (6 * c)) & 63u; }

/// Number of rows of a block column (six bits): a table, as the baseline instruction set
/// counts bits only through a library call.
inline std::size_t row_count(unsigned column) {
  static constexpr auto kCounts = [] {
    std::array<unsigned char, 64> c{};
    for (unsigned m = 1; m < 64; ++m) c[m] = static_cast<unsigned char>(c[m & (m - 1)] + 1);
    return c;
  }();
  return kCounts[column & 63u];
}

/// The blocks of the stiffness: for every node, the nodes whose DOFs couple with its own
/// (itself included), ascending; each block with the free entries that some element couples
/// (whatever their values) or fills with a value not exactly zero (NaN counts), or a spring
/// fills, and the first position of each of its columns in the compressed matrix.
struct StiffnessBlocks {
  /// Free DOFs of each node, bit k for DOF k.
  std::vector<unsigned> free;
  /// Blocks of column node p: `[start[p], start[p + 1])`.
  std::vector<std::size_t> start;
  /// Row node of each block, ascending within a column node.
  std::vector<std::size_t> row_node;
  std::vector<BlockMask> mask;
  /// Position of block b's first entry in column c of its node: `slot[6 b + c]`.
  std::vector<std::size_t> slot;
  /// Per element, its blocks (origin, origin), (origin, extremity), (extremity, origin),
  /// (extremity, extremity) as (row node, column node); `kNoBlock` where a node has no
  /// free DOF.
  std::vector<std::array<std::size_t, 4>> element_blocks;
  /// Per element, the entries of each of those blocks that it fills itself.
  std::vector<std::array<BlockMask, 4>> element_masks;
  /// Those entries' values, element by element, block by block, each block column by column
  /// with its rows ascending.
  std::vector<double> element_values;

  /// The block of (row node, column node), or `kNoBlock`.
  std::size_t find(std::size_t row, std::size_t col) const;
};

/// The blocks of the stiffness of `elements` and the springs (full-layout triplets of
/// `support_spring_triplets`), with the column starts and rows of the compressed matrix
/// they make: columns in equation order, rows strictly ascending. Throws std::logic_error
/// for an element node or a spring index outside the numbering.
StiffnessBlocks stiffness_blocks(std::span<const BarElement> elements, const DofMap& dofs,
                                 std::span<const solver::Triplet> springs,
                                 std::vector<std::size_t>& col_start, std::vector<std::size_t>& rows);

}  // namespace ksn::assembly::detail
