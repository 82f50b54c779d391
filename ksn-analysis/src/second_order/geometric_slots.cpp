// The geometric slots of a fixed tangent pattern and the axial-force field of a displacement.
#include <stdexcept>

#include "ksn/analysis/gnl_bar_operations.hpp"
#include "ksn/analysis/second_order.hpp"

namespace ksn::analysis {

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
      if (cursor < end && gr[cursor] == tr[k]) {
        slots[slot++] = -gv[cursor++];
      } else {
        slots[slot++] = -0.0;
      }
    }
    if (cursor < end) {
      return std::unexpected(AnalysisError(assembly::AssemblyError{assembly::AssemblyError::SparseBuild{
          "geometric pattern escaped the structural template (KG subset invariant violated)"}}));
    }
  }
  return {};
}

std::vector<double> bar_fixed_end_axial(std::span<const elements::Vec12> bar_loads) {
  std::vector<double> out;
  out.reserve(bar_loads.size());
  for (const elements::Vec12& v : bar_loads) out.push_back(v[0]);
  return out;
}

std::vector<double> column_entries(std::span<const double> column, std::size_t from, std::size_t to) {
  if (to > column.size() || from > to) throw std::logic_error("entry range outside the column");
  return {column.begin() + static_cast<std::ptrdiff_t>(from), column.begin() + static_cast<std::ptrdiff_t>(to)};
}

std::vector<double> bar_axial_forces(const PreparedSystem& sys, std::span<const double> g,
                                     std::span<const double> u_full) {
  std::vector<double> out;
  out.reserve(sys.elements.size());
  for (const assembly::BarElement& el : sys.elements) {
    if (el.bar >= g.size()) throw std::logic_error("no fixed-end term for a bar");
    out.push_back(element_axial_increment(el, g[el.bar], u_full));
  }
  return out;
}

}  // namespace ksn::analysis
