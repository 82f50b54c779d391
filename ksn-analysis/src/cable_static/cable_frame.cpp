// Shared pieces of the cable-carrying equilibrium solves.
#include "cable_frame.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "ksn/analysis/cable_tangent.hpp"
#include "ksn/analysis/dense_ops.hpp"
#include "ksn/analysis/multi_case_solve.hpp"
#include "ksn/assembly/stiffness.hpp"

namespace ksn::analysis::cable_detail {

std::expected<CableFrame, AnalysisError> prepare_cable_frame(const model::Model& model,
                                                             const model::ModelIndex& index,
                                                             assembly::DofMap dofs,
                                                             assembly::SupportFrames frames) {
  auto elements = assembly::element_stiffnesses(model, index, frames);
  if (!elements) return std::unexpected(AnalysisError(std::move(elements.error())));
  auto springs = assembly::support_spring_triplets(model, index);
  if (!springs) return std::unexpected(AnalysisError(std::move(springs.error())));
  // Needs dofs intact, so the moves into the result have to wait until the assembly is done.
  auto k = assembly::assemble_stiffness(*elements, dofs, *springs);
  if (!k) return std::unexpected(AnalysisError(std::move(k.error())));
  // Positional initialisation: the order must follow the field order of CableFrame.
  return CableFrame{std::move(dofs),  std::move(frames), std::move(*elements),
                    std::move(*springs), std::move(*k), model_node_positions(model.nodes)};
}

// Solution i belongs to record i; fill_cable_slots and cable_force_vector index both spans
// together and rely on that. No records give an empty result, not a failure.
std::expected<std::vector<elements::CableElementForces>, CableFailure> solve_cables(
    std::span<const CableRecord> records, std::span<const model::Vec3> positions,
    std::span<const double> u_full, const elements::CatenaryOptions& options) {
  std::vector<elements::CableElementForces> out;
  out.reserve(records.size());
  for (const CableRecord& c : records) {
    auto solved = elements::solve_cable_element_3d(displaced_node(positions, u_full, c.node1),
                                                   displaced_node(positions, u_full, c.node2), c.l0,
                                                   c.ea, c.w, options);
    if (!solved) return std::unexpected(CableFailure{c.id, std::move(solved.error())});
    out.push_back(*solved);
  }
  return out;
}

std::optional<std::pair<std::size_t, std::size_t>> first_dof_without_stiffness(
    const CableFrame& frame, std::span<const CableRecord> records) {
  const std::size_t n_full = 6 * frame.dofs.n_nodes;
  // One flag per full-layout DOF, six per node, so blocked DOFs are marked too and are only
  // filtered out in the final scan.
  std::vector<unsigned char> source(n_full, 0);
  const auto mark = [&](std::size_t i) {
    if (i < n_full) source[i] = 1;
  };
  // A bar marks all six components of both ends without looking at its stiffness values; for a
  // node at position 2 these are indices 12 to 17.
  for (const assembly::BarElement& el : frame.elements) {
    for (std::size_t k = 0; k < 6; ++k) {
      mark(6 * el.node_or + k);
      mark(6 * el.node_ex + k);
    }
  }
  for (const solver::Triplet& t : frame.springs) {
    // A spring entry stored with value zero adds no stiffness and must not hide an unsupported
    // DOF.
    if (t.value != 0.0) {
      mark(t.row);
      mark(t.col);
    }
  }
  for (const CableRecord& c : records) {
    // A cable stiffens translations only, so a free rotation at a node held by nothing but cables
    // is reported.
    for (std::size_t k = 0; k < 3; ++k) {
      mark(6 * c.node1 + k);
      mark(6 * c.node2 + k);
    }
  }
  for (std::size_t i = 0; i < n_full && i < frame.dofs.eq.size(); ++i) {
    // Index 16 is returned as node position 2, component 4.
    if (frame.dofs.eq[i] && !source[i]) return std::pair{i / 6, i % 6};
  }
  return std::nullopt;
}

// The zeros reserve places in the sparsity pattern, so later iterations can rewrite values without
// changing the structure.
std::size_t append_cable_slots(std::vector<solver::Triplet>& triplets, const assembly::DofMap& dofs,
                               std::span<const CableRecord> records) {
  const std::size_t start = triplets.size();
  for (const CableRecord& c : records) {
    for_each_free_cable_pair(dofs, c.node1, c.node2, [&](std::size_t ea, std::size_t eb, std::size_t, std::size_t) {
      triplets.push_back({ea, eb, 0.0});
    });
  }
  return start;
}

void fill_cable_slots(std::span<double> slots, const CableFrame& frame,
                      std::span<const CableRecord> records,
                      std::span<const elements::CableElementForces> solutions) {
  std::size_t s = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const CableRecord& c = records[i];
    const elements::Mat12 m = cable_tangent_matrix(solutions[i], frame.frames, c.node1, c.node2);
    // The traversal must match the one in append_cable_slots, with the same records and numbering,
    // because a value finds its slot by order alone. Here the callback uses the local indices a
    // and b into the cable's tangent, there the equation numbers.
    for_each_free_cable_pair(frame.dofs, c.node1, c.node2,
                             [&](std::size_t, std::size_t, std::size_t a, std::size_t b) { slots[s++] = m(a, b); });
  }
  // The count differs when the records or the numbering are not those the slots were appended for.
  if (s != slots.size()) throw std::logic_error("cable slot count mismatch");
}

std::vector<double> cable_force_vector(std::span<const CableRecord> records,
                                       std::span<const elements::CableElementForces> solutions,
                                       const assembly::SupportFrames& frames, std::size_t n_full) {
  std::vector<double> c(n_full, 0.0);
  const auto negated = [](const model::Vec3& f) { return model::Vec3{-f.x, -f.y, -f.z}; };
  for (std::size_t i = 0; i < records.size(); ++i) {
    add_node_force_in_frame(c, frames, records[i].node1, negated(solutions[i].f1));
    add_node_force_in_frame(c, frames, records[i].node2, negated(solutions[i].f2));
  }
  return c;
}

void cable_residual(const CableFrame& frame, std::span<const double> f, std::span<const double> d,
                    double tol_rel, CablePoint& point) {
  const std::size_t n = point.u.size();
  std::vector<double> ku(n);
  sparse_matvec(frame.k, point.u, ku);
  point.r.assign(n, 0.0);
  for (std::size_t e = 0; e < n; ++e) point.r[e] = f[e] - ku[e];
  // d uses the full layout while r has one entry per free equation, so eq translates. A component
  // at a blocked DOF has no equation and influences only the scale below.
  for (std::size_t i = 0; i < d.size() && i < frame.dofs.eq.size(); ++i) {
    if (d[i] != 0.0 && frame.dofs.eq[i]) point.r[*frame.dofs.eq[i]] -= d[i];
  }
  point.norm = max_abs(point.r);
  // The smallest normal number keeps the scale above zero: with f, K u and d all zero, the norm 0
  // does not exceed the tolerance and the point counts as converged. With maxima of 1000, 400 and
  // 600 and a tol_rel of 1e-9, the tolerance is 1e-6.
  point.scale = std::max({max_abs(f), max_abs(ku), max_abs(d), std::numeric_limits<double>::min()});
  point.tol = tol_rel * point.scale;
}

double coordinate_force_scale(const solver::CscMatrix& tangent, const CableFrame& frame,
                              std::span<const double> u) {
  std::vector<double> m(u.size(), 0.0);
  for (std::size_t p = 0; p < frame.dofs.n_nodes; ++p) {
    const model::Vec3& x = frame.positions[p];
    const double extent = std::max({std::fabs(x.x), std::fabs(x.y), std::fabs(x.z)});
    // For a node at (3, −40, 2) the extent is 40, so a translation of 0.5 gets m = 40.5, while a
    // rotation of 0.01 gets just 0.01.
    for (std::size_t k = 0; k < 6; ++k) {
      const auto e = frame.dofs.eq[6 * p + k];
      if (e && *e < m.size()) m[*e] = (k < 3 ? extent : 0.0) + std::fabs(u[*e]);
    }
  }
  std::vector<double> row(tangent.nrows(), 0.0);
  const auto cols = tangent.col_ptrs();
  const auto rows = tangent.row_indices();
  const auto values = tangent.values();
  for (std::size_t j = 0; j < tangent.ncols() && j < m.size(); ++j) {
    // The matrix is stored by columns, so each column scatters its share into the row sums.
    // Absolute values keep the terms from cancelling.
    for (std::size_t k = cols[j]; k < cols[j + 1]; ++k) row[rows[k]] += std::fabs(values[k]) * m[j];
  }
  return max_abs(row);
}

bool at_rounding_floor(const CablePoint& point, const solver::CscMatrix& tangent, const CableFrame& frame) {
  // Far from the origin the coordinate term can dominate: stiff cables at large coordinates leave
  // rounding noise that the residual's own scale would not show.
  const double scale = std::max(point.scale, coordinate_force_scale(tangent, frame, point.u));
  // The factor is 64 · 2.2e-16, about 1.4e-14, so a scale of 1e6 accepts a residual of up to
  // roughly 1.4e-8.
  return point.norm <= kRoundingFloorMultiple * std::numeric_limits<double>::epsilon() * scale;
}

}  // namespace ksn::analysis::cable_detail
