// The bond of a released pretensioned strand against the closed forms of its law: the member
// shortens by (P/EA)·∫f dx and carries N(x) = −P·f(x), however many bars it is cut into.
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasing_tendon_loads.hpp"
#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using E = PhaseEvent;

constexpr double kForce = 1e6;
constexpr double kLbt = 0.6;

struct Law {
  const char* name;
  model::BondLaw law;
  /// The developed fraction at a distance s from a free end, written out.
  std::function<double(double)> f;
};

std::vector<Law> laws() {
  return {
      {"lineaire", {}, [](double s) { return std::min(s / kLbt, 1.0); }},
      {"parabol", {model::BondShape::Parabol},
       [](double s) {
         const double r = std::min(s / kLbt, 1.0);
         return 2.0 * r - r * r;
       }},
      {"bilineaire", {model::BondShape::Bilineaire, 0.2, 0.7},
       [](double s) {
         if (s <= 0.2) return 0.7 * s / 0.2;
         return std::min(0.7 + (s - 0.2) * 0.3 / (kLbt - 0.2), 1.0);
       }},
  };
}

/// ∫ from 0 to `s` of a developed fraction, closed form: the area under its pieces.
double area(const Law& law, double s) {
  const double r = std::min(s, kLbt);
  double a = 0.0;
  switch (law.law.shape) {
    case model::BondShape::Lineaire: a = r * r / (2.0 * kLbt); break;
    case model::BondShape::Parabol: a = r * r / kLbt - r * r * r / (3.0 * kLbt * kLbt); break;
    case model::BondShape::Bilineaire: {
      const double r1 = std::min(r, 0.2);
      a = 0.7 * r1 * r1 / (2.0 * 0.2);
      if (r > 0.2) a += (r - 0.2) * (0.7 + law.f(r)) / 2.0;
      break;
    }
  }
  return a + std::max(s - kLbt, 0.0);
}

/// A member of length `span` along X fixed at node 1, cut into `bars` bars, each carrying a
/// released straight strand of force kForce whose free ends are the member's ends.
struct ReleasedStrand {
  model::Model m;
  model::TimeDependentConcrete c = c40();
  PhasageRun run;
  ReleasedStrand(double span, int bars, const Law& law, bool both_free)
      : m(cantilever(span, bars)), run(make_run(m, c)) {
    std::vector<model::Id> ids;
    std::vector<std::pair<model::Tendon, TendonLosses>> strands;
    const double l = span / bars;
    for (int i = 0; i < bars; ++i) {
      const model::Id id = i + 1;
      ids.push_back(id);
      TendonLosses losses;  // ap = 0: the strand keeps its force, no elastic loss
      model::PretensionBond bond;
      bond.law = law.law;
      bond.l_bt = kLbt;
      bond.origin_transfer = true;
      bond.origin_offset = i * l;
      bond.extremity_transfer = both_free;
      bond.extremity_offset = span - (i + 1) * l;
      losses.pretension = bond;
      strands.push_back({model::Tendon{id, 0.0, 0.0, 0.0, kForce}, losses});
    }
    apply_all(run, {E{E::Activate{ids, {1}}}, E{E::PrestressLosses{strands}}});
  }
  /// N at abscissa x of the member, read in span on the bar that holds it.
  double n_at(double x, double span) const {
    const int bars = static_cast<int>(run.acc.bar_forces.size());
    const double l = span / bars;
    const int i = std::min(static_cast<int>(x / l), bars - 1);
    return run.acc.bar_forces[static_cast<std::size_t>(i)].force_at(ForceComponent::N, (x - i * l) / l);
  }
};

TEST(PretensionBond, ReleasedStrandFollowsItsBondLaw) {
  for (const Law& law : laws()) {
    for (const bool both : {false, true}) {
      for (const auto& [span, bars] : {std::pair{10.0, 1}, {10.0, 2}, {10.0, 5}, {10.0, 10}, {1.0, 1}}) {
        SCOPED_TRACE(::testing::Message() << law.name << (both ? " both ends free" : " origin free") << ", "
                                          << span << " m in " << bars << " bars");
        const ReleasedStrand t(span, bars, law, both);
        const auto f = [&](double x) { return both ? std::min(law.f(x), law.f(span - x)) : law.f(x); };
        // ∫f over the member; with both ends free the fraction is symmetric about mid-span.
        const double integral = both ? 2.0 * area(law, span / 2.0) : area(law, span);
        const double shortening = -(t.run.acc.u_full[6 * static_cast<std::size_t>(bars)] - t.run.acc.u_full[0]);
        EXPECT_NEAR(shortening, kForce / (kE * kA) * integral, 1e-6 * kForce / (kE * kA) * integral);
        for (double x : {0.25 * span, 0.5 * span, 0.75 * span}) {
          EXPECT_NEAR(t.n_at(x, span), -kForce * f(x), 1e-6 * kForce) << "x = " << x;
        }
        // Through the transfer zones and past their ends, every 5 cm.
        for (double x = 0.0; x <= span + 1e-9; x += 0.05) {
          EXPECT_NEAR(t.n_at(x, span), -kForce * f(x), 1e-6 * kForce) << "x = " << x;
        }
        for (double r : t.run.acc.reactions) EXPECT_NEAR(r, 0.0, 1e-6 * kForce);
      }
    }
  }
}

TEST(PretensionBond, LoadsLieOnlyOverTheTransferZones) {
  const Law law = laws()[1];
  const ReleasedStrand t(10.0, 1, law, true);
  model::PretensionBond bond;
  bond.law = law.law;
  bond.l_bt = kLbt;
  bond.origin_transfer = true;
  bond.extremity_transfer = true;
  const auto loads = tendon_equivalent_loads(t.run, model::Tendon{1, 0, 0, 0, kForce}, 10.0, bond);
  ASSERT_TRUE(loads.has_value());
  ASSERT_EQ(loads->size(), 6u);
  // The parabolic law's shear falls linearly from 2P/l_bt at the free end to 0 at l_bt.
  const auto& start = std::get<model::BarLinear>(loads->at(4));
  const auto& end = std::get<model::BarLinear>(loads->at(5));
  EXPECT_EQ(start.frame, model::LoadFrame::Local);
  EXPECT_NEAR(start.wx1, 2.0 * kForce / kLbt, 1e-9 * kForce);
  EXPECT_EQ(start.wx2, 0.0);
  EXPECT_EQ(start.x1, 0.0);
  EXPECT_NEAR(start.x2, kLbt / 10.0, 1e-15);
  EXPECT_NEAR(end.wx1, 0.0, 1e-9 * kForce);
  EXPECT_NEAR(end.wx2, -2.0 * kForce / kLbt, 1e-9 * kForce);
  EXPECT_NEAR(end.x1, 1.0 - kLbt / 10.0, 1e-15);
  EXPECT_EQ(end.x2, 1.0);
}

}  // namespace
}  // namespace ksn::analysis
