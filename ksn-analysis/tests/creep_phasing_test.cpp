// Creep phasing of one held load case: the creep law's closed form on a cantilever, the
// generated date lists and the refusals.
#include <cmath>

#include <gtest/gtest.h>

#include "ksn/analysis/creep_phasing.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/scheduler/pool.hpp"
#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

constexpr double kTipLoad = 1e3;

/// A 6 m cantilever in two bars with one load case: a transverse tip load.
model::Model loaded_cantilever() {
  model::Model m = cantilever(6.0, 2);
  // Two bars give three nodes, so the load sits on the tip, node 3, and points down.
  add_case(m, 1, {model::Nodal{3, 0, 0, -kTipLoad}});
  return m;
}

TEST(CreepPhasing, CantileverTipGrowsByTheCreepCoefficient) {
  const model::Model m = loaded_cantilever();
  const auto c = c40();
  const std::vector<double> dates{60.0, 365.0, 10000.0};
  // The last argument is the position of the held load case, counted from 0, and not its id: the
  // case with id 1 is at position 0.
  const auto out = solve_creep_phasing(m, c, 28.0, dates, 0);
  ASSERT_TRUE(out.has_value()) << out.error().message();
  ASSERT_EQ(out->cases.size(), 3u);
  EXPECT_EQ(out->dates, dates);
  const double elastic = tip_deflection(kTipLoad, 6.0);
  const double k = c.creep_strain_ratio().first;
  for (std::size_t i = 0; i < dates.size(); ++i) {
    // The elastic deflection appears at once at day 28 and creep adds its multiple k phi(t, 28),
    // so the total is the elastic value times 1 + k phi. The loading age stays the same for all
    // dates; just the observation date moves.
    const double want = elastic * (1.0 + k * c.creep_coefficient(dates[i], 28.0));
    // Twelve skips the six DOFs of each of the first two nodes, and 2 is the vertical translation
    // of the third.
    EXPECT_NEAR(out->cases[i].u_full[12 + 2], want, 1e-9 * std::abs(want)) << dates[i];
    // The cantilever is statically determinate, so creep changes its shape but not its forces: the
    // support carries the same 1e3 at all three dates.
    EXPECT_NEAR(out->cases[i].reactions[2], kTipLoad, 1e-6);
  }
  // Shrinkage shortens the free cantilever.
  EXPECT_NEAR(out->cases[2].u_full[12], -6.0 * (c.shrinkage(10000.0) - c.shrinkage(28.0)), 1e-15);
}

TEST(CreepPhasing, NoDateAndTheLoadingDay) {
  const model::Model m = loaded_cantilever();
  const auto c = c40();
  const auto none = solve_creep_phasing(m, c, 28.0, {}, 0);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->cases.empty());
  const double t0[] = {28.0};
  // At the loading day itself no time has passed, so the creep and shrinkage increments are
  // exactly zero and the result has to match the elastic solve bit for bit.
  const auto same = solve_creep_phasing(m, c, 28.0, t0, 0);
  ASSERT_TRUE(same.has_value());
  ASSERT_EQ(same->cases.size(), 1u);
  const auto elastic = solve_static(m);
  ASSERT_TRUE(elastic.has_value());
  EXPECT_EQ(same->cases[0].u_full, elastic->cases[0].u_full);
  // An empty span generates no dates and so no cases. This differs from passing the start day
  // explicitly, which gives one case.
  const auto flat = solve_creep_phasing_auto(m, c, 28.0, 28.0, DateScheme::Construction, 1.0, 0);
  ASSERT_TRUE(flat.has_value());
  EXPECT_TRUE(flat->cases.empty());
}

TEST(CreepPhasing, GeneratedDates) {
  const model::Model m = loaded_cantilever();
  const auto c = c40();
  const auto construction = solve_creep_phasing_auto(m, c, 28.0, 48.0, DateScheme::Construction, 1.0, 0);
  ASSERT_TRUE(construction.has_value());
  // The 20 days are split into three steps of 6.667, while the 3 days below make a single step.
  // The expected dates are written as multiples of the step from the start because the comparison
  // is exact, and adding up rounded steps could differ in the last bit.
  EXPECT_EQ(construction->dates, (std::vector<double>{28.0 + 20.0 / 3.0, 28.0 + 2.0 * (20.0 / 3.0), 48.0}));
  const auto short_span = solve_creep_phasing_auto(m, c, 28.0, 31.0, DateScheme::Construction, 1.0, 0);
  ASSERT_TRUE(short_span.has_value());
  EXPECT_EQ(short_span->dates, (std::vector<double>{31.0}));
  const auto aging = solve_creep_phasing_auto(m, c, 28.0, 44.0, DateScheme::Aging, 1.0, 0);
  ASSERT_TRUE(aging.has_value());
  std::vector<double> steps;
  double prev = 28.0;
  // The step lengths are recovered as differences, the first from the loading day. They begin at
  // the seed of 1, double after four equal steps, and sum to 4 + 8 + 4 = 16, which ends exactly on
  // day 44.
  for (double d : aging->dates) {
    steps.push_back(d - prev);
    prev = d;
  }
  EXPECT_EQ(steps, (std::vector<double>{1, 1, 1, 1, 2, 2, 2, 2, 4}));
  EXPECT_EQ(aging->cases.size(), 9u);
}

TEST(CreepPhasing, Refusals) {
  const auto c = c40();
  const model::Model m = loaded_cantilever();
  model::Model cabled = m;
  cabled.cables.push_back(model::CableElement{});
  const double day[] = {100.0};
  // An unexpected success becomes the text "accepted", so a missing refusal shows up as a readable
  // mismatch instead of an access to an absent error.
  const auto message = [](const std::expected<CreepPhasing, AnalysisError>& r) {
    return r.has_value() ? std::string("accepted") : r.error().message();
  };
  EXPECT_EQ(message(solve_creep_phasing(m, c, 28.0, day, 1)),
            "assembly error: unsupported: phasing: load case 1 out of range");
  EXPECT_EQ(message(solve_creep_phasing(cabled, c, 28.0, day, 0)),
            "model carries cable elements, which creep phasing (phasing v1) cannot represent (an "
            "exact catenary is a geometric nonlinearity; cables are consumed only by "
            "solve_cable_static). Lifted by: the cable-creep coupling item (even the cable-aware timeline"
            " driver rejects a Date advance while cables are "
            "active)");
  EXPECT_EQ(message(solve_creep_phasing_auto(m, c, 100.0, 40.0, DateScheme::Aging, 1.0, 0)),
            "phasage timeline date 40 goes backward from the current clock 100 (creep/shrinkage "
            "dates must be non-decreasing)");
  EXPECT_EQ(message(solve_creep_phasing_auto(m, c, 28.0, 40.0, DateScheme::Aging, 0.0, 0)),
            "assembly error: unsupported: auto date-refinement: aging seed increment d0 must be "
            "strictly positive, got 0");
  // The generated dates are judged before the clock start they run from.
  EXPECT_EQ(message(solve_creep_phasing_auto(m, c, -5.0, -10.0, DateScheme::Construction, 1.0, 0)),
            "phasage timeline date -10 goes backward from the current clock -5 (creep/shrinkage "
            "dates must be non-decreasing)");
  EXPECT_EQ(message(solve_creep_phasing_auto(m, c, -5.0, 40.0, DateScheme::Aging, 0.0, 0)),
            "assembly error: unsupported: auto date-refinement: aging seed increment d0 must be "
            "strictly positive, got 0");
  // The start of -5 was already present in the two checks above, where the date errors won. With
  // valid dates it is finally the loading age that is refused.
  EXPECT_EQ(message(solve_creep_phasing_auto(m, c, -5.0, 40.0, DateScheme::Aging, 1.0, 0)),
            "phasage concrete law: the loading age t0 = -5 is not >= 0");
}

TEST(CreepPhasing, MaterialFilterAndThreadCountInvariance) {
  const int n = 20000;
  model::Model m = straight_beam(n, n);
  // A support at every tenth node makes spans of 10 m. The pin at the left end alone holds the
  // beam along its axis, so shortening can build up freely towards the right.
  for (int i = 0; i <= n; i += 10) add_support(m, i + 1, i == 0 ? kPinned : kRoller);
  m.materials.push_back(m.materials[0]);
  m.materials.back().id = 2;
  // The second material is a copy under another id, so the stiffness is uniform and the bars
  // differ just in whether the law, tied to material 1, applies to them. Alternate bars are
  // switched over, exactly half of the 20000.
  for (int i = 0; i < n; i += 2) m.bars[i].material = 2;
  std::vector<model::Load> loads;
  for (int i = 1; i <= n; i += 3) loads.push_back(model::BarUniform{model::LoadFrame::Global, i, 0, 0, -1e4});
  add_case(m, 1, loads);
  auto c = c40();
  c.material = 1;
  const double dates[] = {100.0, 1000.0};
  const auto one = pool::with_threads(1, [&] { return solve_creep_phasing(m, c, 28.0, dates, 0); });
  const auto all = solve_creep_phasing(m, c, 28.0, dates, 0);
  ASSERT_TRUE(one.has_value() && all.has_value());
  // Exact equality is intended: results must not depend on how the work is divided among threads,
  // and a changed order of summation would show in the last bits.
  EXPECT_EQ(one->cases[1].u_full, all->cases[1].u_full);
  EXPECT_EQ(one->cases[1].reactions, all->cases[1].reactions);
  // Only the bars of material 1 shrink: the beam shortens by half the free shrinkage.
  const double free = n * (c.shrinkage(1000.0) - c.shrinkage(28.0));
  EXPECT_NEAR(all->cases[1].u_full[6 * n], -0.5 * free, 1e-9 * free);
}

}  // namespace
}  // namespace ksn::analysis
