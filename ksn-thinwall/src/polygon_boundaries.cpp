// Contacts between the edges of polygon boundaries, found by a sweep over the edges sorted
// by their lowest y, with exact orientation signs.
#include "polygon_boundaries.hpp"

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <vector>

namespace ksn::thinwall {

namespace {

// One edge of a boundary: `loop` 0 is the exterior, k + 1 the void k; `index` is the vertex it
// starts from, `position` its rank among the boundary's `count` edges of non-zero length.
struct Edge {
  Point a;
  Point b;
  std::size_t loop = 0;
  std::size_t index = 0;
  std::size_t position = 0;
  std::size_t count = 0;
};

double orientation(const Point& a, const Point& b, const Point& p) {
  return (b.y - a.y) * (p.z - a.z) - (b.z - a.z) * (p.y - a.y);
}

bool within_box(const Point& a, const Point& b, const Point& p) {
  return p.y >= std::min(a.y, b.y) && p.y <= std::max(a.y, b.y) && p.z >= std::min(a.z, b.z) &&
         p.z <= std::max(a.z, b.z);
}

int sign(double x) { return (x > 0.0) - (x < 0.0); }

// Whether the closed segments [a, b] and [c, d] share a point.
bool segments_meet(const Point& a, const Point& b, const Point& c, const Point& d) {
  const int o1 = sign(orientation(a, b, c));
  const int o2 = sign(orientation(a, b, d));
  const int o3 = sign(orientation(c, d, a));
  const int o4 = sign(orientation(c, d, b));
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (o1 == 0 && within_box(a, b, c)) || (o2 == 0 && within_box(a, b, d)) ||
         (o3 == 0 && within_box(c, d, a)) || (o4 == 0 && within_box(c, d, b));
}

// Edges e and f follow each other around their boundary, sharing one vertex.
bool consecutive(const Edge& e, const Edge& f) {
  if (e.loop != f.loop) return false;
  const std::size_t gap = e.position > f.position ? e.position - f.position : f.position - e.position;
  return gap == 1 || gap + 1 == e.count;
}

// Whether two edges meet anywhere but at the vertex consecutive edges share: there they may
// only fold back onto each other.
bool edges_meet(const Edge& e, const Edge& f) {
  if (!consecutive(e, f)) return segments_meet(e.a, e.b, f.a, f.b);
  if (e.count == 2) return true;  // two vertices: the boundary retraces itself
  const Edge& first = (f.position + 1) % f.count == e.position ? f : e;
  const Edge& second = &first == &e ? f : e;
  const double dy1 = first.b.y - first.a.y, dz1 = first.b.z - first.a.z;
  const double dy2 = second.b.y - second.a.y, dz2 = second.b.z - second.a.z;
  return dy1 * dz2 - dz1 * dy2 == 0.0 && dy1 * dy2 + dz1 * dz2 < 0.0;
}

void append_edges(const std::vector<Point>& loop, std::size_t tag, std::vector<Edge>& out) {
  const std::size_t first = out.size();
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const Point& a = loop[i];
    const Point& b = loop[(i + 1) % loop.size()];
    if (a == b) continue;
    out.push_back(Edge{a, b, tag, i, out.size() - first, 0});
  }
  for (std::size_t k = first; k < out.size(); ++k) out[k].count = out.size() - first;
}

// Crossing-number test of a point against a boundary it does not touch.
bool inside(const Point& p, const std::vector<Point>& loop) {
  bool in = false;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const Point& prev = loop[(i + loop.size() - 1) % loop.size()];
    const Point& cur = loop[i];
    if ((cur.z > p.z) != (prev.z > p.z)) {
      const double y = cur.y + (p.z - cur.z) * (prev.y - cur.y) / (prev.z - cur.z);
      if (y > p.y) in = !in;
    }
  }
  return in;
}

// A fault and its rank in the reporting order: (boundary, kind, other void, edges).
using Fault = std::tuple<std::size_t, int, std::size_t, std::size_t, std::size_t>;

Fault fault_of(const Edge& e, const Edge& f) {
  const Edge& lo = e.loop < f.loop || (e.loop == f.loop && e.index < f.index) ? e : f;
  const Edge& hi = &lo == &e ? f : e;
  if (lo.loop == hi.loop) return {lo.loop, 0, 0, lo.index, hi.index};
  if (lo.loop == 0) return {hi.loop, 1, 0, 0, 0};
  return {hi.loop, 2, lo.loop - 1, 0, 0};
}

ThinWallError error_of(const Fault& f) {
  const auto& [loop, kind, other, edge_a, edge_b] = f;
  using E = ThinWallError;
  if (kind == 0) {
    return E{E::PolygonNotSimple{loop == 0 ? std::nullopt : std::optional<std::size_t>{loop - 1}, edge_a, edge_b}};
  }
  if (kind == 1) return E{E::VoidOutside{loop - 1}};
  return E{E::VoidsOverlap{other, loop - 1}};
}

}  // namespace

std::optional<ThinWallError> boundary_fault(const PolygonSection& section) {
  std::vector<Edge> edges;
  append_edges(section.exterior, 0, edges);
  for (std::size_t k = 0; k < section.voids.size(); ++k) append_edges(section.voids[k], k + 1, edges);

  std::optional<Fault> worst;
  const auto note = [&](const Fault& f) {
    if (!worst || f < *worst) worst = f;
  };
  std::vector<std::size_t> order(edges.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto low_y = [&](std::size_t i) { return std::min(edges[i].a.y, edges[i].b.y); };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return low_y(i) < low_y(j); });
  for (std::size_t s = 0; s < order.size(); ++s) {
    const Edge& e = edges[order[s]];
    const double high_y = std::max(e.a.y, e.b.y);
    for (std::size_t r = s + 1; r < order.size() && low_y(order[r]) <= high_y; ++r) {
      const Edge& f = edges[order[r]];
      if (std::max(e.a.z, e.b.z) < std::min(f.a.z, f.b.z) || std::max(f.a.z, f.b.z) < std::min(e.a.z, e.b.z)) continue;
      if (edges_meet(e, f)) note(fault_of(e, f));
    }
  }
  // Voids apart from each other may still nest, one wholly inside the other.
  for (std::size_t k = 0; k < section.voids.size(); ++k) {
    for (std::size_t j = 0; j < k; ++j) {
      if (inside(section.voids[k].front(), section.voids[j]) || inside(section.voids[j].front(), section.voids[k])) {
        note(Fault{k + 1, 2, j, 0, 0});
      }
    }
  }
  if (!worst) return std::nullopt;
  return error_of(*worst);
}

}  // namespace ksn::thinwall
