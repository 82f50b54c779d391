// The frame alone held at the vertical targets on its cables' lower anchors: the force each
// anchor then needs is what the profile asks of its cable in any form that meets it, since
// the frame is linear and only the cables act there.
#include "hold_down.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ksn/analysis/multi_case_solve.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/solver/sparse_ldlt.hpp"

namespace ksn::analysis {

std::optional<HoldDownAsked> hold_down_asked(const model::Model& work, const model::ModelIndex& index,
                                             const cable_detail::CableFrame& frame,
                                             std::span<const ResolvedUnknown> unknowns,
                                             std::span<const FormFindingTarget> targets) {
  std::size_t cable_unknowns = 0;
  for (const ResolvedUnknown& u : unknowns) cable_unknowns += u.is_bar ? 0 : 1;
  // A cable that is not an unknown acts on the frame with a force this solve does not know.
  if (cable_unknowns != work.cables.size() || work.load_cases.size() != 1) return std::nullopt;

  const std::size_t n_free = frame.dofs.n_free;
  // Per free equation, the displacement it is held at (NaN: not held).
  std::vector<double> held(n_free, std::numeric_limits<double>::quiet_NaN());
  struct Anchor {
    std::int64_t cable;
    std::int64_t node;
    std::size_t eq;
  };
  std::vector<Anchor> anchors;
  for (const ResolvedUnknown& u : unknowns) {
    if (u.is_bar) continue;
    const model::CableElement& cable = work.cables[u.index];
    const std::size_t a = index.nodes.at(cable.n1), b = index.nodes.at(cable.n2);
    if (frame.positions[a].z == frame.positions[b].z) continue;
    const std::int64_t lower_id = frame.positions[a].z < frame.positions[b].z ? cable.n1 : cable.n2;
    const std::size_t lower = index.nodes.at(lower_id);
    const auto target = std::find_if(targets.begin(), targets.end(), [&](const FormFindingTarget& t) {
      return t.node == lower_id && t.comp == 2;
    });
    const std::optional<std::size_t> eq = frame.dofs.eq[6 * lower + 2];
    if (target == targets.end() || !eq) continue;
    held[*eq] = target->value - frame.positions[lower].z;
    anchors.push_back({cable.id, lower_id, *eq});
  }
  if (anchors.empty()) return std::nullopt;

  auto loads = assembly::assemble_load_vector(work.load_cases[0].loads, index, frame.elements, frame.dofs, frame.frames);
  if (!loads) return std::nullopt;
  std::vector<double> f(n_free, 0.0);
  std::copy_n(loads->free.begin(), std::min(n_free, loads->free.size()), f.begin());
  apply_imposed_displacements(frame.springs, frame.dofs.eq, loads->imposed, f);

  // The equations left free, renumbered, with the held displacements moved to the right.
  std::vector<std::size_t> reduced(n_free, 0);
  std::size_t n_reduced = 0;
  for (std::size_t i = 0; i < n_free; ++i) reduced[i] = std::isnan(held[i]) ? n_reduced++ : n_reduced;
  std::vector<double> rhs;
  rhs.reserve(n_reduced);
  for (std::size_t i = 0; i < n_free; ++i) {
    if (std::isnan(held[i])) rhs.push_back(f[i]);
  }
  std::vector<solver::Triplet> triplets;
  const auto cols = frame.k.col_ptrs();
  const auto rows = frame.k.row_indices();
  const auto values = frame.k.values();
  for (std::size_t c = 0; c < n_free; ++c) {
    for (std::size_t k = cols[c]; k < cols[c + 1]; ++k) {
      const std::size_t r = rows[k];
      if (!std::isnan(held[r])) continue;
      if (std::isnan(held[c])) {
        triplets.push_back({reduced[r], reduced[c], values[k]});
      } else {
        rhs[reduced[r]] -= values[k] * held[c];
      }
    }
  }
  auto k = solver::CscMatrix::from_triplets(n_reduced, n_reduced, triplets);
  if (!k) return std::nullopt;
  auto factor = solver::LdltFactor::analyze_factorize(*k);
  if (!factor) return std::nullopt;
  factor->solve(rhs.data(), n_reduced, 1);
  std::vector<double> u(n_free);
  for (std::size_t i = 0; i < n_free; ++i) u[i] = std::isnan(held[i]) ? rhs[reduced[i]] : held[i];
  if (!std::all_of(u.begin(), u.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
  std::vector<double> ku(n_free, 0.0);
  frame.k.multiply(u, ku);

  // A hold-down within the rounding of the loads is no verdict.
  double load = 0.0;
  for (double v : f) load = std::max(load, std::fabs(v));
  std::optional<HoldDownAsked> worst;
  for (const Anchor& a : anchors) {
    const double vertical = ku[a.eq] - f[a.eq];
    if (vertical < -1e-9 * load && (!worst || vertical < worst->vertical)) worst = HoldDownAsked{a.cable, a.node, vertical};
  }
  return worst;
}

}  // namespace ksn::analysis
