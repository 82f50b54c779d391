// The sparse global stiffness: element triplets collected on the worker pool in element
// order, support springs last, duplicates summed by the sparse build in that order.
#include <array>

#include "ksn/assembly/stiffness.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::assembly {
namespace {

/// Upper bound of one element's triplets.
constexpr std::size_t kElementEntries = 144;

void append_element(std::vector<solver::Triplet>& out, const BarElement& el, const DofMap& dofs) {
  const auto eq = dofs.element_equations(el.node_or, el.node_ex);
  for (std::size_t i = 0; i < 12; ++i) {
    if (!eq[i]) continue;
    for (std::size_t j = 0; j < 12; ++j) {
      const double v = el.k_global(i, j);
      if (eq[j] && v != 0.0) out.push_back({*eq[i], *eq[j], v});
    }
  }
}

}  // namespace

std::vector<solver::Triplet> element_triplets(std::span<const BarElement> elements,
                                              const DofMap& dofs) {
  std::vector<solver::Triplet> out;
  out.reserve(kElementEntries * elements.size());
  for (const BarElement& el : elements) append_element(out, el, dofs);
  return out;
}

std::expected<solver::CscMatrix, AssemblyError> assemble_stiffness(
    std::span<const BarElement> elements, const DofMap& dofs,
    std::span<const solver::Triplet> springs) {
  const std::vector<std::vector<solver::Triplet>> per_element =
      pool::par_map(elements.size(), 1,
                    [&](std::size_t e) { return element_triplets(elements.subspan(e, 1), dofs); });
  std::size_t total = springs.size();
  for (const auto& list : per_element) total += list.size();
  std::vector<solver::Triplet> all;
  all.reserve(total);
  for (const auto& list : per_element) all.insert(all.end(), list.begin(), list.end());
  for (const solver::Triplet& s : springs) {
    const std::optional<std::size_t> r = dofs.eq.at(s.row);
    const std::optional<std::size_t> c = dofs.eq.at(s.col);
    if (s.value != 0.0 && r && c) all.push_back({*r, *c, s.value});
  }
  auto k = solver::CscMatrix::from_triplets(dofs.n_free, dofs.n_free, all);
  if (!k) return std::unexpected(AssemblyError{AssemblyError::SparseBuild{k.error().text}});
  return std::move(*k);
}

}  // namespace ksn::assembly
