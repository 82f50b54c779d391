// The sparse global stiffness: element entries in element order, support springs last,
// duplicates summed by the sparse build in that order.
#include <array>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "ksn/assembly/stiffness.hpp"
#include "ksn/solver/huge_pages.hpp"

namespace ksn::assembly {
namespace {

/// Upper bound of one element's triplets.
constexpr std::size_t kElementEntries = 144;

/// The sparse layer indexes rows, columns and entries with signed 64-bit integers.
constexpr std::size_t kIndexLimit = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());

/// Calls `fn(row, col, value)` for an element's stiffness entries over the free equations,
/// rows then columns ascending; exact zeros are left out, NaNs kept.
template <class Fn>
void for_each_entry(const BarElement& el, const DofMap& dofs, Fn&& fn) {
  const auto eq = dofs.element_equations(el.node_or, el.node_ex);
  for (std::size_t i = 0; i < 12; ++i) {
    if (!eq[i]) continue;
    for (std::size_t j = 0; j < 12; ++j) {
      const double v = el.k_global(i, j);
      if (eq[j] && v != 0.0) fn(*eq[i], *eq[j], v);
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
  // The contributions go straight into their columns, in the order of the triplet list
  // (elements in order, rows then columns ascending, springs last), so the compressed build
  // sums every entry exactly as the triplet build does, without the list, its sort or a
  // buffer per element.
  const std::size_t n = dofs.n_free;
  if (n >= kIndexLimit) return std::unexpected(sparse_build_error("index overflow"));
  const auto spring_eqs = [&](const solver::Triplet& s) -> std::optional<std::pair<std::size_t, std::size_t>> {
    const std::optional<std::size_t> r = dofs.eq.at(s.row);
    const std::optional<std::size_t> c = dofs.eq.at(s.col);
    if (s.value != 0.0 && r && c) return std::pair{*r, *c};
    return std::nullopt;
  };
  try {
    std::vector<std::size_t> col_start(n + 1, 0);
    for (const BarElement& el : elements) {
      for_each_entry(el, dofs, [&](std::size_t, std::size_t col, double) { ++col_start[col + 1]; });
    }
    for (const solver::Triplet& s : springs) {
      if (const auto rc = spring_eqs(s)) ++col_start[rc->second + 1];
    }
    for (std::size_t c = 0; c < n; ++c) col_start[c + 1] += col_start[c];
    std::vector<std::size_t> fill(col_start.begin(), col_start.end() - 1);
    auto rows = solver::advised_vector<std::size_t>(col_start.back());
    auto values = solver::advised_vector<double>(col_start.back());
    const auto put = [&](std::size_t row, std::size_t col, double v) {
      const std::size_t k = fill[col]++;
      rows[k] = row;
      values[k] = v;
    };
    for (const BarElement& el : elements) for_each_entry(el, dofs, put);
    for (const solver::Triplet& s : springs) {
      if (const auto rc = spring_eqs(s)) put(rc->first, rc->second, s.value);
    }
    fill = {};
    auto k = solver::CscMatrix::from_columns(n, std::move(col_start), std::move(rows), std::move(values));
    if (!k) return std::unexpected(sparse_build_error(k.error().text));
    return std::move(*k);
  } catch (const std::bad_alloc&) {
    return std::unexpected(sparse_build_error("out of memory"));
  }
}

}  // namespace ksn::assembly
