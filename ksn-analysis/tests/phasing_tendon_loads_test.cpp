// Tendon equivalent load sets, the K = 1 redistribution and the support release loads.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ksn/analysis/phasing_tendon_loads.hpp"
#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

// Checks how prestress and removed supports become loads on the structure. tendon_equivalent_loads
// turns a tendon profile into a span load, end forces and anchor moments, with a transfer zone for
// pretensioned strands; the results are compared with closed forms and tested for
// self-equilibrium. redistribute_tendon_forces then takes the bar forces of a solved increment,
// lowers the force of the affected tendons and books the relief in the run. release_support_loads
// replaces supports by their negated reactions. The tests read load lists by position, so the
// order of the entries is part of what they fix.
const model::Nodal& nodal_at(const std::vector<model::Load>& loads, std::size_t i) {
  return std::get<model::Nodal>(loads.at(i));
}

// A wrong index or another load type throws here, so a changed list order ends the test instead of
// reading the wrong entry.
const model::BarConcentrated& anchor_at(const std::vector<model::Load>& loads, std::size_t i) {
  return std::get<model::BarConcentrated>(loads.at(i));
}

TEST(TendonLoads, StraightAndParabolicPostTensioned) {
  CantileverRun t(8.0, 1);
  const double p = 1e6;
  const double l = 8.0;
  auto loads = tendon_equivalent_loads(t.run, model::Tendon{1, 0.2, 0.2, 0.2, p}, l, std::nullopt);
  ASSERT_TRUE(loads.has_value());
  ASSERT_EQ(loads->size(), 5u);
  // A constant eccentricity has no curvature, so the deviation load is zero, but it is still
  // emitted and keeps the later positions fixed.
  EXPECT_EQ(std::get<model::BarUniform>(loads->at(0)), (model::BarUniform{model::LoadFrame::Local, 1, 0, 0, 0}));
  EXPECT_EQ(nodal_at(*loads, 1).node, 1);
  EXPECT_EQ(nodal_at(*loads, 1).fx, p);
  EXPECT_NEAR(nodal_at(*loads, 1).fy, 0.0, 1e-9);  // the end slope rounds to ~1e-17
  EXPECT_EQ(nodal_at(*loads, 2).node, 2);
  EXPECT_EQ(nodal_at(*loads, 2).fx, -p);
  // The anchor moments act on the bar's own end sections, through its releases.
  EXPECT_EQ(anchor_at(*loads, 3).at, 0.0);
  // The end force of 1e6 acts 0.2 off the axis, giving -2e5 at the origin and +2e5 at the other
  // end. The pair cancels, as it must for a self-equilibrated set.
  EXPECT_EQ(anchor_at(*loads, 3).mz, -p * 0.2);
  EXPECT_EQ(anchor_at(*loads, 4).at, 1.0);
  EXPECT_EQ(anchor_at(*loads, 4).mz, p * 0.2);

  const double em = -0.3;
  loads = tendon_equivalent_loads(t.run, model::Tendon{1, 0.0, em, 0.0, p}, l, std::nullopt);
  ASSERT_TRUE(loads.has_value());
  // With em = -0.3 the load is 8 * 1e6 * 0.3 / 64 = 37500 per unit length, or 3e5 over the bar.
  // The end slopes of 0.15 give -1.5e5 at each anchor, which balances it.
  EXPECT_EQ(std::get<model::BarUniform>(loads->at(0)).wy, -8.0 * p * em / (l * l));
  EXPECT_EQ(nodal_at(*loads, 1).fy, p * (4.0 * em / l));
  EXPECT_EQ(nodal_at(*loads, 2).fy, -p * (-4.0 * em / l));
  // A bar the model does not know gets only its deviation load.
  loads = tendon_equivalent_loads(t.run, model::Tendon{99, 0.0, em, 0.0, p}, l, std::nullopt);
  ASSERT_TRUE(loads.has_value());
  EXPECT_EQ(loads->size(), 1u);
}

TEST(TendonLoads, RandomProfilesAreSelfEquilibrated) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  model::Model m = empty_frame();
  add_node(m, 1, 0.0, 0.0, 0.0);
  // The directions include both vertical senses, a horizontal 3-4-5 bar and skew bars, and each
  // bar gets its own roll angle. Errors in the local axes that a bar along X would hide show up
  // here.
  const struct { double x, y, z; } ends[] = {{0, 0, 6}, {0, 0, -4}, {3, 4, 0}, {2, -1, 5}, {-7, 0.5, -1}};
  for (std::size_t i = 0; i < std::size(ends); ++i) {
    add_node(m, static_cast<model::Id>(i + 2), ends[i].x, ends[i].y, ends[i].z);
    add_bar(m, static_cast<model::Id>(i + 1), 1, static_cast<model::Id>(i + 2), 0.7 * static_cast<double>(i));
  }
  add_support(m, 1, kFixed);
  const auto c = c40();
  const PhasageRun run = make_run(m, c);
  for (std::size_t i = 0; i < m.bars.size(); ++i) {
    const auto frame = *elements::BarFrame::make(m.nodes[0].pos, m.nodes[i + 1].pos, m.bars[i].beta);
    for (int k = 0; k < 20; ++k) {
      // The force lies between 0.5e6 and 2.5e6, so it is never zero and the relative tolerances
      // below keep their meaning.
      const model::Tendon t{m.bars[i].id, u(rng), u(rng), u(rng), 1e6 * (1.5 + u(rng))};
      const double l = frame.length;
      const auto loads = tendon_equivalent_loads(run, t, l, std::nullopt);
      ASSERT_TRUE(loads.has_value());
      const double w = std::get<model::BarUniform>(loads->at(0)).wy;
      // Resultant of the local uniform load at mid-length, plus the two anchors; moments
      // about node 1 (at the origin).
      double f[3] = {w * l * frame.y.x, w * l * frame.y.y, w * l * frame.y.z};
      const double mid[3] = {frame.x.x * l / 2, frame.x.y * l / 2, frame.x.z * l / 2};
      // This cross product must be taken while f holds only the span load, because the loop below
      // adds the anchor forces to f.
      double mo[3] = {mid[1] * f[2] - mid[2] * f[1], mid[2] * f[0] - mid[0] * f[2], mid[0] * f[1] - mid[1] * f[0]};
      for (std::size_t a = 1; a <= 2; ++a) {
        const model::Nodal& n = nodal_at(*loads, a);
        const model::Vec3 r = a == 1 ? model::Vec3{} : m.nodes[i + 1].pos;
        f[0] += n.fx;
        f[1] += n.fy;
        f[2] += n.fz;
        // Each anchor force adds its moment r x F about node 1; for the first anchor r is zero.
        mo[0] += n.mx + r.y * n.fz - r.z * n.fy;
        mo[1] += n.my + r.z * n.fx - r.x * n.fz;
        mo[2] += n.mz + r.x * n.fy - r.y * n.fx;
        // The anchor's moment about the bar's local z, on its end section.
        const double mz = anchor_at(*loads, a + 2).mz;
        // The anchor moment is given about the bar's local z, so it is turned into global
        // components before it joins the sum.
        mo[0] += mz * frame.z.x;
        mo[1] += mz * frame.z.y;
        mo[2] += mz * frame.z.z;
      }
      for (int d = 0; d < 3; ++d) {
        // The tolerance grows with the tendon force, and for moments also with the length, since
        // rounding errors scale the same way.
        EXPECT_NEAR(f[d], 0.0, 1e-12 * t.force) << i << " " << k;
        EXPECT_NEAR(mo[d], 0.0, 1e-12 * t.force * l) << i << " " << k;
      }
    }
  }
}

model::PretensionBond strand(model::BondLaw law, double l_bt, bool origin_free) {
  model::PretensionBond b;
  b.law = law;
  b.l_bt = l_bt;
  // Only the origin can be given a transfer zone through this helper; the other end keeps its
  // default.
  b.origin_transfer = origin_free;
  return b;
}

TEST(TendonLoads, PretensionedStrands) {
  CantileverRun t(8.0, 1);
  const double l = 8.0;
  const double n = 5e5;
  const model::Tendon tendon{1, 0.1, -0.2, 0.05, n};
  model::PretensionBond bench = strand({}, 1.0, true);
  // A strand still held on the bench puts nothing on the bar, so the list is empty and not filled
  // with zero loads.
  bench.state = model::BenchState::OnBench;
  auto loads = tendon_equivalent_loads(t.run, tendon, l, bench);
  ASSERT_TRUE(loads.has_value());
  EXPECT_TRUE(loads->empty());

  loads = tendon_equivalent_loads(t.run, tendon, l, strand({}, 1.0, false));
  ASSERT_TRUE(loads.has_value());
  // Without a transfer zone the strand gives the same list as a post-tensioned tendon, entry for
  // entry.
  EXPECT_EQ(*loads, *tendon_equivalent_loads(t.run, tendon, l, std::nullopt));

  // The transmission length is 16 for a bar of 8, so the force grows from 0 at the origin to only
  // 8 / 16 = half of n at the far end. The shear of n / 16 = 31250 per unit length over 8 gives
  // the 2.5e5 that balances this anchor.
  const double l_bt = 2.0 * l;
  loads = tendon_equivalent_loads(t.run, model::Tendon{1, 0, 0, 0, n}, l, strand({}, l_bt, true));
  ASSERT_TRUE(loads.has_value());
  ASSERT_EQ(loads->size(), 5u);
  // The nodal loads sit at positions 0 and 1 here, one earlier than in the post-tensioned list,
  // which starts with the uniform load.
  EXPECT_EQ(nodal_at(*loads, 0).fx, 0.0);
  EXPECT_EQ(nodal_at(*loads, 1).fx, -n / 2.0);
  // The bar lies wholly in the transfer zone: one linear-law shear load over the whole bar.
  const auto& axial = std::get<model::BarLinear>(loads->at(4));
  EXPECT_EQ(axial.frame, model::LoadFrame::Local);
  for (double q : {axial.wx1, axial.wx2}) EXPECT_NEAR(q, n / l_bt, 1e-12 * n / l_bt);
  EXPECT_EQ(axial.x1, 0.0);
  EXPECT_EQ(axial.x2, 1.0);

  // These cases mark the limits: a length of 0 is refused, and so is a breakpoint equal to l_bt,
  // since its interval is open; alpha may lie on either end of [0, 1].
  const struct { model::BondLaw law; double l_bt; const char* reason; } bad[] = {
      {{}, 0.0, "pretension transmission length l_bt = 0 is not strictly positive"},
      {{model::BondShape::Bilineaire, 2.0, 0.5}, 2.0, "bilinear bond breakpoint lg1 = 2 must lie in (0, l_bt = 2)"},
      {{model::BondShape::Bilineaire, 1.0, -0.5}, 2.0, "bilinear bond ratio alpha = -0.5 must lie in [0, 1]"},
  };
  for (const auto& b : bad) {
    loads = tendon_equivalent_loads(t.run, tendon, l, strand(b.law, b.l_bt, true));
    ASSERT_FALSE(loads.has_value());
    EXPECT_EQ(loads.error().message(),
              std::string("tendon on bar 1 has an invalid pretension bond profile: ") + b.reason);
  }
}

TEST(TendonLoads, FrameFailureIsABadReference) {
  // Validation refuses such a bar; a state built on an unvalidated model reaches the frame.
  model::Model m = empty_frame();
  add_node(m, 1, 0.0, 0.0, 0.0);
  // The nodes differ by 1e-17, so the bar has distinct ends but no usable local frame.
  add_node(m, 2, 1e-17, 0.0, 0.0);
  add_bar(m, 1, 1, 2);
  PhasingState st;
  // The state is assembled by hand and points at the local model, which therefore has to outlive
  // it.
  st.model = &m;
  st.index = *model::ModelIndex::build(m);
  const auto loads = tendon_equivalent_loads(st, model::Tendon{1, 0, 0, 0, 1.0}, 1e-17, std::nullopt);
  ASSERT_FALSE(loads.has_value());
  const std::string text = loads.error().message();
  EXPECT_EQ(text.rfind("assembly error: bad reference: tendon bar 1 local frame: ", 0), 0u) << text;
}

/// A live tendon at the centroid of bar 1 with the given loss inputs.
LiveTendon live(double force, double ep, double ap) {
  LiveTendon t;
  t.bar = 1;
  t.force = force;
  t.losses.ep = ep;
  t.losses.ap = ap;
  return t;
}

TEST(TendonRedistribution, CompressionShortensBondedLossTrackedTendons) {
  CantileverRun t(8.0, 1);
  t.run.active_bars = {1};
  t.run.active_supports = {1};
  const double p0 = 1e6;
  const double ep = 1.95e11;
  const double ap = 1e-3;
  // Only the first tendon may react. The second has ep = 0, the third ap = 0, and the fourth is
  // set on the bench below; these three must keep p0 exactly.
  t.run.live_tendons = {live(p0, ep, ap), live(p0, 0.0, ap), live(p0, ep, 0.0), live(p0, ep, ap)};
  t.run.live_tendons[3].losses.pretension = strand({}, 1.0, false);
  t.run.live_tendons[3].losses.pretension->state = model::BenchState::OnBench;

  const double f = 2e5;  // axial compression of the bar
  const model::Load push = model::Nodal{2, -f, 0, 0};
  auto inc = t.run.solve_increment(t.run.stage_view(), t.run.acc.u_full, std::span(&push, 1));
  ASSERT_TRUE(inc.has_value());
  // The increment is added to the total first; redistribution then adds only its own correction,
  // so the total ends at -f + dp.
  accumulate(t.run.acc, *inc);
  const std::size_t before = t.run.stage_cache.factorisations;
  // The member pointer selects the ledger that receives the correction, here ledger_po; ledger_g
  // is checked below to stay at zero.
  auto ok = redistribute_tendon_forces(t.run, &PhasingAccumulation::ledger_po, t.run.live_tendons, inc->bar_forces);
  ASSERT_TRUE(ok.has_value()) << ok.error().message();

  const double sigma_c = f / kA;  // compression magnitude at the tendon
  // The loss uses the stress of the push alone. The relief that it causes is not fed back into a
  // second loss.
  EXPECT_NEAR(t.run.live_tendons[0].force, p0 - ep / kE * sigma_c * ap, 1e-6);
  EXPECT_EQ(t.run.live_tendons[1].force, p0);
  EXPECT_EQ(t.run.live_tendons[2].force, p0);
  EXPECT_EQ(t.run.live_tendons[3].force, p0);
  ASSERT_EQ(t.run.regime_stamps.size(), 1u);
  EXPECT_EQ(t.run.regime_stamps[0], (std::pair<std::string, AnalysisRegime>{"redistribution", AnalysisRegime::Linear}));
  // The correction is solved on the unchanged stage, so it reuses the factorisation made for the
  // push.
  EXPECT_EQ(t.run.stage_cache.factorisations, before);
  // The loss relieves the compression by ΔP, booked once.
  const double dp = p0 - t.run.live_tendons[0].force;
  EXPECT_NEAR(t.run.ledger_po.bar_forces[0].f_local[6], dp, 1e-6);
  EXPECT_EQ(t.run.ledger_g.bar_forces[0].f_local[6], 0.0);
  EXPECT_NEAR(t.run.acc.bar_forces[0].f_local[6], -f + dp, 1e-6);

  // An increment that changes no concrete stress redistributes nothing.
  const CaseState zero = zero_state(t.run);
  // Without a stress change the call succeeds but adds no stamp, so the count stays at 1.
  ok = redistribute_tendon_forces(t.run, &PhasingAccumulation::ledger_po, t.run.live_tendons, zero.bar_forces);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(t.run.regime_stamps.size(), 1u);
}

TEST(SupportRelease, NegatedReactionsPerReleasedSupport) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  model::Model m = straight_beam(6.0, 3);  // nodes 1..4
  add_support(m, 1, kFixed);
  const model::ModelIndex index = *m.validate();
  std::vector<double> reactions(24, 0.0);
  reactions[6 * 1 + 2] = 10.0;
  reactions[6 * 1 + 4] = -3.0;
  // A NaN reaction must not pass for zero: node 4 still gets its load, and the NaN is carried
  // through.
  reactions[6 * 3 + 5] = nan;
  std::set<model::Id> active = {1, 2, 3, 4, 55};
  // Id 9 is not active, 55 is active but not in the model, and the second 2 finds its support
  // already released. None of these yields a load or an offset.
  const std::vector<model::Id> ids = {2, 3, 4, 9, 55, 2};
  const SupportRelease r = release_support_loads(ids, active, index, reactions);
  ASSERT_EQ(r.loads.size(), 2u);
  EXPECT_EQ(std::get<model::Nodal>(r.loads[0]), (model::Nodal{2, -0.0, -0.0, -10.0, -0.0, 3.0, -0.0}));
  const auto& n4 = std::get<model::Nodal>(r.loads[1]);
  EXPECT_EQ(n4.node, 4);
  EXPECT_TRUE(std::isnan(n4.mz));
  // Node 3 has zero reactions and so no load, but its offset 12 is still listed: offsets cover
  // every released node of the model, loads only those with something to release.
  EXPECT_EQ(r.offsets, (std::vector<std::size_t>{6, 12, 18}));
  // Id 55 leaves the active set although the model has no such node; only support 1, which was not
  // asked for, remains.
  EXPECT_EQ(active, (std::set<model::Id>{1}));
}

}  // namespace
}  // namespace ksn::analysis
