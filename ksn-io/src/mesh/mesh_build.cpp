// The mesh and fields of a solved bar model: nodes as points, bars as line cells,
// displacements per state and origin end forces of the first state.
#include <unordered_map>

#include "ksn/analysis/results_geometry.hpp"
#include "ksn/io/mesh_export.hpp"
#include "ksn/text/format.hpp"

namespace ksn::io {

std::expected<BarMesh, IoError> bar_mesh(std::span<const model::Node> nodes,
                                         std::span<const model::Bar> bars,
                                         const analysis::Results& results) {
  if (auto other = analysis::other_model_than_solved(results, nodes, bars)) {
    return std::unexpected(IoError::model(std::move(*other)));
  }
  BarMesh mesh;
  std::unordered_map<std::int64_t, std::size_t> point_of;
  mesh.points.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    mesh.points.push_back({nodes[i].pos.x, nodes[i].pos.y, nodes[i].pos.z});
    point_of[nodes[i].id] = i;
  }

  // Bars with an unknown end node are left out of the cells and of every cell field alike.
  std::vector<const model::Bar*> cell_bars;
  for (const model::Bar& bar : bars) {
    const auto p1 = point_of.find(bar.n1);
    const auto p2 = point_of.find(bar.n2);
    if (p1 == point_of.end() || p2 == point_of.end()) continue;
    mesh.cells.push_back({p1->second, p2->second});
    cell_bars.push_back(&bar);
  }

  for (std::size_t c = 0; c < results.cases.size(); ++c) {
    VectorField field{
        text::format("disp_case{}", static_cast<std::int64_t>(results.cases[c].case_id)), {}};
    field.values.reserve(nodes.size());
    for (const model::Node& node : nodes) {
      Point3 d{};
      for (std::size_t k = 0; k < 3; ++k) d[k] = results.node_disp(c, node.id, k).value_or(0.0);
      field.values.push_back(d);
    }
    mesh.vectors.push_back(std::move(field));
  }

  if (!results.cases.empty()) {
    std::unordered_map<std::int64_t, const analysis::BarForces*> forces_of;
    for (const analysis::BarForces& f : results.cases.front().bar_forces)
      forces_of.try_emplace(f.bar, &f);
    static constexpr const char* kNames[6] = {"N", "Ty", "Tz", "Mx", "My", "Mz"};
    for (std::size_t k = 0; k < 6; ++k) {
      ScalarField field{text::format("{}_case0", kNames[k]), {}};
      field.values.reserve(cell_bars.size());
      for (const model::Bar* bar : cell_bars) {
        const auto found = forces_of.find(bar->id);
        field.values.push_back(
            found == forces_of.end()
                ? 0.0
                : found->second->force_at(static_cast<analysis::ForceComponent>(k), 0.0));
      }
      mesh.scalars.push_back(std::move(field));
    }
  }
  return mesh;
}

}  // namespace ksn::io
