// St-Venant torsion constant and cell circulations.
#include "ksn/thinwall/torsion.hpp"

#include <cmath>
#include <cstddef>

namespace ksn::thinwall {

namespace {

ThinWallError torsion_not_finite() { return ThinWallError{ThinWallError::NonFiniteInput{"torsion J"}}; }

bool usable_pivot(double p) { return std::isfinite(p) && std::abs(p) >= 1e-300; }

// The symmetric circulation matrix: each cell's Σ L/t on the diagonal and, off it, the L/t of
// the walls two cells share, negative where they run the wall in opposite directions (two
// neighbouring counter-clockwise cells) and positive where in the same one (a cell declared
// around others), so that any independent set of loops gives the same wall flows.
std::vector<double> circulation_matrix(const ThinWallGraph& graph) {
  const std::size_t n = graph.cells.size();
  std::vector<double> m(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    m[i * n + i] = cell_ds_over_t(graph, i);
    for (std::size_t j = i + 1; j < n; ++j) {
      double shared = 0.0;
      for (const ThinWallEdge& ei : graph.cells[i].edges) {
        for (const ThinWallEdge& ej : graph.cells[j].edges) {
          if (ei.branch != ej.branch) continue;
          const ThinWallBranch& br = graph.branches[ei.branch];
          const double ds_over_t = branch_length(graph, br) / br.t;
          shared += reversed(ei) == reversed(ej) ? ds_over_t : -ds_over_t;
        }
      }
      m[i * n + j] = shared;
      m[j * n + i] = shared;
    }
  }
  return m;
}

// Gaussian elimination in natural row order: the matrix is symmetric positive definite for
// independent loops, so no pivoting is needed.
std::expected<std::vector<double>, ThinWallError> solve_without_pivoting(std::vector<double> m,
                                                                         std::vector<double> r) {
  const std::size_t n = r.size();
  for (std::size_t p = 0; p < n; ++p) {
    const double pivot = m[p * n + p];
    if (!usable_pivot(pivot)) return std::unexpected(ThinWallError{ThinWallError::SingularTorsion{}});
    for (std::size_t j = p + 1; j < n; ++j) {
      const double factor = m[j * n + p] / pivot;
      if (factor == 0.0) continue;
      for (std::size_t c = p; c < n; ++c) m[j * n + c] -= factor * m[p * n + c];
      r[j] -= factor * r[p];
    }
  }
  std::vector<double> q(n, 0.0);
  for (std::size_t i = n; i-- > 0;) {
    const double pivot = m[i * n + i];
    if (!usable_pivot(pivot)) return std::unexpected(ThinWallError{ThinWallError::SingularTorsion{}});
    double sum = r[i];
    for (std::size_t c = i + 1; c < n; ++c) sum -= m[i * n + c] * q[c];
    q[i] = sum / pivot;
  }
  return q;
}

}  // namespace

std::expected<Torsion, ThinWallError> torsion_constant(const ThinWallGraph& graph, std::span<const double> cell_areas) {
  Torsion out;
  if (graph.cells.empty()) {
    for (const ThinWallBranch& br : graph.branches) {
      out.j += branch_length(graph, br) * br.t * br.t * br.t / 3.0;
    }
  } else if (graph.cells.size() == 1) {
    const double ds = cell_ds_over_t(graph, 0);
    if (!std::isfinite(ds) || !(ds > 0.0)) return std::unexpected(torsion_not_finite());
    const double a0 = cell_areas[0];
    out.j = 4.0 * a0 * a0 / ds;
    out.circulation = {2.0 * a0 / ds};
  } else {
    std::vector<double> rhs(cell_areas.size());
    for (std::size_t i = 0; i < rhs.size(); ++i) rhs[i] = 2.0 * cell_areas[i];
    auto q = solve_without_pivoting(circulation_matrix(graph), rhs);
    if (!q) return std::unexpected(q.error());
    for (std::size_t i = 0; i < q->size(); ++i) out.j += 2.0 * cell_areas[i] * (*q)[i];
    out.circulation = std::move(*q);
  }
  if (!std::isfinite(out.j)) return std::unexpected(torsion_not_finite());
  return out;
}

}  // namespace ksn::thinwall
