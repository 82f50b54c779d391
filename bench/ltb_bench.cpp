// Lateral-torsional buckling of an IPE 400 over 6 m between forks under a uniform load, drawn
// as 2 to 1024 bars (40 sub-elements each, or their share of the member's 640 when fewer), on
// one thread: `lateral_torsional_buckling` beside the model's own linear static solve (target:
// the 8-bar member within 200x of it), the growth from 8 to 32 bars (target: at most 5x) and
// from 256 to 1024 bars, where every bar is one sub-element (target: at most 5x); then the eigen solve on the band beside
// the dense generalised solve of the same sub-elements that it replaces. Each time is the best
// of several runs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_members.hpp"
#include "clock.hpp"
#include "ksn/analysis/dense_eigen.hpp"
#include "ksn/analysis/ltb.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/elements/element_matrices.hpp"
#include "ksn/scheduler/pool.hpp"

namespace {

using namespace ksn;
using bench::best_seconds;

constexpr double kSpan = 6.0;
constexpr double kE = 210e9;
constexpr double kNu = 0.3;

model::Model ipe400(int bars) {
  model::Model m;
  model::Props p;
  p.sx = 8.446e-3;
  p.iy = 2.3128e-4;
  p.iz = 1.318e-5;
  p.ix = 5.108e-7;
  m.sections = {{1, std::nullopt, model::Constant{p}}};
  m.warping_sections = {{1, 4.9e-7, 0.0}};
  m.materials = {{1, std::nullopt, kE, kNu, 0.0, 9.81, 1e-5}};
  model::LoadCase lc;
  lc.id = 1;
  bench::add_straight_member(m, bars, kSpan);
  for (int i = 1; i <= bars; ++i) lc.loads.push_back(model::BarUniform{model::LoadFrame::Global, i, 0.0, 0.0, -1e3});
  m.load_cases.push_back(lc);
  m.supports.push_back({1, {true, true, true, true, false, false}, model::Rigid{}, std::nullopt});
  m.supports.push_back({bars + 1, {false, true, true, true, false, false}, model::Rigid{}, std::nullopt});
  return m;
}

double ltb_seconds(const model::Model& m, int bars) {
  std::vector<model::Id> member;
  for (int i = 1; i <= bars; ++i) member.push_back(i);
  return best_seconds(10, [&] {
    if (!pool::with_threads(1, [&] { return analysis::lateral_torsional_buckling(m, member, 0); })) std::exit(1);
  });
}

/// The dense generalised solve of the fork member's sub-elements under a unit uniform moment, as
/// the member's eigen problem was solved before it moved to the band.
double dense_seconds(std::size_t n) {
  const double le = kSpan / static_cast<double>(n);
  const double ei = kE * 1.318e-5;
  const double gj = kE / (2.0 * (1.0 + kNu)) * 5.108e-7;
  const double eiw = kE * 4.9e-7;
  const auto size = static_cast<Eigen::Index>(4 * (n + 1));
  Eigen::MatrixXd ke = Eigen::MatrixXd::Zero(size, size);
  Eigen::MatrixXd kg = Eigen::MatrixXd::Zero(size, size);
  for (std::size_t k = 0; k < n; ++k) {
    const elements::Mat8 e = elements::ltb_elastic_stiffness(ei, gj, eiw, le);
    const elements::Mat8 g = elements::ltb_geometric_stiffness(1.0, 1.0, 0.0, 0.0, 0.0, le);
    const auto base = static_cast<Eigen::Index>(4 * k);
    for (Eigen::Index r = 0; r < 8; ++r) {
      for (Eigen::Index c = 0; c < 8; ++c) {
        ke(base + r, base + c) += e(static_cast<std::size_t>(r), static_cast<std::size_t>(c));
        kg(base + r, base + c) += g(static_cast<std::size_t>(r), static_cast<std::size_t>(c));
      }
    }
  }
  // Forks: w and phi held at both ends.
  std::vector<Eigen::Index> kept;
  for (Eigen::Index i = 0; i < size; ++i) {
    const bool end = i < 4 || i >= size - 4;
    if (!(end && (i % 4 == 0 || i % 4 == 2))) kept.push_back(i);
  }
  const auto m = static_cast<Eigen::Index>(kept.size());
  Eigen::MatrixXd a(m, m);
  Eigen::MatrixXd b(m, m);
  for (Eigen::Index r = 0; r < m; ++r) {
    for (Eigen::Index c = 0; c < m; ++c) {
      a(r, c) = kg(kept[r], kept[c]);
      b(r, c) = ke(kept[r], kept[c]);
    }
  }
  return best_seconds(1, [&] {
    if (!analysis::generalized_eigenpairs(a, b)) std::exit(1);
  });
}

double band_seconds(std::size_t n) {
  return best_seconds(10, [&] {
    if (!analysis::ltb_uniform_moment_member(kE * 1.318e-5, kE / (2.0 * (1.0 + kNu)) * 5.108e-7, kE * 4.9e-7, 0.0,
                                             kSpan, n)) {
      std::exit(1);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  const int max_bars = argc > 1 ? std::atoi(argv[1]) : 1024;
  double t8 = 0.0;
  double t32 = 0.0;
  double t256 = 0.0;
  double t1024 = 0.0;
  double static8 = 0.0;
  for (const int bars : {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024}) {
    if (bars > max_bars) break;
    const model::Model m = ipe400(bars);
    const double t = ltb_seconds(m, bars);
    const double t_static = best_seconds(10, [&] {
      if (!pool::with_threads(1, [&] { return analysis::solve_static(m); })) std::exit(1);
    });
    if (bars == 8) {
      t8 = t;
      static8 = t_static;
    }
    if (bars == 32) t32 = t;
    if (bars == 256) t256 = t;
    if (bars == 1024) t1024 = t;
    std::printf("%4d bars (%4d sub-elements) | lateral_torsional_buckling %9.3f ms | static solve %7.3f ms | "
                "ratio %7.1f\n",
                bars, bars * std::min(40, (640 + bars - 1) / bars), 1e3 * t, 1e3 * t_static, t / t_static);
  }
  if (t8 > 0.0) std::printf("8 bars against its static solve: %.1fx (target <= 200)\n", t8 / static8);
  if (t32 > 0.0) std::printf("32 bars against 8 bars: %.2fx (target <= 5)\n", t32 / t8);
  if (t1024 > 0.0) std::printf("1024 bars against 256 bars: %.2fx (target <= 5)\n", t1024 / t256);
  for (const std::size_t n : {320, 640, 1280}) {
    const double band = band_seconds(n);
    const double dense = dense_seconds(n);
    std::printf("%4zu sub-elements, uniform moment | band %8.3f ms | dense generalised solve it replaces %9.1f ms | "
                "ratio %.4f\n",
                n, 1e3 * band, 1e3 * dense, band / dense);
  }
  return 0;
}
