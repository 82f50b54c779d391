// The co-rotational solve's refusal of loads past a limit point beside the converged solve of the
// same model at 0.95 of its limit (the reference, timed in the same run): a shallow lattice dome
// of 56 pin-ended bars (span 20 m, rise 1 m) under a crown load and under a load on its first
// ring, and a clamped 64-bar circular arch under a crown load, each at 1.05 of its limit with 1 and
// 16 substeps. Each limit is bracketed first with ruin_load and printed. Target: a refusal within
// 5 times the reference.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>

#include "clock.hpp"
#include "corot_bench_support.hpp"
#include "ksn/analysis/corot_solve.hpp"
#include "ksn/analysis/ruin_load.hpp"

namespace {

using namespace ksn;

model::Model frame_of(model::Props section, double e) {
  model::Model m;
  m.materials.push_back(model::Material{1, std::nullopt, e, 0.3});
  m.sections.push_back(model::Section{1, std::nullopt, model::Constant{section}});
  return m;
}

void add_bar(model::Model& m, model::Id n1, model::Id n2, bool pinned) {
  model::Bar b;
  b.id = static_cast<model::Id>(m.bars.size()) + 1;
  b.n1 = n1;
  b.n2 = n2;
  b.section = 1;
  b.material = 1;
  if (pinned) b.releases = {true, true, true, true};
  m.bars.push_back(b);
}

/// The dome under a unit load down at the crown or, `off_centre`, at the first node of ring 1:
/// a crown node and rings of 8 nodes at plan radii 3.5, 7 and 10 m on the sphere, the outer ring
/// held; bars from the crown to ring 1, hoops on rings 1 and 2, and from each node of rings 1 and
/// 2 a meridian and a diagonal to the next ring; EA = 420 MN, both ends released in bending, the
/// free nodes' rotations held.
model::Model dome(bool off_centre) {
  model::Props p;
  p.sx = 1e-3;
  p.ix = 2e-6;
  p.iy = 1e-6;
  p.iz = 1e-6;
  model::Model m = frame_of(p, 420e6 / p.sx);
  const double sphere = (10.0 * 10.0 + 1.0) / 2.0;
  const auto z = [&](double r) { return std::sqrt(sphere * sphere - r * r) - (sphere - 1.0); };
  m.nodes.push_back({1, {0.0, 0.0, z(0.0)}});
  const auto node = [](int ring, int k) -> model::Id { return 2 + 8 * (ring - 1) + (k % 8); };
  const double radii[] = {3.5, 7.0, 10.0};
  for (int ring = 1; ring <= 3; ++ring) {
    for (int k = 0; k < 8; ++k) {
      const double a = std::numbers::pi * k / 4.0;
      const double r = radii[ring - 1];
      m.nodes.push_back({node(ring, k), {r * std::cos(a), r * std::sin(a), z(r)}});
    }
  }
  for (int k = 0; k < 8; ++k) add_bar(m, 1, node(1, k), true);
  for (int ring = 1; ring <= 2; ++ring) {
    for (int k = 0; k < 8; ++k) add_bar(m, node(ring, k), node(ring, k + 1), true);
  }
  for (int ring = 1; ring <= 2; ++ring) {
    for (int k = 0; k < 8; ++k) {
      add_bar(m, node(ring, k), node(ring + 1, k), true);
      add_bar(m, node(ring, k), node(ring + 1, k + 1), true);
    }
  }
  for (const model::Node& n : m.nodes) {
    const bool outer = n.id >= node(3, 0);
    m.supports.push_back({n.id, {outer, outer, outer, true, true, true}, model::Rigid{}, std::nullopt});
  }
  model::Nodal load{off_centre ? node(1, 0) : 1};
  load.fz = -1.0;
  m.load_cases.push_back({1, std::nullopt, {load}});
  return m;
}

/// The clamped circular arch, R = 10 m, half-angle 0.3 rad, 64 bars, A = 1e-3 m2, I = 4e-7 m4,
/// E = 210 GPa, in the X-Z plane, under a unit load down at its crown.
model::Model arch() {
  model::Props p;
  p.sx = 1e-3;
  p.ix = 8e-7;
  p.iy = 4e-7;
  p.iz = 4e-4;
  model::Model m = frame_of(p, 2.1e11);
  constexpr int kBars = 64;
  for (int i = 0; i <= kBars; ++i) {
    const double a = -0.3 + 0.6 * i / kBars;
    m.nodes.push_back({i + 1, {10.0 * std::sin(a), 0.0, 10.0 * (std::cos(a) - std::cos(0.3))}});
    const bool end = i == 0 || i == kBars;
    m.supports.push_back({i + 1, {end, true, end, true, end, true}, model::Rigid{}, std::nullopt});
  }
  for (int i = 1; i <= kBars; ++i) add_bar(m, i, i + 1, false);
  model::Nodal load{kBars / 2 + 1};
  load.fz = -1.0;
  m.load_cases.push_back({1, std::nullopt, {load}});
  return m;
}

model::Model scaled(model::Model m, double factor) {
  for (model::Load& l : m.load_cases[0].loads) std::get<model::Nodal>(l).fz *= factor;
  return m;
}

struct Run {
  double seconds = 0.0;
  const char* outcome = "";
};

Run solve(const model::Model& m, std::size_t substeps) {
  analysis::CorotOptions o;
  o.substeps = substeps;
  std::optional<bool> converged;
  const double t = bench::best_seconds(3, [&] {
    const auto r = analysis::solve_nonlinear(m, o);
    converged = r.has_value();
    if (!r && !std::holds_alternative<analysis::CorotError::LimitPointPassed>(r.error().value)) {
      bench::fail(r.error().message());
    }
  });
  return {t, *converged ? "converged" : "refused at the limit point"};
}

void compare(const char* name, const model::Model& unit) {
  const auto bracket = analysis::ruin_load(unit, {});
  if (!bracket) bench::fail(bracket.error().message());
  const double limit = bracket->lambda_upper;
  std::printf("%s, limit load %.2f N (ruin_load)\n", name, limit);
  for (const std::size_t substeps : {std::size_t{1}, std::size_t{16}}) {
    const Run ref = solve(scaled(unit, 0.95 * limit), substeps);
    const Run past = solve(scaled(unit, 1.05 * limit), substeps);
    std::printf("  %2zu substeps: 0.95 %s in %.4f s [reference]; 1.05 %s in %.4f s, ratio %.1f (target <= 5)\n",
                substeps, ref.outcome, ref.seconds, past.outcome, past.seconds, past.seconds / ref.seconds);
  }
}

}  // namespace

int main() {
  compare("dome of 56 bars, crown load", dome(false));
  compare("dome of 56 bars, load on ring 1", dome(true));
  compare("clamped arch of 64 bars, crown load", arch());
  return 0;
}
