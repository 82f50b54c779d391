// The fibre-section engine on a 0.3 × 0.5 m reinforced section (30 × 50 concrete fibres and
// 8 bars): `interaction_curve` over 72 directions and `m_kappa_trace` over 200 curvatures,
// each printed with its time, the strain planes it evaluated, and its time against that
// many `section_tangent` evaluations timed alone (target: ratio <= 1.3).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numbers>
#include <utility>
#include <vector>
#include "clock.hpp"

#include "ksn/fiber/engine.hpp"
#include "ksn/fiber/material.hpp"

namespace {

using namespace ksn::fiber;
using ksn::bench::Clock;
using ksn::bench::seconds_since;

volatile double sink = 0.0;

}  // namespace

int main() {
  std::vector<Fiber> fibers;
  const double b = 0.3, h = 0.5;
  const int ny = 30, nz = 50;
  for (int i = 0; i < ny; ++i) {
    for (int j = 0; j < nz; ++j) {
      fibers.push_back(Fiber{(i + 0.5) * b / ny - b / 2, (j + 0.5) * h / nz - h / 2, b * h / (ny * nz), 0});
    }
  }
  for (double y : {-0.1, 0.0, 0.1}) {
    fibers.push_back(Fiber{y, -0.2, 3.14e-4, 1});
    fibers.push_back(Fiber{y, 0.2, 3.14e-4, 1});
  }
  fibers.push_back(Fiber{-0.1, 0.0, 2e-4, 1});
  fibers.push_back(Fiber{0.1, 0.0, 2e-4, 1});
  const std::vector<AmbientLaw> laws{*ec2_parabola_rectangle_law(3e7, 2e7), *ec3_bilinear_law(2e11, 4.35e8, 0.01)};

  // One tangent evaluation at a bent, compressed plane (concrete fibres on every branch).
  const StrainPlane plane{-5e-4, 8e-3, 2e-3};
  double one = 1e300;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = Clock::now();
    for (int i = 0; i < 2000; ++i) sink = sink + section_tangent(fibers, laws, plane).first.n;
    one = std::min(one, seconds_since(t0) / 2000);
  }
  std::printf("one section_tangent evaluation (%zu fibres): %.3f us\n", fibers.size(), one * 1e6);

  std::vector<double> alphas;
  for (int k = 0; k < 72; ++k) alphas.push_back(2.0 * std::numbers::pi * k / 72.0);
  FiberEvaluationCount interaction_count;
  auto t0 = Clock::now();
  const auto points = interaction_curve(fibers, laws, -1e6, alphas, {}, interaction_count);
  const double interaction_time = seconds_since(t0);
  if (!points) {
    std::printf("interaction failed: %s\n", points.error().message().c_str());
    return 1;
  }
  std::printf("interaction_curve, 72 directions: %.3f s, %zu planes, ratio %.3f\n", interaction_time,
              interaction_count.planes, interaction_time / (interaction_count.planes * one));

  std::vector<std::pair<double, double>> curvatures;
  for (int k = 1; k <= 200; ++k) curvatures.emplace_back(k * 1e-4, 0.2 * k * 1e-4);
  FiberEvaluationCount trace_count;
  t0 = Clock::now();
  const auto trace = m_kappa_trace(fibers, laws, -1e6, curvatures, {}, trace_count);
  const double trace_time = seconds_since(t0);
  if (!trace) {
    std::printf("m_kappa failed: %s\n", trace.error().message().c_str());
    return 1;
  }
  std::printf("m_kappa_trace, 200 curvatures: %.3f s, %zu planes, ratio %.3f\n", trace_time, trace_count.planes,
              trace_time / (trace_count.planes * one));
  std::printf("target: ratio <= 1.3\n");
  return 0;
}
