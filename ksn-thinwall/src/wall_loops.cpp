// Distinct walls and the loops of the wall graph against the declared cells, in the cycle
// space of the graph over GF(2) (a loop is the set of branches it runs along).
#include "wall_loops.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ksn::thinwall {

namespace {

// Whether branch q lies along branch p over more than a rounding length.
bool walls_overlap(const ThinWallGraph& graph, const ThinWallBranch& p, const ThinWallBranch& q) {
  const Point& a = graph.nodes[p.a];
  const Point& b = graph.nodes[p.b];
  const double dy = b.y - a.y;
  const double dz = b.z - a.z;
  const double length = branch_length(graph, p);
  const double tol = 1e-9 * std::max(length, branch_length(graph, q));
  const auto offset = [&](const Point& r) { return ((r.y - a.y) * dz - (r.z - a.z) * dy) / length; };
  const auto along = [&](const Point& r) { return ((r.y - a.y) * dy + (r.z - a.z) * dz) / length; };
  const Point& c = graph.nodes[q.a];
  const Point& d = graph.nodes[q.b];
  // Walls whose boxes lie apart cannot share a stretch.
  if (std::max(c.y, d.y) < std::min(a.y, b.y) - tol || std::min(c.y, d.y) > std::max(a.y, b.y) + tol ||
      std::max(c.z, d.z) < std::min(a.z, b.z) - tol || std::min(c.z, d.z) > std::max(a.z, b.z) + tol) {
    return false;
  }
  if (std::abs(offset(c)) > tol || std::abs(offset(d)) > tol) return false;
  const double lo = std::max(0.0, std::min(along(c), along(d)));
  const double hi = std::min(length, std::max(along(c), along(d)));
  return hi - lo > tol;
}

// A set of branches, one bit per branch.
class BranchSet {
 public:
  explicit BranchSet(std::size_t n) : words_((n + 63) / 64, 0) {}
  void flip(std::size_t k) { words_[k / 64] ^= std::uint64_t{1} << (k % 64); }
  bool has(std::size_t k) const { return (words_[k / 64] >> (k % 64)) & 1u; }
  void add(const BranchSet& other) {
    for (std::size_t i = 0; i < words_.size(); ++i) words_[i] ^= other.words_[i];
  }
  std::optional<std::size_t> first() const {
    for (std::size_t i = 0; i < words_.size(); ++i) {
      if (words_[i] != 0) return 64 * i + static_cast<std::size_t>(std::countr_zero(words_[i]));
    }
    return std::nullopt;
  }

 private:
  std::vector<std::uint64_t> words_;
};

// Independent loops in echelon form: every row's pivot is clear in the rows after it.
class LoopBasis {
 public:
  // What is left of `loop` once the loops of the basis are taken out: empty when they span it.
  BranchSet remainder(BranchSet loop) const {
    for (std::size_t k = 0; k < rows_.size(); ++k) {
      if (loop.has(pivots_[k])) loop.add(rows_[k]);
    }
    return loop;
  }
  // Adds `loop` unless the basis spans it already.
  bool add(const BranchSet& loop) {
    BranchSet rest = remainder(loop);
    const std::optional<std::size_t> pivot = rest.first();
    if (!pivot) return false;
    rows_.push_back(std::move(rest));
    pivots_.push_back(*pivot);
    return true;
  }
  std::size_t size() const { return rows_.size(); }

 private:
  std::vector<BranchSet> rows_;
  std::vector<std::size_t> pivots_;
};

// A spanning forest of the walls: per node its parent branch (none for a root) and depth.
struct Forest {
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::size_t> parent_branch;
  std::vector<std::size_t> depth;
  std::vector<bool> in_tree;  // per branch
  std::size_t components = 0;
};

Forest spanning_forest(const ThinWallGraph& graph) {
  const std::size_t nn = graph.nodes.size();
  std::vector<std::vector<std::size_t>> incident(nn);
  for (std::size_t k = 0; k < graph.branches.size(); ++k) {
    incident[graph.branches[k].a].push_back(k);
    incident[graph.branches[k].b].push_back(k);
  }
  Forest f{std::vector<std::size_t>(nn, Forest::none), std::vector<std::size_t>(nn, 0),
           std::vector<bool>(graph.branches.size(), false), 0};
  std::vector<bool> seen(nn, false);
  for (std::size_t root = 0; root < nn; ++root) {
    if (seen[root]) continue;
    ++f.components;
    seen[root] = true;
    std::vector<std::size_t> queue{root};
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::size_t v = queue[head];
      for (const std::size_t k : incident[v]) {
        const ThinWallBranch& br = graph.branches[k];
        const std::size_t u = br.a == v ? br.b : br.a;
        if (seen[u]) continue;
        seen[u] = true;
        f.parent_branch[u] = k;
        f.depth[u] = f.depth[v] + 1;
        f.in_tree[k] = true;
        queue.push_back(u);
      }
    }
  }
  return f;
}

// The loop that branch k closes with the tree path between its ends.
BranchSet fundamental_loop(const ThinWallGraph& graph, const Forest& f, std::size_t k) {
  BranchSet loop(graph.branches.size());
  loop.flip(k);
  std::size_t u = graph.branches[k].a;
  std::size_t v = graph.branches[k].b;
  const auto up = [&](std::size_t node) {
    const std::size_t pb = f.parent_branch[node];
    loop.flip(pb);
    const ThinWallBranch& br = graph.branches[pb];
    return br.a == node ? br.b : br.a;
  };
  while (f.depth[u] > f.depth[v]) u = up(u);
  while (f.depth[v] > f.depth[u]) v = up(v);
  while (u != v) {
    u = up(u);
    v = up(v);
  }
  return loop;
}

}  // namespace

std::expected<void, ThinWallError> check_walls_distinct(const ThinWallGraph& graph) {
  for (std::size_t i = 0; i < graph.branches.size(); ++i) {
    for (std::size_t j = i + 1; j < graph.branches.size(); ++j) {
      if (walls_overlap(graph, graph.branches[i], graph.branches[j])) {
        return std::unexpected(ThinWallError{ThinWallError::OverlappingBranches{i, j}});
      }
    }
  }
  return {};
}

std::expected<void, ThinWallError> check_cells_declare_loops(const ThinWallGraph& graph) {
  const std::size_t nb = graph.branches.size();
  LoopBasis declared;
  for (std::size_t c = 0; c < graph.cells.size(); ++c) {
    BranchSet loop(nb);
    for (const ThinWallEdge& edge : graph.cells[c].edges) loop.flip(edge.branch);
    if (!declared.add(loop)) return std::unexpected(ThinWallError{ThinWallError::DependentCell{c}});
  }
  const Forest forest = spanning_forest(graph);
  // The walls close branches - nodes + components independent loops.
  const std::size_t loops = nb + forest.components - graph.nodes.size();
  if (declared.size() == loops) return {};
  for (std::size_t k = 0; k < nb; ++k) {
    if (forest.in_tree[k]) continue;
    const BranchSet loop = fundamental_loop(graph, forest, k);
    if (!declared.remainder(loop).first()) continue;
    std::vector<std::size_t> branches;
    for (std::size_t b = 0; b < nb; ++b) {
      if (loop.has(b)) branches.push_back(b);
    }
    return std::unexpected(ThinWallError{ThinWallError::UndeclaredLoop{std::move(branches)}});
  }
  return {};
}

}  // namespace ksn::thinwall
