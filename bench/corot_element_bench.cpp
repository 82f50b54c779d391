// Co-rotational element throughput: 1e6 responses (force and tangent) at seeded random
// states with rotations up to 2.9 rad, with and without end offsets, beside 1e6 linear
// element builds of the same bar, on one thread. Target: a response within 8x of a build.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>
#include "clock.hpp"

#include "ksn/assembly/bar_element.hpp"
#include "ksn/elements/bar_stiffness.hpp"
#include "ksn/elements/corot_element.hpp"

namespace {

using namespace ksn;

constexpr int kCalls = 1'000'000;
constexpr int kStates = 1024;

using ksn::bench::Clock;
using ksn::bench::seconds_since;

elements::CorotElement corot_bar(const elements::BarFrame& frame, const model::Props& props,
                                 bool offsets) {
  elements::CorotElement el;
  if (offsets) el.offsets = elements::CorotOffsets{{0.0, 0.0, -0.3}, {0.1, 0.0, 0.2}};
  el.x1 = {0.0, 0.0, 0.0};
  el.x2 = {frame.length * frame.x.x, frame.length * frame.x.y, frame.length * frame.x.z};
  el.l0 = frame.length;
  el.axes = {frame.x, frame.y, frame.z};
  el.k_local = elements::timoshenko_local_stiffness(props, 30e9, 12.5e9, frame.length);
  el.k_def = elements::deformational_stiffness(el.k_local);
  return el;
}

/// States near rigid motions: a random rotation up to 2.75 rad on both nodes plus small
/// deformations (rotations up to 2.9 rad), so that no state meets the local-rotation guard.
std::vector<elements::Vec12> states() {
  std::mt19937_64 rng(1234);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<elements::Vec12> out(kStates);
  for (auto& d : out) {
    double psi[3];
    do {
      for (double& c : psi) c = unit(rng);
    } while (psi[0] * psi[0] + psi[1] * psi[1] + psi[2] * psi[2] > 1.0);
    for (int i = 0; i < 3; ++i) {
      d[3 + i] = 2.75 * psi[i] + 0.08 * unit(rng);
      d[9 + i] = 2.75 * psi[i] + 0.08 * unit(rng);
      d[i] = 0.01 * unit(rng);
      d[6 + i] = 0.01 * unit(rng);
    }
  }
  return out;
}

}  // namespace

int main() {
  model::Props props;
  props.sx = 0.12;
  props.ix = 3.1e-3;
  props.iy = 2.5e-3;
  props.iz = 1.6e-3;
  props.sy = 0.1;
  props.sz = 0.1;
  const model::Section section{1, std::nullopt, model::Constant{props}};
  const model::Material material{1, std::nullopt, 30e9, 0.2, 2500.0, 9.81, 1e-5};
  model::Bar bar;
  bar.id = 1;
  bar.n1 = 1;
  bar.n2 = 2;
  const auto frame = elements::BarFrame::make({0.0, 0.0, 0.0}, {4.0, 1.5, 3.2}, 0.3).value();
  const assembly::BarTopology topology{.bar = 0, .node_or = 0, .node_ex = 1, .section = 0,
                                       .material = 0, .frame = frame};
  const assembly::SupportFrames frames(2);

  double sink = 0.0;
  auto t0 = Clock::now();
  for (int i = 0; i < kCalls; ++i) {
    bar.beta = 1e-9 * (i & 7);
    assembly::BarElement el;
    assembly::build_bar_element(el, topology, bar, section, material, frames);
    sink += el.k_global.data[13];
  }
  const double t_linear = seconds_since(t0) / kCalls;

  const std::vector<elements::Vec12> d = states();
  for (bool offsets : {false, true}) {
    const elements::CorotElement el = corot_bar(frame, props, offsets);
    t0 = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      const auto r = elements::corot_element_response(el, d[i % kStates]);
      sink += r ? r->tangent.data[13] : 1.0;
    }
    const double t_corot = seconds_since(t0) / kCalls;
    std::printf("corot response %s offsets: %7.1f ns | linear element build %7.1f ns | ratio %.2f "
                "(target <= 8)\n",
                offsets ? "with   " : "without", 1e9 * t_corot, 1e9 * t_linear,
                t_corot / t_linear);
  }
  std::printf("(checksum %g)\n", sink);
  return 0;
}
