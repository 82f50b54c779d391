// The co-rotational solve's refusal of loads past a limit point or a bifurcation beside the
// converged solve of the same model at 0.95 of its critical load (the reference, timed in the same
// run). Limit points: a shallow lattice dome of 56 pin-ended bars (span 20 m, rise 1 m) under a
// crown load and under a load on its first ring, and a clamped 64-bar circular arch under a crown
// load. Bifurcations: two shallow pinned circular arches (24 bars, span 20 m, rises 0.6 and 1.5 m)
// under a crown load, which buckle antisymmetrically below their symmetric peak, and a clamped
// portal frame under equal loads on its column heads, which sways. Each at 1.05 of its critical load with 1 and 16 substeps; each
// critical load is bracketed first with ruin_load and printed. Target: a refusal within 5 times the
// reference.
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

/// A section bending in the X-Z plane: area, inertia about y, twice that in torsion, and a
/// thousand times it out of the plane.
model::Props in_plane(double area, double inertia) {
  model::Props p;
  p.sx = area;
  p.ix = 2.0 * inertia;
  p.iy = inertia;
  p.iz = 1000.0 * inertia;
  return p;
}

/// A circular arch of radius `r` in the X-Z plane, over the half-angle `half` either side of its
/// crown, cut into `bars` bars, its springings at z = 0, clamped or pinned about y, under a unit
/// load down at its crown.
model::Model circular_arch(const model::Props& p, int bars, double r, double half, bool clamped) {
  model::Model m = frame_of(p, 2.1e11);
  for (int i = 0; i <= bars; ++i) {
    const double a = -half + 2.0 * half * i / bars;
    m.nodes.push_back({i + 1, {r * std::sin(a), 0.0, r * (std::cos(a) - std::cos(half))}});
    const bool end = i == 0 || i == bars;
    m.supports.push_back({i + 1, {end, true, end, true, end && clamped, true}, model::Rigid{}, std::nullopt});
  }
  for (int i = 1; i <= bars; ++i) add_bar(m, i, i + 1, false);
  model::Nodal load{bars / 2 + 1};
  load.fz = -1.0;
  m.load_cases.push_back({1, std::nullopt, {load}});
  return m;
}

/// The clamped circular arch, R = 10 m, half-angle 0.3 rad, 64 bars, A = 1e-3 m2, I = 4e-7 m4,
/// E = 210 GPa.
model::Model arch() { return circular_arch(in_plane(1e-3, 4e-7), 64, 10.0, 0.3, true); }

/// A pinned circular arch bending about y (its out-of-plane stiffness a thousand times larger):
/// `bars` bars over the span `span` at the rise `rise`, A = 4e-3 m2, I = 2e-5 m4, E = 210 GPa.
model::Model pinned_arch(int bars, double span, double rise) {
  const double r = (span * span / 4.0 + rise * rise) / (2.0 * rise);
  return circular_arch(in_plane(4e-3, 2e-5), bars, r, std::asin(span / 2.0 / r), false);
}

/// The portal frame in the X-Z plane, columns 4 m high clamped at their feet and a beam of 6 m,
/// 8 bars to a member (A = 5e-3 m2, I = 4e-5 m4 about y, E = 210 GPa), under a unit load down on
/// each column head: the perfect frame compresses its columns until it sways. Its nodes run from
/// the left foot up, across and down to the right foot.
model::Model sway_portal() {
  model::Model m = frame_of(in_plane(5e-3, 4e-5), 2.1e11);
  constexpr int kPer = 8;
  constexpr model::Id kLeftHead = kPer + 1;
  constexpr model::Id kRightHead = 2 * kPer + 1;
  constexpr model::Id kRightFoot = 3 * kPer + 1;
  for (int i = 0; i <= 3 * kPer; ++i) {
    const double t = static_cast<double>(i % kPer) / kPer;
    const double x = i < kPer ? 0.0 : i < 2 * kPer ? 6.0 * t : 6.0;
    const double z = i < kPer ? 4.0 * t : i < 2 * kPer ? 4.0 : i == 3 * kPer ? 0.0 : 4.0 * (1.0 - t);
    const model::Id id = i + 1;
    m.nodes.push_back({id, {x, 0.0, z}});
    const bool foot = id == 1 || id == kRightFoot;
    m.supports.push_back({id, {foot, true, foot, true, foot, true}, model::Rigid{}, std::nullopt});
    if (i > 0) add_bar(m, id - 1, id, false);
  }
  model::Nodal left{kLeftHead};
  left.fz = -1.0;
  model::Nodal right{kRightHead};
  right.fz = -1.0;
  m.load_cases.push_back({1, std::nullopt, {left, right}});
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

const char* refusal(const analysis::CorotError& e) {
  if (const auto* l = std::get_if<analysis::CorotError::LimitPointPassed>(&e.value)) {
    return l->bifurcation ? "refused at the bifurcation" : "refused at the limit point";
  }
  if (const auto* u = std::get_if<analysis::CorotError::UnstableState>(&e.value); u && u->bifurcation) {
    return "refused as unstable past the bifurcation";
  }
  bench::fail(e.message());
}

Run solve(const model::Model& m, std::size_t substeps) {
  analysis::CorotOptions o;
  o.substeps = substeps;
  const char* outcome = "";
  const double t = bench::best_seconds(3, [&] {
    const auto r = analysis::solve_nonlinear(m, o);
    outcome = r ? "converged" : refusal(r.error());
  });
  return {t, outcome};
}

void compare(const char* name, const model::Model& unit) {
  const auto bracket = analysis::ruin_load(unit, {});
  if (!bracket) bench::fail(bracket.error().message());
  const double limit = bracket->lambda_upper;
  std::printf("%s, critical load %.2f N (ruin_load)\n", name, limit);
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
  compare("pinned arch of 24 bars, span 20 m, rise 0.6 m, crown load", pinned_arch(24, 20.0, 0.6));
  compare("pinned arch of 24 bars, span 20 m, rise 1.5 m, crown load", pinned_arch(24, 20.0, 1.5));
  compare("clamped portal, 4 m by 6 m, loads on the column heads", sway_portal());
  return 0;
}
