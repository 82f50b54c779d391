// The model check of stores and exports: node positions and bar end nodes, by id.
#include "ksn/analysis/results_geometry.hpp"

#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

constexpr const char* kOther = "these results were computed on another model: ";

std::string point(const model::Vec3& p) { return text::format("({}, {}, {})", p.x, p.y, p.z); }

/// Whether two positions are the same, a NaN coordinate (a node held on every DOF that no
/// element reaches may stand nowhere) matching a NaN.
bool same_position(const model::Vec3& a, const model::Vec3& b) {
  // Equality is exact, with no tolerance, so a coordinate that differs in its last bit counts as
  // moved, while 0.0 and -0.0 still match.
  const auto same = [](double u, double v) { return u == v || (std::isnan(u) && std::isnan(v)); };
  return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
}

std::string counted(std::size_t n, const char* what) {
  return text::format("{} {}{}", n, what, n == 1 ? "" : "s");
}

}  // namespace

// Returns a message about the first difference found, or nothing when the models agree or the
// results carry no geometry to check. Counts are compared first, then nodes, then bars.
std::optional<std::string> other_model_than_solved(const Results& results,
                                                   std::span<const model::Node> nodes,
                                                   std::span<const model::Bar> bars) {
  if (!results.geometry) return std::nullopt;
  const SolvedGeometry& solved = *results.geometry;
  // Equal counts let the lookups below run one way only: with distinct ids, n ids all found among
  // n solved ones leave no solved id over.
  if (solved.nodes.size() != nodes.size() || solved.bars.size() != bars.size()) {
    return text::format(
        "these results were computed on a model of {} and {}, not on this one of {} and {}",
        counted(solved.nodes.size(), "node"), counted(solved.bars.size(), "bar"),
        counted(nodes.size(), "node"), counted(bars.size(), "bar"));
  }
  // Looking up by id makes the order of the two lists irrelevant. The map points into the solved
  // geometry, which the results own for the whole call.
  std::unordered_map<std::int64_t, const model::Node*> node_of;
  node_of.reserve(solved.nodes.size());
  // If an id repeats, the first entry stays and later ones are ignored.
  for (const model::Node& n : solved.nodes) node_of.try_emplace(n.id, &n);
  for (const model::Node& n : nodes) {
    const auto it = node_of.find(n.id);
    if (it == node_of.end()) {
      return text::format("{}node {} of this model is not in it", kOther, n.id);
    }
    if (!same_position(it->second->pos, n.pos)) {
      return text::format("{}node {} is at {} in it and at {} in this one", kOther, n.id,
                          point(it->second->pos), point(n.pos));
    }
  }
  std::unordered_map<std::int64_t, const SolvedGeometry::BarEnds*> bar_of;
  bar_of.reserve(solved.bars.size());
  for (const SolvedGeometry::BarEnds& b : solved.bars) bar_of.try_emplace(b.id, &b);
  for (const model::Bar& b : bars) {
    const auto it = bar_of.find(b.id);
    if (it == bar_of.end()) return text::format("{}bar {} of this model is not in it", kOther, b.id);
    // The order of the ends matters: a bar solved from 1 to 2 and now running from 2 to 1 is
    // reported.
    if (it->second->n1 != b.n1 || it->second->n2 != b.n2) {
      return text::format("{}bar {} joins nodes {} and {} in it and nodes {} and {} in this one",
                          kOther, b.id, it->second->n1, it->second->n2, b.n1, b.n2);
    }
  }
  return std::nullopt;
}

}  // namespace ksn::analysis
