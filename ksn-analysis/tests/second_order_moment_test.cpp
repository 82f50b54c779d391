// The P-delta moments of both planes from one beam-column on coarse panels, against the
// per-component reading on fine ones, and the creep end forces that carry them to mid-span.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "ksn/analysis/phasing_bar_mechanics.hpp"
#include "ksn/analysis/second_order_span.hpp"
#include "ksn/analysis/span_terms.hpp"

namespace ksn::analysis {
namespace {

constexpr double kL = 2.5;
constexpr double kEiy = 3.0e7;
constexpr double kEiz = 1.2e7;

std::size_t ch(SpanChannel c) { return static_cast<std::size_t>(c); }

/// A bar bent in both planes by end forces, end displacements, a point load, a partial line
/// load and an imposed parabolic curvature, carrying `axial` (tension positive).
BarForces bent_bar(double axial) {
  BarForces b;
  b.bar = 1;
  b.length = kL;
  b.eiy = kEiy;
  b.eiz = kEiz;
  b.ea = 1.0e9;
  b.f_local = {-axial, 1.2e3, -0.8e3, 0.0, 4.0e3, -2.5e3, axial, 0.9e3, -1.4e3, 0.0, -1.5e3, 3.0e3};
  b.d_local = {0.0, 1e-3, -2e-3, 0.0, 4e-4, 1e-4, -1e-4, 3e-3, 1e-3, 0.0, -2e-4, 5e-4};
  b.span_load = {0.0, 0.0, 0.0, 0.0, 150.0, -40.0, 0.0, -90.0, 60.0};
  SpanTerm point{true, 0.3, 0.3, {}};
  point.c[ch(SpanChannel::Fy)][0] = -2.0e3;
  point.c[ch(SpanChannel::Fz)][0] = 1.5e3;
  SpanTerm partial{false, 0.55, 0.9, {}};
  partial.c[ch(SpanChannel::Fz)] = {-500.0, 200.0, 0.0, 30.0};
  SpanTerm curvature{false, 0.0, 1.0, {}};
  curvature.c[ch(SpanChannel::Ky)] = {2e-5, -3e-5, 4e-5, 0.0};
  curvature.c[ch(SpanChannel::Kz)] = {-1e-5, 5e-5, -2e-5, 0.0};
  b.span_terms = {point, partial, curvature};
  b.second_order = SecondOrderSpan{axial, {}};
  b.second_order->geometric = {0.0, 30.0, -20.0, 0.0, 45.0, -25.0, 0.0, -30.0, 20.0, 0.0, 10.0, 35.0};
  return b;
}

// Compression up to 0.95 of the bar's own pinned Euler load and tension up to N L^2 / EI = 1e6,
// at stations on both sides of every span-term end.
TEST(SecondOrderMoments, BothPlanesOnCoarsePanelsAgreeWithEachReading) {
  const double euler = std::numbers::pi * std::numbers::pi * std::min(kEiy, kEiz) / (kL * kL);
  for (const double axial : {-0.95 * euler, -0.5 * euler, -1e-3 * euler, 1e3, 1e6 * kEiz / (kL * kL)}) {
    const BarForces b = bent_bar(axial);
    for (const double xi : {0.0, 0.1, 0.3, 0.5, 0.55, 0.72, 0.9, 0.97, 1.0}) {
      const std::array<double, 2> both = second_order_moment_changes(b, xi);
      const double my = second_order_moment_change(b, ForceComponent::My, xi);
      const double mz = second_order_moment_change(b, ForceComponent::Mz, xi);
      // The scale: the end moments, which the P-delta part can exceed near the Euler load.
      const double scale = 4.0e3 + std::abs(my) + std::abs(mz);
      EXPECT_NEAR(both[0], my, 1e-12 * scale) << "N = " << axial << ", xi = " << xi;
      EXPECT_NEAR(both[1], mz, 1e-12 * scale) << "N = " << axial << ", xi = " << xi;
    }
  }
}

TEST(SecondOrderMoments, CreepEndForcesCarryTheMidSpanMoments) {
  BarForces b = bent_bar(-2.0e6);
  b.span_load = {};
  b.span_terms.clear();
  const std::array<double, 12> f = creep_end_forces(b);
  // Read back without the second-order record, the creep end forces give the bar's own
  // moments at the ends and at mid-span.
  BarForces recorded = b;
  recorded.f_local = f;
  recorded.second_order.reset();
  for (const ForceComponent c : {ForceComponent::N, ForceComponent::My, ForceComponent::Mz}) {
    for (const double xi : {0.0, 0.5, 1.0}) {
      const double want = b.force_at(c, xi);
      EXPECT_NEAR(recorded.force_at(c, xi), want, 1e-11 * std::abs(want) + 1e-9) << static_cast<int>(c) << " " << xi;
    }
  }
  EXPECT_GT(std::abs(second_order_moment_change(b, ForceComponent::My, 0.5)), 100.0);
  EXPECT_GT(std::abs(second_order_moment_change(b, ForceComponent::Mz, 0.5)), 100.0);
  // Without a second-order record: the bar's own end forces, bit for bit.
  b.second_order.reset();
  EXPECT_EQ(creep_end_forces(b), b.f_local);
}

}  // namespace
}  // namespace ksn::analysis
