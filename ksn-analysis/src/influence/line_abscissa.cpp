// The abscissa of influence-line load nodes: the distance along the path they trace in plan,
// so that a deck's traffic extremes do not depend on the direction it is drawn in.
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "ksn/analysis/influence_line.hpp"

namespace ksn::analysis {

std::expected<std::vector<double>, AnalysisError> line_abscissae(const model::Model& model,
                                                                 std::span<const std::int64_t> load_nodes) {
  std::unordered_map<std::int64_t, const model::Vec3*> position;
  for (const model::Node& n : model.nodes) position.emplace(n.id, &n.pos);
  // The horizontal plane: a plane frame stands in X-Y with Y vertical.
  const bool plane_frame = model.option == model::AnalysisOption::Plane;
  const auto plan = [&](std::int64_t id) {
    const auto hit = position.find(id);
    if (hit == position.end()) throw std::logic_error("line_abscissae: load node missing from a validated model");
    const model::Vec3& p = *hit->second;
    return std::pair<double, double>{p.x, plane_frame ? p.z : p.y};
  };
  // Validation leaves unread the position of a node held on every DOF, which may be NaN.
  for (const std::int64_t id : load_nodes) {
    const auto hit = position.find(id);
    if (hit == position.end()) continue;
    if (auto placed = model::check_finite_position(id, *hit->second); !placed) {
      return std::unexpected(AnalysisError(std::move(placed.error())));
    }
  }
  std::vector<double> s;
  s.reserve(load_nodes.size());
  if (load_nodes.empty()) return s;
  auto [x, y] = plan(load_nodes.front());
  s.push_back(x);
  // The last step of non-zero length, and the nodes it ran between.
  double step_x = 0.0;
  double step_y = 0.0;
  std::size_t step_from = 0;
  std::size_t step_to = 0;
  for (std::size_t k = 1; k < load_nodes.size(); ++k) {
    const auto [nx, ny] = plan(load_nodes[k]);
    const double dx = nx - x;
    const double dy = ny - y;
    if (dx == 0.0 && dy == 0.0) {
      s.push_back(s.back());
      continue;
    }
    if (step_to != 0 && dx * step_x + dy * step_y < 0.0) {
      return std::unexpected(AnalysisError(
          AnalysisError::InfluenceLineFoldsBack{load_nodes[step_from], load_nodes[step_to], load_nodes[k]}));
    }
    // Along +X the abscissa stays the node's X itself, not a sum that rounds away from it.
    const bool along_x = dy == 0.0 && dx > 0.0 && s.back() == x;
    s.push_back(along_x ? nx : s.back() + std::sqrt(dx * dx + dy * dy));
    step_x = dx;
    step_y = dy;
    step_from = k - 1;
    step_to = k;
    x = nx;
    y = ny;
  }
  return s;
}

}  // namespace ksn::analysis
