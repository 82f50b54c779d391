// Delaunay benchmark: the Hilbert-ordered triangulation of 1e5 and 1e6 random points (target:
// the 1e6 run within 15x the 1e5 run, i.e. near-linear), and the same 1e6 points triangulated
// in a deck's row order (1000 rows of about 1000 nodes, each row by x) as the scattered
// influence surface does.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "ksn/analysis/delaunay.hpp"

namespace {

std::vector<ksn::PlanePoint> random_points(std::size_t n) {
  std::mt19937_64 rng(20261212);
  std::uniform_real_distribution<double> u(0.0, 1000.0);
  std::vector<ksn::PlanePoint> pts(n);
  for (auto& p : pts) p = {u(rng), u(rng)};
  return pts;
}

template <class F>
double seconds(F&& f, std::size_t& triangles) {
  const auto t0 = std::chrono::steady_clock::now();
  triangles = f().size();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  const auto small = random_points(100000);
  auto large = random_points(1000000);
  std::size_t ts = 0, tl = 0, tr = 0;
  const double s_small = seconds([&] { return ksn::delaunay_triangulate_sorted(small); }, ts);
  const double s_large = seconds([&] { return ksn::delaunay_triangulate_sorted(large); }, tl);
  // Rows 1 unit high across the 1000 x 1000 square, nodes of a row listed by x.
  std::sort(large.begin(), large.end(), [](const auto& a, const auto& b) {
    const double ra = std::floor(a.y), rb = std::floor(b.y);
    return ra != rb ? ra < rb : a.x < b.x;
  });
  const double s_rows = seconds([&] { return ksn::triangulate_point_set(large); }, tr);
  std::printf("delaunay_triangulate_sorted 1e5 points: %.3f s (%zu triangles)\n", s_small, ts);
  std::printf("delaunay_triangulate_sorted 1e6 points: %.3f s (%zu triangles)\n", s_large, tl);
  std::printf("ratio 1e6 / 1e5: %.2f (target <= 15)\n", s_large / s_small);
  std::printf("triangulate_point_set 1e6 points in row order: %.3f s (%zu triangles), %.2f x the sorted run\n",
              s_rows, tr, s_rows / s_large);
  return 0;
}
