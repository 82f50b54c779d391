// Influence surfaces on a deck of 200 x 50 = 1e4 nodes: (1) a 6-wheel truck scanned over a
// 1000 x 200 raster in both senses on the rectangular surface, one thread beside the whole
// pool (target: a speed-up of at least half the core count); (2) point lookups per second of
// the scattered surface of the same nodes beside the rectangular surface's lookups (target:
// the scattered lookup within 4x of the rectangular one). (3) The LM1 tandem on the rectangular
// and the scattered surface of 100 x 20 nodes: the exact search with the default 100 x 20
// raster beside that raster alone, the former scan (target: at most 3 and 30 times its time).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "clock.hpp"
#include "ksn/analysis/influence_surface.hpp"
#include "ksn/analysis/scattered_influence_surface.hpp"
#include "ksn/scheduler/pool.hpp"

namespace {

using namespace ksn;
using namespace ksn::bench;

constexpr int kColumns = 200;
constexpr int kRows = 50;

/// A smooth two-signed ordinate field on a 100 m x 12.25 m deck with uneven column spacing.
analysis::InfluenceSurface deck_surface() {
  analysis::InfluenceSurface s;
  for (int c = 0; c < kColumns; ++c) s.x.push_back(0.5 * c + 0.0004 * c * c);
  for (int r = 0; r < kRows; ++r) s.y.push_back(0.25 * r);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      s.values.push_back(std::sin(s.x[static_cast<std::size_t>(c)] / 9.0) * (1.0 - 0.02 * s.y[static_cast<std::size_t>(r)]));
    }
  }
  return s;
}

analysis::ScatteredInfluenceSurface scattered_of(const analysis::InfluenceSurface& s) {
  std::vector<PlanePoint> points;
  for (double y : s.y) {
    for (double x : s.x) points.push_back({x, y});
  }
  return analysis::scatter_grid_index_build(std::move(points), s.values);
}

void scan(const analysis::InfluenceSurface& s) {
  const std::vector<analysis::WheelLoad> truck{{0.0, 0.0, 60.0},  {0.0, 2.0, 60.0},  {-1.5, 0.0, 120.0},
                                               {-1.5, 2.0, 120.0}, {-6.0, 0.0, 120.0}, {-6.0, 2.0, 120.0}};
  const auto steps = analysis::ScanRaster::of(1000, 200).value();
  auto t0 = Clock::now();
  const auto one = pool::with_threads(1, [&] { return analysis::surface_convoy_extreme(s, truck, steps, true); });
  const double t_one = seconds_since(t0);
  t0 = Clock::now();
  const auto all = analysis::surface_convoy_extreme(s, truck, steps, true);
  const double t_all = seconds_since(t0);
  const std::size_t threads = pool::thread_count();
  std::printf("surface_convoy_extreme 6 wheels, 1000 x 200 raster, both senses | 1 thread %8.4f s  %zu threads "
              "%8.4f s | speed-up %.2f (target >= %.1f)%s\n",
              t_one, threads, t_all, t_one / t_all, 0.5 * static_cast<double>(threads),
              one == all ? "" : "  RESULTS DIFFER");
}

void lookups(const analysis::InfluenceSurface& rect) {
  auto t0 = Clock::now();
  const analysis::ScatteredInfluenceSurface scat = scattered_of(rect);
  const double t_build = seconds_since(t0);
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> ux(rect.x.front(), rect.x.back()), uy(rect.y.front(), rect.y.back());
  std::vector<std::pair<double, double>> q(2'000'000);
  for (auto& p : q) p = {ux(rng), uy(rng)};
  double sink = 0.0;
  t0 = Clock::now();
  for (const auto& [x, y] : q) sink += analysis::surface_ordinate_at(rect, x, y);
  const double t_rect = seconds_since(t0);
  t0 = Clock::now();
  for (const auto& [x, y] : q) sink += analysis::scatter_ordinate_at(scat, x, y);
  const double t_scat = seconds_since(t0);
  const double n = static_cast<double>(q.size());
  std::printf("lookups on %zu nodes (%zu triangles, %llu x %llu cells, built in %.3f s) | rectangular %.3e /s  "
              "scattered %.3e /s | scattered/rectangular time %.2f (target <= 4)  [%g]\n",
              scat.points.size(), scat.triangles.size(), static_cast<unsigned long long>(scat.grid.nx),
              static_cast<unsigned long long>(scat.grid.ny), t_build, n / t_rect, n / t_scat, t_scat / t_rect, sink);
}

void tandem() {
  analysis::InfluenceSurface s;
  for (int c = 0; c < 100; ++c) s.x.push_back(0.3 * c);
  for (int r = 0; r < 20; ++r) s.y.push_back(0.5 * r);
  for (const double y : s.y) {
    for (const double x : s.x) s.values.push_back(std::sin(x / 9.5) * (1.0 - 0.08 * y) - 0.1 * std::cos(y));
  }
  const analysis::ScatteredInfluenceSurface scat = scattered_of(s);
  const std::vector<analysis::WheelLoad> tandem{
      {0.0, 0.0, 150.0}, {0.0, 2.0, 150.0}, {1.2, 0.0, 150.0}, {1.2, 2.0, 150.0}};
  const auto steps = analysis::ScanRaster::of(100, 20).value();
  const auto line = [&](const char* surface, double target, auto&& raster_alone, auto&& exact) {
    analysis::Extreme before;
    analysis::Extreme after;
    const double t_before = best_seconds(5, [&] { before = raster_alone(); });
    const double t_after = best_seconds(5, [&] { after = exact(); });
    std::printf("LM1 tandem on %s 100 x 20 nodes | raster 100 x 20 alone (reference) %8.5f s (max %.4f, min %.4f)  "
                "exact search + raster %8.5f s (max %.4f, min %.4f) | ratio %.2f (target <= %g)\n",
                surface, t_before, before.first, before.second, t_after, after.first, after.second, t_after / t_before,
                target);
  };
  line("rectangular", 3.0, [&] { return analysis::surface_raster_extreme(s, tandem, steps); },
       [&] { return analysis::surface_pattern_extreme(s, tandem, steps); });
  line("scattered", 30.0, [&] { return analysis::scatter_raster_extreme(scat, tandem, steps); },
       [&] { return analysis::scatter_pattern_extreme(scat, tandem, steps); });
}

}  // namespace

int main() {
  std::printf("influence surfaces on %zu threads\n", pool::thread_count());
  const analysis::InfluenceSurface s = deck_surface();
  scan(s);
  lookups(s);
  tandem();
  return 0;
}
