// Incremental Bowyer-Watson triangulation. Each point finds its containing triangle by a
// bounded walk from the newest triangle, grows the cavity of triangles whose circumcircle holds
// it by flooding across edges, and re-fans the cavity boundary to itself. Adjacency lives only in
// a map from directed edges to the triangle that owns them; the predicates are plain doubles.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "ksn/analysis/delaunay_impl.hpp"
#include "edge_table.hpp"
#include "plane_bounds.hpp"

namespace ksn {

namespace {

using Index = std::size_t;
constexpr Index none = std::numeric_limits<Index>::max();
// sin(60 degrees): the enclosing triangle is equilateral about the bounding box's centre.
constexpr double sin60 = 0.8660254037844386;

struct Edge {
  Index u;
  Index v;
};

// P strictly right of u->v.
bool outside(const PlanePoint& p, const PlanePoint& u, const PlanePoint& v) {
  return (p.x - u.x) * (v.y - u.y) > (p.y - u.y) * (v.x - u.x);
}

// Positive exactly when P lies strictly inside the circumcircle of the counter-clockwise (a, b, c);
// on the circle or NaN counts as outside through the strict comparison of the callers.
double in_circle(const PlanePoint& a, const PlanePoint& b, const PlanePoint& c, const PlanePoint& p) {
  const double ax = a.x - p.x, ay = a.y - p.y;
  const double bx = b.x - p.x, by = b.y - p.y;
  const double cx = c.x - p.x, cy = c.y - p.y;
  const double x = (ax * by - bx * ay) * (cy * cy + cx * cx);
  const double y = (cy * bx - by * cx) * (ay * ay + ax * ax);
  const double z = (cy * ax - cx * ay) * (bx * bx + by * by);
  return x + (y - z);
}

class Triangulation {
 public:
  Triangulation(std::span<const PlanePoint> input, delaunay_impl::Location location)
      : n_(input.size()), location_(location), edges_(3 * input.size()) {
    pts_.assign(input.begin(), input.end());
    const delaunay_impl::PlaneBounds box = delaunay_impl::plane_bounds(input);
    const double cx = (box.max_x + box.min_x) * 0.5;
    const double cy = (box.max_y + box.min_y) * 0.5;
    double size = std::fmax(box.max_x - box.min_x, box.max_y - box.min_y);
    if (!(size > 1.0)) size = 1.0;
    size *= 1000000.0;
    pts_.push_back({cx, cy + size});
    pts_.push_back({cx - size * sin60, cy - size * 0.5});
    pts_.push_back({cx + size * sin60, cy - size * 0.5});
    const PlanePoint& a = pts_[n_];
    const PlanePoint& b = pts_[n_ + 1];
    const PlanePoint& c = pts_[n_ + 2];
    if ((c.y - a.y) * (b.x - a.x) > (c.x - a.x) * (b.y - a.y)) {
      add_triangle({n_, n_ + 1, n_ + 2});
    } else {
      add_triangle({n_, n_ + 2, n_ + 1});
    }
  }

  void insert(Index p) {
    if (p >= pts_.size()) throw std::out_of_range("delaunay: insertion index out of range");
    stamps_.resize(tris_.size(), 0);
    ++generation_;
    const PlanePoint& point = pts_[p];

    bad_.clear();
    const Index start = location_ == delaunay_impl::Location::Walk ? walk(point) : none;
    if (start != none && in_circle_of(start, point) > 0.0) {
      flood(start, point);
    } else {
      scan(point);
    }
    if (bad_.empty()) return;
    std::sort(bad_.begin(), bad_.end());
    collect_boundary();
    for (Index t : bad_) {
      const DelaunayTriangle& tri = tris_[t];
      edges_.erase(tri[0], tri[1]);
      edges_.erase(tri[1], tri[2]);
      edges_.erase(tri[2], tri[0]);
    }
    for (auto it = bad_.rbegin(); it != bad_.rend(); ++it) swap_remove(*it);
    for (const Edge& e : boundary_) add_triangle({e.u, e.v, p});
  }

  std::vector<DelaunayTriangle> finish() const {
    std::vector<DelaunayTriangle> out;
    for (const DelaunayTriangle& t : tris_) {
      if (t[0] < n_ && t[1] < n_ && t[2] < n_) out.push_back(t);
    }
    return out;
  }

 private:
  Index across(Index u, Index v) const {
    return edges_.find(v, u);
  }

  double in_circle_of(Index t, const PlanePoint& p) const {
    const DelaunayTriangle& tri = tris_[t];
    return in_circle(pts_[tri[0]], pts_[tri[1]], pts_[tri[2]], p);
  }

  // The triangle that contains P, or none when the walk gives up (P outside an edge that has no
  // way forward, or the move budget spent on nearly degenerate input).
  Index walk(const PlanePoint& p) const {
    Index current = tris_.size() - 1;
    Index previous = none;
    const std::size_t budget = 4 * tris_.size() + 63;
    std::size_t moves = 0;
    for (;;) {
      const DelaunayTriangle& tri = tris_[current];
      Index next = none;
      bool beyond_edge = false;
      for (int k = 0; k < 3 && next == none; ++k) {
        const Index u = tri[k];
        const Index v = tri[(k + 1) % 3];
        if (!outside(p, pts_[u], pts_[v])) {
          if (k == 2) return beyond_edge ? none : current;
          continue;
        }
        const Index other = across(u, v);
        if (other != none && other != previous) {
          next = other;
        } else if (k == 2) {
          return none;
        } else {
          beyond_edge = true;
        }
      }
      if (moves == budget) return none;
      ++moves;
      previous = current;
      current = next;
    }
  }

  void flood(Index start, const PlanePoint& p) {
    stamps_[start] = generation_;
    stack_.assign(1, start);
    while (!stack_.empty()) {
      const Index t = stack_.back();
      stack_.pop_back();
      bad_.push_back(t);
      const DelaunayTriangle tri = tris_[t];
      for (int k = 0; k < 3; ++k) {
        const Index other = across(tri[k], tri[(k + 1) % 3]);
        if (other == none || stamps_[other] == generation_) continue;
        stamps_[other] = generation_;
        if (in_circle_of(other, p) > 0.0) stack_.push_back(other);
      }
    }
  }

  void scan(const PlanePoint& p) {
    for (Index t = 0; t < tris_.size(); ++t) {
      if (in_circle_of(t, p) > 0.0) bad_.push_back(t);
    }
  }

  // Cavity edges whose reverse is not a cavity edge, in cavity order: they keep the orientation
  // of the removed triangles, so the new point lies on their left.
  void collect_boundary() {
    cavity_.clear();
    cavity_set_.clear();
    for (Index t : bad_) {
      const DelaunayTriangle& tri = tris_[t];
      for (int k = 0; k < 3; ++k) {
        const Edge e{tri[k], tri[(k + 1) % 3]};
        cavity_.push_back(e);
        cavity_set_.assign(e.u, e.v, 0);
      }
    }
    boundary_.clear();
    for (const Edge& e : cavity_) {
      if (cavity_set_.find(e.v, e.u) == delaunay_impl::EdgeTable::absent) boundary_.push_back(e);
    }
  }

  void swap_remove(Index t) {
    const Index last = tris_.size() - 1;
    if (t != last) {
      tris_[t] = tris_[last];
      set_edges(t);
    }
    tris_.pop_back();
  }

  void add_triangle(const DelaunayTriangle& tri) {
    tris_.push_back(tri);
    set_edges(tris_.size() - 1);
  }

  void set_edges(Index t) {
    const DelaunayTriangle& tri = tris_[t];
    edges_.assign(tri[0], tri[1], t);
    edges_.assign(tri[1], tri[2], t);
    edges_.assign(tri[2], tri[0], t);
  }

  std::size_t n_;
  delaunay_impl::Location location_;
  std::vector<PlanePoint> pts_;
  std::vector<DelaunayTriangle> tris_;
  delaunay_impl::EdgeTable edges_;
  std::vector<std::uint64_t> stamps_;
  std::uint64_t generation_ = 0;
  std::vector<Index> stack_;
  std::vector<Index> bad_;
  std::vector<Edge> cavity_;
  delaunay_impl::EdgeTable cavity_set_;
  std::vector<Edge> boundary_;
};

}  // namespace

std::vector<DelaunayTriangle> delaunay_impl::triangulate(std::span<const PlanePoint> points,
                                                         std::span<const std::size_t> order,
                                                         Location location) {
  if (points.size() < 3) return {};
  Triangulation tri(points, location);
  for (std::size_t p : order) tri.insert(p);
  return tri.finish();
}

std::vector<DelaunayTriangle> delaunay_triangulate(std::span<const PlanePoint> points,
                                                   std::span<const std::size_t> order) {
  return delaunay_impl::triangulate(points, order, delaunay_impl::Location::Walk);
}

std::vector<DelaunayTriangle> triangulate_point_set(std::span<const PlanePoint> points) {
  std::vector<std::size_t> order(points.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  return delaunay_triangulate(points, order);
}

std::vector<DelaunayTriangle> delaunay_triangulate_sorted(std::span<const PlanePoint> points) {
  const std::vector<std::size_t> order = hilbert_insertion_order(points);
  std::vector<DelaunayTriangle> tris = delaunay_triangulate(points, order);
  for (DelaunayTriangle& t : tris) {
    if (t[1] < t[0] && t[1] < t[2]) {
      std::rotate(t.begin(), t.begin() + 1, t.end());
    } else if (t[2] < t[0] && t[2] < t[1]) {
      std::rotate(t.begin(), t.begin() + 2, t.end());
    }
  }
  std::sort(tris.begin(), tris.end());
  return tris;
}

}  // namespace ksn
