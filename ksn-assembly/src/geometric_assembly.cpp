// Element geometric stiffnesses under given axial forces and their sparse global sum.
#include <array>
#include <stdexcept>

#include "ksn/assembly/geometric.hpp"
#include "ksn/elements/bar_stiffness.hpp"
#include "ksn/elements/element_matrices.hpp"
#include "ksn/elements/release_condensation.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::assembly {
namespace {

/// Upper bound of one element's triplets.
constexpr std::size_t kElementEntries = 144;

elements::Mat12 element_geometric(const BarElement& el, double n, const SupportFrames& frames) {
  const double l = el.frame.length;
  elements::Mat12 kg;
  // Built from -N, so that a compressed bar gives a positive semi-definite KG and the
  // stability operators read K - lambda KG.
  elements::add_plane_geometric_stiffness(kg, elements::kPlaneY, -n, l, elements::kPlaneYSign);
  elements::add_plane_geometric_stiffness(kg, elements::kPlaneZ, -n, l, elements::kPlaneZSign);
  kg = elements::condense_releases_secondary(el.release_data, kg);
  kg = elements::local_to_global(kg, el.frame.rotation());
  if (el.ecc_link) kg = mat12_congruence(kg, *el.ecc_link);
  return rotate_to_support_frames(kg, frames, el.node_or, el.node_ex);
}

/// Stable counting sort of triplets with indices below n on one key.
std::vector<solver::Triplet> counting_sort(const std::vector<solver::Triplet>& in, std::size_t n,
                                           std::size_t solver::Triplet::*key) {
  std::vector<std::size_t> start(n + 1, 0);
  for (const solver::Triplet& t : in) ++start[t.*key + 1];
  for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
  std::vector<solver::Triplet> out(in.size());
  for (const solver::Triplet& t : in) out[start[t.*key]++] = t;
  return out;
}

/// The list stably sorted by column, then row: a stable pass on the row followed by a
/// stable pass on the column, linear in the list length.
std::vector<solver::Triplet> sorted_by_column_then_row(std::vector<solver::Triplet> list,
                                                       std::size_t n) {
  return counting_sort(counting_sort(list, n, &solver::Triplet::row), n, &solver::Triplet::col);
}

}  // namespace

std::vector<solver::Triplet> geometric_triplets(std::span<const BarElement> elements,
                                                const DofMap& dofs,
                                                std::span<const double> axial_forces,
                                                const SupportFrames& frames) {
  std::vector<solver::Triplet> out;
  out.reserve(kElementEntries * elements.size());
  for (const BarElement& el : elements) {
    if (el.bar >= axial_forces.size()) {
      throw std::logic_error("geometric stiffness: no axial force for a bar");
    }
    // A bar without axial force adds nothing; any other adds every entry its coupling admits,
    // zero or not, so that the pattern is the same under every set of forces.
    const double n = axial_forces[el.bar];
    if (n == 0.0) continue;
    const elements::Mat12 kg = element_geometric(el, n, frames);
    const auto eq = dofs.element_equations(el.node_or, el.node_ex);
    for (std::size_t i = 0; i < 12; ++i) {
      if (!eq[i]) continue;
      for (std::size_t j = 0; j < 12; ++j) {
        if (eq[j] && (((el.coupling[i] >> j) & 1u) != 0 || kg(i, j) != 0.0)) out.push_back({*eq[i], *eq[j], kg(i, j)});
      }
    }
  }
  return out;
}

std::expected<solver::CscMatrix, AssemblyError> assemble_geometric_stiffness(
    std::span<const BarElement> elements, const DofMap& dofs, std::span<const double> axial_forces,
    const SupportFrames& frames) {
  const std::vector<std::vector<solver::Triplet>> per_element =
      pool::par_map(elements.size(), 1, [&](std::size_t e) {
        return geometric_triplets(elements.subspan(e, 1), dofs, axial_forces, frames);
      });
  std::size_t total = 0;
  for (const auto& list : per_element) total += list.size();
  std::vector<solver::Triplet> all;
  all.reserve(total);
  for (const auto& list : per_element) all.insert(all.end(), list.begin(), list.end());

  all = sorted_by_column_then_row(std::move(all), dofs.n_free);
  std::vector<solver::Triplet> merged;
  merged.reserve(all.size());
  for (const solver::Triplet& t : all) {
    if (!merged.empty() && merged.back().row == t.row && merged.back().col == t.col) {
      merged.back().value += t.value;
    } else {
      merged.push_back(t);
    }
  }
  auto kg = solver::CscMatrix::from_triplets(dofs.n_free, dofs.n_free, merged);
  if (!kg) return std::unexpected(AssemblyError{AssemblyError::SparseBuild{kg.error().text}});
  return std::move(*kg);
}

}  // namespace ksn::assembly
