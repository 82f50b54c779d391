// The sparse global stiffness: element entries in element order, support springs last,
// duplicates summed by the sparse build in that order.
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "ksn/assembly/stiffness.hpp"
#include "ksn/solver/huge_pages.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"
#include "ksn/util/memory_shortage.hpp"
#include "stiffness_blocks.hpp"

namespace ksn::assembly {
namespace {

/// Upper bound of one element's triplets.
constexpr std::size_t kElementEntries = 144;

/// The sparse layer indexes rows, columns and entries with signed 64-bit integers.
constexpr std::size_t kIndexLimit = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());

/// Calls `fn(row, col, value)` for an element's stiffness entries over the free equations,
/// rows then columns ascending: those its coupling admits, and any other not exactly zero.
template <class Fn>
void for_each_entry(const BarElement& el, const DofMap& dofs, Fn&& fn) {
  const auto eq = dofs.element_equations(el.node_or, el.node_ex);
  for (std::size_t i = 0; i < 12; ++i) {
    if (!eq[i]) continue;
    for (std::size_t j = 0; j < 12; ++j) {
      const double v = el.k_global(i, j);
      if (eq[j] && (((el.coupling[i] >> j) & 1u) != 0 || v != 0.0)) fn(*eq[i], *eq[j], v);
    }
  }
}

AssemblyError sparse_build_error(std::string text) {
  return AssemblyError{AssemblyError::SparseBuild{std::move(text)}};
}

}  // namespace

std::vector<solver::Triplet> element_triplets(std::span<const BarElement> elements,
                                              const DofMap& dofs) {
  std::vector<solver::Triplet> out;
  out.reserve(kElementEntries * elements.size());
  for (const BarElement& el : elements) {
    for_each_entry(el, dofs, [&](std::size_t row, std::size_t col, double v) { out.push_back({row, col, v}); });
  }
  return out;
}

std::expected<solver::CscMatrix, AssemblyError> assemble_stiffness(
    std::span<const BarElement> elements, const DofMap& dofs,
    std::span<const solver::Triplet> springs) {
  // The pattern comes first, block by block, so that every contribution is added straight
  // into its place: entries of one position are summed in the order of the triplet list
  // (elements in order, rows then columns ascending, springs last) from an exact zero, which
  // gives the bits of the triplet build without the list, its sort or a merge of repeats.
  const std::size_t n = dofs.n_free;
  if (n >= kIndexLimit) return std::unexpected(sparse_build_error("index overflow"));
  // Each element's 144 values, and at most its four 6 x 6 blocks of values and rows.
  const std::string what = text::format("the stiffness matrix of {} equations", n);
  const std::uint64_t needed = memory::plus(memory::bytes(elements.size(), 144 * sizeof(double) + 4 * 36 * 16),
                                            memory::bytes(memory::plus(n, springs.size()), 2 * sizeof(std::size_t)));
  memory::require_room(needed, what);
  try {
    std::vector<std::size_t> col_start;
    std::vector<std::size_t> rows;
    const detail::StiffnessBlocks b = detail::stiffness_blocks(elements, dofs, springs, col_start, rows);
    auto values = solver::advised_vector<double>(rows.size());
    // Blocks (origin, origin), (origin, extremity), (extremity, origin), (extremity,
    // extremity): a bar with both ends on one node adds its four blocks to one place in the
    // rows-then-columns order of its matrix.
    const auto place = [&](std::size_t blk, std::size_t c, std::size_t r) {
      const unsigned below = detail::mask_column(b.mask[blk], c) & ((1u << r) - 1u);
      return b.slot[6 * blk + c] + detail::row_count(below);
    };
    std::size_t next = 0;
    for (std::size_t e = 0; e < elements.size(); ++e) {
      for (std::size_t q = 0; q < 4; ++q) {
        const std::size_t blk = b.element_blocks[e][q];
        if (blk == detail::kNoBlock) continue;
        for (std::size_t c = 0; c < 6; ++c) {
          for (unsigned m = detail::mask_column(b.element_masks[e][q], c); m != 0; m &= m - 1) {
            values[place(blk, c, static_cast<std::size_t>(std::countr_zero(m)))] += b.element_values[next++];
          }
        }
      }
    }
    for (const solver::Triplet& s : springs) {
      const std::size_t r = s.row % dofs.dofs_per_node;
      const std::size_t c = s.col % dofs.dofs_per_node;
      if (s.value == 0.0 || !dofs.eq[s.row] || !dofs.eq[s.col]) continue;
      values[place(b.find(s.row / dofs.dofs_per_node, s.col / dofs.dofs_per_node), c, r)] += s.value;
    }
    return solver::CscMatrix::from_compressed(n, std::move(col_start), std::move(rows), std::move(values));
  } catch (const memory::NoRoom&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw memory::ran_short(what, needed);
  }
}

}  // namespace ksn::assembly
