// In-span forces and displacements of bars carrying point, partial-span and kinematic loads:
// closed forms of textbook beams, and the same beam cut into two and four bars (whose node
// values the solve gives exactly) agreeing with the one-bar recovery.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "frame_fixture.hpp"
#include "ksn/analysis/static_solve.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using model::Strain4;
using model::Vec3;

constexpr double kL = 10.0;
constexpr double kP = 1000.0;
constexpr double kEIy = kE * kIy;
constexpr double kEIz = kE * kIz;

// Loads placed on the whole beam, s from 0 at node 1 to 1 at the far end, local axes.
struct Point {
  double s;
  Vec3 p;
};
struct Line {
  double s1, s2;
  Vec3 w1, w2;
};
struct StrainLine {
  double s1, s2;
  Strain4 e1, e2;
};
struct StrainParabola {
  Strain4 e0, em, e1;
};
struct Jump {
  double s;
  Strain4 jump;
};
struct Slip {
  double s;
  double vy, vz;
};
struct Temperature {
  double gy, gz;
};
using BeamLoad = std::variant<Point, Line, StrainLine, StrainParabola, Jump, Slip, Temperature>;

enum class Supports { Simple, Cantilever, Propped };

/// Bar (0-based) holding s on a beam of n bars, and s in that bar's relative abscissa.
std::pair<int, double> locate(double s, int n) {
  const int i = std::min(static_cast<int>(std::floor(s * n)), n - 1);
  return {i, s * n - i};
}

template <class T>
T lerp(const T& a, const T& b, double t) {
  T out = a;
  for (std::size_t k = 0; k < a.size(); ++k) out[k] = a[k] + (b[k] - a[k]) * t;
  return out;
}

std::array<double, 3> arr(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 vec(const std::array<double, 3>& a) { return {a[0], a[1], a[2]}; }

Strain4 parabola(const StrainParabola& p, double s) {
  Strain4 out;
  for (std::size_t k = 0; k < 4; ++k) {
    out[k] = (2 * s * s - 3 * s + 1) * p.e0[k] + (4 * s - 4 * s * s) * p.em[k] +
             (2 * s * s - s) * p.e1[k];
  }
  return out;
}

/// The beam load as the loads of the n bars it falls on.
std::vector<model::Load> split(const BeamLoad& load, int n) {
  std::vector<model::Load> out;
  // Each bar's share [lo, hi] of [s1, s2] as its local abscissae.
  const auto pieces = [&](double s1, double s2, auto emit) {
    for (int i = 0; i < n; ++i) {
      const double lo = std::max(s1, double(i) / n);
      const double hi = std::min(s2, double(i + 1) / n);
      if (hi > lo) emit(i + 1, lo, hi, lo * n - i, hi * n - i);
    }
  };
  std::visit(
      [&](const auto& l) {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, Point>) {
          const auto [i, at] = locate(l.s, n);
          out.push_back(model::BarConcentrated{model::LoadFrame::Local, i + 1, at, l.p.x, l.p.y, l.p.z});
        } else if constexpr (std::is_same_v<L, Line>) {
          pieces(l.s1, l.s2, [&](int bar, double lo, double hi, double x1, double x2) {
            const auto t = [&](double s) { return vec(lerp(arr(l.w1), arr(l.w2), (s - l.s1) / (l.s2 - l.s1))); };
            const Vec3 a = t(lo), b = t(hi);
            out.push_back(model::BarLinear{model::LoadFrame::Local, bar, a.x, a.y, a.z, b.x, b.y, b.z, x1, x2});
          });
        } else if constexpr (std::is_same_v<L, StrainLine>) {
          pieces(l.s1, l.s2, [&](int bar, double lo, double hi, double x1, double x2) {
            const auto t = [&](double s) { return lerp(l.e1, l.e2, (s - l.s1) / (l.s2 - l.s1)); };
            out.push_back(model::ImposedStrainLinear{bar, x1, x2, t(lo), t(hi)});
          });
        } else if constexpr (std::is_same_v<L, StrainParabola>) {
          for (int i = 0; i < n; ++i) {
            out.push_back(model::ImposedStrainParabolic{i + 1, parabola(l, double(i) / n),
                                                        parabola(l, (i + 0.5) / n),
                                                        parabola(l, double(i + 1) / n)});
          }
        } else if constexpr (std::is_same_v<L, Jump>) {
          const auto [i, at] = locate(l.s, n);
          out.push_back(model::Dislocation{i + 1, at, l.jump});
        } else if constexpr (std::is_same_v<L, Slip>) {
          const auto [i, at] = locate(l.s, n);
          out.push_back(model::ShearDislocation{i + 1, at, l.vy, l.vz});
        } else {
          for (int i = 0; i < n; ++i) out.push_back(model::Thermal{i + 1, 0.0, l.gy, l.gz});
        }
      },
      load);
  return out;
}

Results solve_beam(Supports supports, const std::vector<BeamLoad>& loads, int n) {
  model::Model m = straight_beam(kL, n);
  switch (supports) {
    case Supports::Simple:
      add_support(m, 1, kPinned);
      add_support(m, n + 1, kRoller);
      break;
    case Supports::Cantilever:
      add_support(m, 1, kFixed);
      break;
    case Supports::Propped:
      add_support(m, 1, kFixed);
      add_support(m, n + 1, kPinned);
      break;
  }
  std::vector<model::Load> all;
  for (const BeamLoad& l : loads) {
    const auto pieces = split(l, n);
    all.insert(all.end(), pieces.begin(), pieces.end());
  }
  add_case(m, 1, std::move(all));
  auto r = solve_static(m);
  if (!r) throw std::runtime_error(r.error().message());
  return std::move(*r);
}

/// Forces (0..5) then displacements (6..11) at s on a beam of n bars.
std::array<double, 12> values_at(const Results& r, double s, int n) {
  const auto [i, xi] = locate(s, n);
  const BarForces& bf = r.cases[0].bar_forces[static_cast<std::size_t>(i)];
  const auto f = bf.forces_at(xi);
  const auto d = bf.local_disp_at(xi);
  std::array<double, 12> out;
  std::copy(f.begin(), f.end(), out.begin());
  std::copy(d.begin(), d.end(), out.begin() + 6);
  return out;
}

struct Check {
  double s;
  std::size_t what;  // 0..5 force N..Mz, 6..11 displacement u..θz
  double expected;
};

struct Case {
  std::string name;
  Supports supports;
  std::vector<BeamLoad> loads;
  std::vector<Check> closed_forms;
  /// False where axial line or point forces act: the record keeps no EA, and the axial
  /// displacement between the ends stays the interpolation of the end values.
  bool compare_u = true;
};

constexpr std::size_t kTy = 1, kTz = 2, kMy = 4, kMz = 5, kU = 6, kV = 7, kW = 8, kThz = 11;
constexpr double kAlphaGz = kAlpha * 20.0;  // a 20 K/m gradient through the depth

std::vector<Case> cases() {
  const double q = 2000.0;
  const double theta = 1e-3;
  return {
      {"point load at mid-span",
       Supports::Simple,
       {Point{0.5, {0.0, -kP, 2.0 * kP}}},
       {{0.5, kMz, kP * kL / 4.0},
        {0.25, kMz, kP * kL / 8.0},
        {0.25, kTy, -kP / 2.0},
        {0.75, kTy, kP / 2.0},
        {0.5, kV, -kP * kL * kL * kL / (48.0 * kEIz)},
        {0.5, kW, 2.0 * kP * kL * kL * kL / (48.0 * kEIy)},
        {0.5, kMy, 2.0 * kP * kL / 4.0}}},
      {"point load at 0.3 L",
       Supports::Simple,
       {Point{0.3, {0.0, -kP, 0.0}}},
       {{0.3, kMz, kP * 0.3 * 0.7 * kL}}},
      {"cantilever, point load at mid-length",
       Supports::Cantilever,
       {Point{0.5, {0.0, 0.0, -kP}}},
       {{0.5, kW, -kP * std::pow(kL / 2.0, 3) / (3.0 * kEIy)},
        {0.25, kMy, kP * kL / 4.0},
        {0.75, kMy, 0.0},
        {0.75, kTz, 0.0}}},
      {"uniform load on half the span",
       Supports::Simple,
       {Line{0.0, 0.5, {0.0, q, 0.0}, {0.0, q, 0.0}}},
       {{0.375, kMz, -9.0 * q * kL * kL / 128.0}, {0.375, kTy, 0.0}}},
      {"thermal gradient",
       Supports::Simple,
       {Temperature{0.0, 20.0}},
       {{0.3, kMy, 0.0}, {0.5, kW, kAlphaGz * kL * kL / 8.0}}},
      {"rotation and gap dislocations",
       Supports::Simple,
       {Jump{0.5, {1e-4, 0.0, 0.0, theta}}},
       {{0.45, kU, 0.0},
        {0.55, kU, 1e-4},
        {0.3, kMz, 0.0},
        {0.45, kThz, -theta / 2.0},
        {0.55, kThz, theta / 2.0}}},
      {"propped cantilever: partial trapezoid, point loads, strains and slips",
       Supports::Propped,
       {Line{0.2, 0.7, {0.0, -q, q}, {0.0, -3.0 * q, 0.5 * q}},
        Point{0.3, {0.0, kP, -kP}},
        StrainLine{0.1, 0.6, {1e-4, 2e-5, -3e-5, 4e-5}, {-2e-4, 1e-5, 5e-5, -1e-5}},
        StrainParabola{{1e-4, 0.0, 2e-5, -1e-5}, {-1e-4, 1e-5, 0.0, 3e-5}, {2e-4, -1e-5, 1e-5, 0.0}},
        Jump{0.75, {2e-4, 1e-4, -theta, theta}},
        Slip{0.25, 1e-3, -2e-3}},
       {}},
      {"axial point and partial loads",
       Supports::Cantilever,
       {Line{0.2, 0.7, {300.0, 0.0, 0.0}, {-100.0, 0.0, 0.0}}, Point{0.3, {500.0, 0.0, 0.0}}},
       // Tension from what pulls beyond the section: 500 and 4.5 m averaging 80 N/m.
       {{0.25, 0, 860.0}, {0.8, 0, 0.0}},
       false},
  };
}

TEST(SpanTerms, ClosedFormsAndTheBeamCutIntoBars) {
  constexpr std::array<double, 10> kStations = {0.0,  0.1, 0.2,  0.35, 0.45,
                                                0.55, 0.6, 0.72, 0.9,  1.0};
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Results one = solve_beam(c.supports, c.loads, 1);
    for (const Check& k : c.closed_forms) {
      SCOPED_TRACE("s " + std::to_string(k.s) + " value " + std::to_string(k.what));
      const double got = values_at(one, k.s, 1)[k.what];
      const double unit = k.what < 6 ? kP * kL : 1e-4;
      EXPECT_NEAR(got, k.expected, 1e-9 * std::max(std::abs(k.expected), unit));
    }
    for (int n : {2, 4}) {
      const Results cut = solve_beam(c.supports, c.loads, n);
      // One scale per group (forces, translations, rotations), with a floor of the group's
      // magnitude in these beams, so that a value that statics makes zero is compared with
      // the round-off of the loads, not with its own.
      std::array<double, 12> scale{};
      for (std::size_t k = 0; k < 12; ++k) scale[k] = k < 6 ? kP : (k < 9 ? 1e-6 : 1e-7);
      for (double s : kStations) {
        const auto v = values_at(cut, s, n);
        for (std::size_t k = 0; k < 12; ++k) {
          const std::size_t first = k < 6 ? 0 : (k < 9 ? 6 : 9);
          const std::size_t last = k < 6 ? 6 : (k < 9 ? 9 : 12);
          for (std::size_t j = first; j < last; ++j) scale[k] = std::max(scale[k], std::abs(v[j]));
        }
      }
      for (double s : kStations) {
        const auto a = values_at(one, s, 1);
        const auto b = values_at(cut, s, n);
        for (std::size_t k = 0; k < 12; ++k) {
          if (k == kU && !c.compare_u) continue;
          SCOPED_TRACE("cut " + std::to_string(n) + " s " + std::to_string(s) + " value " +
                       std::to_string(k));
          EXPECT_NEAR(a[k], b[k], 1e-10 * scale[k]);
        }
      }
    }
  }
}

}  // namespace
}  // namespace ksn::analysis
