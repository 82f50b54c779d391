// Fibre-mesh benchmark: the Voronoi mesh of a 1 x 1 m square with 1e4 and 1e5 random germs and
// the piecewise mesh of an L-shape at spacings giving about as many cells, with the share of the
// Delaunay triangulation timed alone on the same germs (target: the 1e5-germ run within 15x the
// 1e4-germ run, i.e. near-linear).
#include <cstdio>
#include <random>
#include <vector>

#include "clock.hpp"
#include "ksn/analysis/delaunay.hpp"
#include "ksn/fiber/mesh.hpp"

namespace {

using ksn::bench::Clock;
using ksn::bench::seconds_since;
using ksn::fiber::MeshPoint;

const std::vector<MeshPoint> kSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const std::vector<MeshPoint> kLShape{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};

std::vector<MeshPoint> random_germs(std::size_t n) {
  std::mt19937_64 rng(20261212);
  std::uniform_real_distribution<double> u(1e-6, 1.0 - 1e-6);
  std::vector<MeshPoint> germs(n);
  for (MeshPoint& g : germs) g = {u(rng), u(rng)};
  return germs;
}

double delaunay_seconds(const std::vector<MeshPoint>& germs) {
  std::vector<ksn::PlanePoint> points;
  points.reserve(germs.size());
  for (const MeshPoint& g : germs) points.push_back({g.y, g.z});
  const auto t0 = Clock::now();
  const auto triangles = ksn::delaunay_triangulate_sorted(points);
  const double s = seconds_since(t0);
  if (triangles.empty()) std::printf("no triangle\n");
  return s;
}

double square_run(std::size_t n) {
  const auto germs = random_germs(n);
  const auto t0 = Clock::now();
  const auto mesh = ksn::fiber::voronoi_fiber_mesh(kSquare, germs, 0.0);
  const double s = seconds_since(t0);
  if (!mesh) {
    std::printf("fiber_mesh failed: %s\n", mesh.error().message().c_str());
    return s;
  }
  const double d = delaunay_seconds(germs);
  std::printf("fiber_mesh square, %zu germs: %.3f s, %.3f us per germ, Delaunay %.0f %%\n", n, s, 1e6 * s / n,
              100.0 * d / s);
  return s;
}

double l_shape_run(double spacing) {
  const auto t0 = Clock::now();
  const auto mesh = ksn::fiber::mesh_simple_polygon(kLShape, spacing, 0.0);
  const double s = seconds_since(t0);
  if (!mesh) {
    std::printf("fire_section_mesh failed: %s\n", mesh.error().message().c_str());
    return s;
  }
  const std::size_t n = mesh->germs.size();
  std::printf("fire_section_mesh L-shape at %.4f m, %zu germs: %.3f s, %.3f us per germ\n", spacing, n, s,
              1e6 * s / static_cast<double>(n));
  return s;
}

}  // namespace

int main() {
  const double small = square_run(10000);
  const double large = square_run(100000);
  std::printf("ratio 1e5 / 1e4 germs: %.2f (target <= 15)\n", large / small);
  const double l_small = l_shape_run(0.0173);
  const double l_large = l_shape_run(0.00548);
  std::printf("L-shape ratio: %.2f (target <= 15)\n", l_large / l_small);
  return 0;
}
