// Reduced shear areas from the shear-flow energy of a thin-walled section.
#include "ksn/thinwall/shear.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

namespace ksn::thinwall {

namespace {

ThinWallError not_finite(const char* what) { return ThinWallError{ThinWallError::NonFiniteInput{what}}; }
ThinWallError singular() { return ThinWallError{ThinWallError::SingularTorsion{}}; }

// The flow along one branch as a fraction s of its length from its start:
// q(s) = q0 + t·L·(w·s + Δ·s²/2), the first moment of the wall gathered from the start.
struct BranchFlow {
  std::size_t branch = 0;
  double q0 = 0.0;
  double w = 0.0;      // c_start - c̄
  double delta = 0.0;  // c_end - c_start
};

// (L/t)·∫₀¹ q² ds by Boole's rule, exact for the quartic q².
double flow_energy(const ThinWallGraph& graph, const BranchFlow& f) {
  const ThinWallBranch& br = graph.branches[f.branch];
  const double length = branch_length(graph, br);
  const double tl = br.t * length;
  double q[5];
  for (int i = 0; i < 5; ++i) {
    const double s = i / 4.0;
    q[i] = f.q0 + tl * (f.w * s + f.delta * s * s / 2.0);
  }
  const double integral =
      2.0 / 45.0 * 0.25 * (7.0 * q[0] * q[0] + 32.0 * q[1] * q[1] + 12.0 * q[2] * q[2] + 32.0 * q[3] * q[3] + 7.0 * q[4] * q[4]);
  return length / br.t * integral;
}

// Whether every node is reachable from node 0 through the branches.
bool connected(const ThinWallGraph& graph, const std::vector<std::vector<std::size_t>>& adjacent_nodes) {
  std::vector<bool> seen(graph.nodes.size(), false);
  std::vector<std::size_t> stack{0};
  seen[0] = true;
  while (!stack.empty()) {
    const std::size_t v = stack.back();
    stack.pop_back();
    for (std::size_t u : adjacent_nodes[v]) {
      if (!seen[u]) {
        seen[u] = true;
        stack.push_back(u);
      }
    }
  }
  for (const bool s : seen) {
    if (!s) return false;
  }
  return true;
}

// Dense Gaussian elimination with partial pivoting (the first largest entry on ties).
std::expected<std::vector<double>, ThinWallError> solve_pivoting(std::vector<double> m, std::vector<double> r) {
  const std::size_t n = r.size();
  const auto usable = [](double p) { return std::isfinite(p) && std::abs(p) >= 1e-300; };
  for (std::size_t p = 0; p < n; ++p) {
    std::size_t best = p;
    for (std::size_t i = p + 1; i < n; ++i) {
      if (std::abs(m[i * n + p]) > std::abs(m[best * n + p])) best = i;
    }
    if (!usable(m[best * n + p])) return std::unexpected(singular());
    if (best != p) {
      for (std::size_t c = 0; c < n; ++c) std::swap(m[p * n + c], m[best * n + c]);
      std::swap(r[p], r[best]);
    }
    for (std::size_t i = p + 1; i < n; ++i) {
      const double factor = m[i * n + p] / m[p * n + p];
      if (factor == 0.0) continue;
      for (std::size_t c = p; c < n; ++c) m[i * n + c] -= factor * m[p * n + c];
      r[i] -= factor * r[p];
    }
  }
  std::vector<double> x(n, 0.0);
  for (std::size_t i = n; i-- > 0;) {
    if (!usable(m[i * n + i])) return std::unexpected(singular());
    double sum = r[i];
    for (std::size_t c = i + 1; c < n; ++c) sum -= m[i * n + c] * x[c];
    x[i] = sum / m[i * n + i];
  }
  return x;
}

// Flows of a section with cells: one start flow per branch (taken from a to b) from the
// balance at every node but the last and the zero twist of every cell.
std::expected<std::vector<BranchFlow>, ThinWallError> closed_flows(const ThinWallGraph& graph,
                                                                   const std::vector<double>& coord, double mean) {
  const std::size_t nb = graph.branches.size();
  const std::size_t nn = graph.nodes.size();
  if (nn + graph.cells.size() != nb + 1) return std::unexpected(singular());

  // Q_k, the first moment of branch k, and the mean over the branch of its gathered part.
  std::vector<double> moment(nb);
  std::vector<double> gathered_mean(nb);
  for (std::size_t k = 0; k < nb; ++k) {
    const ThinWallBranch& br = graph.branches[k];
    const double tl = br.t * branch_length(graph, br);
    const double w = coord[br.a] - mean;
    const double delta = coord[br.b] - coord[br.a];
    moment[k] = tl * ((coord[br.a] - mean) + (coord[br.b] - mean)) / 2.0;
    gathered_mean[k] = tl * (w / 2.0 + delta / 6.0);
  }

  std::vector<double> m(nb * nb, 0.0);
  std::vector<double> r(nb, 0.0);
  std::size_t row = 0;
  for (std::size_t node = 0; node + 1 < nn; ++node) {
    for (std::size_t k = 0; k < nb; ++k) {
      if (graph.branches[k].a == node) m[row * nb + k] += 1.0;
      if (graph.branches[k].b == node) {
        m[row * nb + k] -= 1.0;
        r[row] += moment[k];
      }
    }
    ++row;
  }
  for (const ThinWallCell& cell : graph.cells) {
    for (const ThinWallEdge& edge : cell.edges) {
      const ThinWallBranch& br = graph.branches[edge.branch];
      const double weight = edge.sign * (branch_length(graph, br) / br.t);
      m[row * nb + edge.branch] += weight;
      r[row] -= weight * gathered_mean[edge.branch];
    }
    ++row;
  }
  auto q = solve_pivoting(std::move(m), std::move(r));
  if (!q) return std::unexpected(q.error());
  std::vector<BranchFlow> flows(nb);
  for (std::size_t k = 0; k < nb; ++k) {
    const ThinWallBranch& br = graph.branches[k];
    flows[k] = BranchFlow{k, (*q)[k], coord[br.a] - mean, coord[br.b] - coord[br.a]};
  }
  return flows;
}

// Flows of an open section: each tree branch carries the first moment of the subtree
// beyond it, from the child towards the parent; branches outside the tree carry none.
std::expected<std::vector<BranchFlow>, ThinWallError> tree_flows(const ThinWallGraph& graph,
                                                                 const std::vector<double>& coord, double mean) {
  const std::size_t nn = graph.nodes.size();
  struct Link {
    std::size_t branch;
    std::size_t node;
  };
  std::vector<std::vector<Link>> adjacency(nn);
  for (std::size_t k = 0; k < graph.branches.size(); ++k) {
    adjacency[graph.branches[k].a].push_back({k, graph.branches[k].b});
    adjacency[graph.branches[k].b].push_back({k, graph.branches[k].a});
  }
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<bool> marked(nn, false);
  std::vector<std::size_t> parent(nn, none);
  std::vector<std::size_t> parent_branch(nn, none);
  std::vector<std::size_t> order;
  std::vector<std::size_t> stack{0};
  marked[0] = true;
  while (!stack.empty()) {
    const std::size_t v = stack.back();
    stack.pop_back();
    order.push_back(v);
    for (const Link& link : adjacency[v]) {
      if (marked[link.node]) continue;
      marked[link.node] = true;
      parent[link.node] = v;
      parent_branch[link.node] = link.branch;
      stack.push_back(link.node);
    }
  }
  for (std::size_t i = 0; i < nn; ++i) {
    if (!marked[i]) return std::unexpected(not_finite("shear first-moment (disconnected graph)"));
  }
  std::vector<double> subtree(nn, 0.0);
  for (std::size_t i = order.size(); i-- > 0;) {
    const std::size_t v = order[i];
    if (parent[v] == none) continue;
    const ThinWallBranch& br = graph.branches[parent_branch[v]];
    const std::size_t p = parent[v];
    subtree[p] += subtree[v] + br.t * branch_length(graph, br) * ((coord[p] - mean) + (coord[v] - mean)) / 2.0;
  }
  std::vector<BranchFlow> flows;
  for (std::size_t v : order) {
    if (parent[v] == none) continue;
    flows.push_back(BranchFlow{parent_branch[v], subtree[v], coord[v] - mean, coord[parent[v]] - coord[v]});
  }
  return flows;
}

}  // namespace

std::expected<std::optional<double>, ThinWallError> reduced_shear_area(const ThinWallGraph& graph,
                                                                       const SectionMoments& moments,
                                                                       ShearDirection direction) {
  const bool along_z = direction == ShearDirection::Z;
  const double x = along_z ? moments.iy : moments.iz;
  if (!std::isfinite(x)) return std::unexpected(not_finite("shear inertia"));
  if (x <= 1e-12 * (moments.iy + moments.iz)) return std::optional<double>{};

  std::vector<double> coord(graph.nodes.size());
  for (std::size_t i = 0; i < coord.size(); ++i) coord[i] = along_z ? graph.nodes[i].z : graph.nodes[i].y;
  const double mean = along_z ? moments.centroid.z : moments.centroid.y;

  std::expected<std::vector<BranchFlow>, ThinWallError> flows;
  if (graph.cells.empty()) {
    flows = tree_flows(graph, coord, mean);
  } else {
    std::vector<std::vector<std::size_t>> adjacent(graph.nodes.size());
    for (const ThinWallBranch& br : graph.branches) {
      adjacent[br.a].push_back(br.b);
      adjacent[br.b].push_back(br.a);
    }
    if (!connected(graph, adjacent)) return std::unexpected(not_finite("shear first-moment (disconnected graph)"));
    flows = closed_flows(graph, coord, mean);
  }
  if (!flows) return std::unexpected(flows.error());

  double energy = 0.0;
  for (const BranchFlow& f : *flows) energy += flow_energy(graph, f);
  if (!std::isfinite(energy) || !(energy > 0.0)) return std::unexpected(not_finite("shear energy"));
  return std::optional<double>{x * x / energy};
}

}  // namespace ksn::thinwall
