// The geometric slots of a fixed tangent pattern and the axial-force field of a displacement.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

#include "ksn/analysis/csc_triplets.hpp"
#include "ksn/analysis/gnl_bar_operations.hpp"
#include "ksn/analysis/recovery.hpp"
#include "ksn/assembly/geometric.hpp"
#include "ksn/elements/bar_stiffness.hpp"
#include "ksn/elements/element_matrices.hpp"
#include "ksn/elements/release_condensation.hpp"
#include "ksn/analysis/second_order.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::analysis {

// Supplies what the P-Delta passes need around a tangent of fixed pattern. The pattern is built
// once from K and the KG of unit axial forces, and each pass then writes the negated entries of
// its current KG into the slots. That filling is a merge of two column-wise patterns, so it needs
// ascending rows in each column and slots in the order of the unit KG. The other functions derive
// bar axial forces from displacements and, after recovery, add the geometric part to end forces
// and reactions.
std::expected<void, AnalysisError> fill_geometric_slots(const solver::CscMatrix& templ,
                                                        const solver::CscMatrix& kg,
                                                        std::span<double> slots) {
  if (slots.size() != templ.nnz()) throw std::logic_error("slot count differs from the template");
  const auto tc = templ.col_ptrs();
  const auto tr = templ.row_indices();
  const auto gc = kg.col_ptrs();
  const auto gr = kg.row_indices();
  const auto gv = kg.values();
  std::size_t slot = 0;
  for (std::size_t j = 0; j < templ.ncols(); ++j) {
    std::size_t cursor = j < kg.ncols() ? gc[j] : 0;
    const std::size_t end = j < kg.ncols() ? gc[j + 1] : 0;
    for (std::size_t k = tc[j]; k < tc[j + 1]; ++k) {
      // With template rows 0, 2, 5 and KG rows 0, 5 holding 4 and 7, the slots become -4, -0.0 and
      // -7. The slot index advances on both branches, so it stays in step with the template.
      if (cursor < end && gr[cursor] == tr[k]) {
        slots[slot++] = -gv[cursor++];
      } else {
        // Adding -0.0 leaves any number unchanged, even -0.0 itself, which +0.0 would turn into
        // +0.0.
        slots[slot++] = -0.0;
      }
    }
    // An entry left over has a row the template column lacks, and stopping here keeps its
    // stiffness from being dropped silently. With template rows 0, 2, 5 and KG rows 0, 3 the
    // cursor stays on row 3. The slots are already partly overwritten by then.
    if (cursor < end) {
      return std::unexpected(AnalysisError(assembly::AssemblyError{assembly::AssemblyError::SparseBuild{
          "geometric pattern escaped the structural template (KG subset invariant violated)"}}));
    }
  }
  return {};
}

namespace {

/// Refuses, before the template is built, a P-Delta pattern the process cannot hold: the
/// triplets of K and of the unit KG (at most 144 per element), twice over while the list
/// grows, with the sort that makes the tangent of them; then per stored entry of the tangent
/// its row and value, its fixed sum, mark and slot, and the unit and current KG beside it.
void require_template_room(const PreparedSystem& sys) {
  const std::uint64_t entries = sys.stiffness.nnz();
  // A full 12 by 12 element matrix has 144 entries, so this is an upper bound: 1000 elements count
  // as 144000 triplets beside those of K.
  const std::uint64_t pairs = memory::plus(entries, memory::bytes(sys.elements.size(), 144));
  const std::uint64_t list = memory::bytes(pairs, 2 * sizeof(solver::Triplet) + 4 * sizeof(double));
  constexpr std::uint64_t kPerMatrixEntry = sizeof(std::size_t) + sizeof(double);
  constexpr std::uint64_t kPerEntry =
      3 * kPerMatrixEntry + sizeof(std::optional<double>) + 1 + sizeof(std::size_t) + sizeof(double);
  memory::require_room(memory::plus(list, memory::bytes(entries, kPerEntry)),
                       text::format("the second-order tangent of {} equations and {} stored entries",
                                    sys.dof_map.n_free, entries));
}

}  // namespace

std::expected<PDeltaTemplate, AnalysisError> pdelta_template(const PreparedSystem& sys) {
  require_template_room(sys);
  // A unit force in every element makes each one contribute to the pattern, so a bar unloaded in
  // one pass and loaded in a later one still finds its places.
  const std::vector<double> unit(sys.elements.size(), 1.0);
  auto kg_unit = assembly::assemble_geometric_stiffness(sys.elements, sys.dof_map, unit, sys.frames);
  if (!kg_unit) return std::unexpected(AnalysisError(std::move(kg_unit.error())));
  std::vector<solver::Triplet> triplets = csc_to_triplets(sys.stiffness, 1.0);
  const std::size_t slot_start = triplets.size();
  // Only the positions matter, hence the zeros. They are appended in the order of kg_unit, which
  // fill_geometric_slots follows when it numbers the slots.
  for (const solver::Triplet& t : csc_to_triplets(*kg_unit, 1.0)) triplets.push_back({t.row, t.col, 0.0});
  auto tangent = SlotMatrix::build(sys.dof_map.n_free, triplets, slot_start);
  if (!tangent) {
    return std::unexpected(
        AnalysisError(assembly::AssemblyError{assembly::AssemblyError::SparseBuild{tangent.error().text}}));
  }
  return PDeltaTemplate{std::move(*kg_unit), std::move(*tangent)};
}

// Needs recovered bar displacements in the state, and n in element order. It adds to what is
// there, so a second call on the same state would count the geometric forces twice.
void add_geometric_end_forces(const PreparedSystem& sys, std::span<const double> n, CaseResults& state) {
  const std::size_t count = std::min(n.size(), sys.elements.size());
  for (std::size_t k = 0; k < count; ++k) {
    // A bar without axial force has no geometric part, and its second_order record is left as it
    // was.
    if (n[k] == 0.0) continue;
    const assembly::BarElement& el = sys.elements[k];
    if (el.bar >= state.bar_forces.size()) throw std::logic_error("no bar record for an element");
    BarForces& bf = state.bar_forces[el.bar];
    // The tangent's element matrix at the bar ends: a tension-positive N stiffens.
    const elements::Mat12 g =
        elements::condense_releases_secondary(el.release_data, elements::element_geometric_stiffness(n[k], el.frame.length));
    const elements::Vec12 f = elements::mat12_mul_vec(g, bf.d_local);
    for (std::size_t d = 0; d < 12; ++d) bf.f_local[d] += f[d];
    bf.second_order = SecondOrderSpan{n[k], f};
    // The geometric forces are carried from bar axes to the nodes and summed over the bars that
    // meet there. Each node owns six consecutive entries, so node 3 starts at 18.
    const elements::Vec12 on_nodes = bar_nodal_image(el, f);
    const std::size_t a = 6 * el.node_or;
    const std::size_t b = 6 * el.node_ex;
    for (std::size_t d = 0; d < 6; ++d) {
      state.reactions[a + d] += on_nodes[d];
      state.reactions[b + d] += on_nodes[6 + d];
    }
  }
}

std::vector<double> bar_fixed_end_axial(std::span<const elements::Vec12> bar_loads) {
  std::vector<double> out;
  out.reserve(bar_loads.size());
  // Half the difference of the axial entries at the two ends: 10 and -10 give 10, while 5 and 5
  // give 0.
  for (const elements::Vec12& v : bar_loads) out.push_back(0.5 * (v[0] - v[6]));
  return out;
}

// Copies the half-open range from `from` up to but not including `to`: 2 and 5 give three entries,
// equal bounds give none.
std::vector<double> column_entries(std::span<const double> column, std::size_t from, std::size_t to) {
  if (to > column.size() || from > to) throw std::logic_error("entry range outside the column");
  return {column.begin() + static_cast<std::ptrdiff_t>(from), column.begin() + static_cast<std::ptrdiff_t>(to)};
}

std::vector<double> bar_axial_forces(const PreparedSystem& sys, std::span<const double> g,
                                     std::span<const double> u_full) {
  std::vector<double> out;
  out.reserve(sys.elements.size());
  for (const assembly::BarElement& el : sys.elements) {
    // g is indexed by bar and the result by element position, so el.bar links the two.
    if (el.bar >= g.size()) throw std::logic_error("no fixed-end term for a bar");
    out.push_back(element_axial_increment(el, g[el.bar], u_full));
  }
  return out;
}

}  // namespace ksn::analysis
