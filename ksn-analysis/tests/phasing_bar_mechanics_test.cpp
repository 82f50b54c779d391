// Section forces, creep strains and tendon-level stress of a bar state, against closed
// forms and the results record's in-span forces.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ksn/analysis/phasing_bar_mechanics.hpp"

namespace ksn::analysis {
namespace {

// Builds bar states by hand and checks the quantities read from them: section forces along the
// bar, creep and shrinkage strains, and the concrete stress beside a tendon. bar_of packs twelve
// local end forces and nine span-load coefficients into a state, which the functions under test
// then read at a fraction xi of the length. Expected values are closed forms or, for random
// states, the state's own force_at.
BarState bar_of(double length, std::array<double, 12> f, std::array<double, 9> span = {}) {
  BarState b;
  b.bar = 4;
  b.length = length;
  b.f_local = f;
  b.span_load = span;
  return b;
}

TEST(PhasingSectionForces, ClosedForms) {
  const double n = 250.0;
  const BarState axial = bar_of(3.0, {-n, 0, 0, 0, 0, 0, n, 0, 0, 0, 0, 0});
  for (double xi : {0.0, 0.3, 0.5, 1.0}) EXPECT_EQ(section_forces_at(axial, xi).n, n) << xi;

  const double v = 40.0;
  const double l = 5.0;
  const BarState shear = bar_of(l, {0, v, 0, 0, 0, 0, 0, v, 0, 0, 0, 0});
  // No span load is given, so the two end shears of 40 alone imply a uniform load of 2v/l = 16.
  // Its moment parabola peaks at v * l / 4 = 50 at mid-length and vanishes at both ends.
  EXPECT_EQ(section_forces_at(shear, 0.5).mz, v * l / 4.0);
  EXPECT_EQ(section_forces_at(shear, 0.0).mz, 0.0);
  EXPECT_EQ(section_forces_at(shear, 1.0).mz, 0.0);

  const double c1x = 7.0;
  std::array<double, 9> lin{};
  lin[1] = c1x;
  const BarState linear = bar_of(l, {-n, 0, 0, 0, 0, 0, n, 0, 0, 0, 0, 0}, lin);
  for (double xi : {0.25, 0.5, 0.8}) {
    // The span term is zero at both ends, so the end forces stay intact. At xi = 0.5 it adds 5 * 7
    // * 0.25 / 2 = 4.375, giving 254.375.
    EXPECT_NEAR(section_forces_at(linear, xi).n, n - l * c1x * (xi * xi - xi) / 2.0, 1e-12) << xi;
  }

  std::array<double, 9> par{};
  par[5] = 1.0;
  EXPECT_EQ(section_forces_at(bar_of(1.0, {}, par), 0.5).mz, 0.005208333333333329);
}

TEST(PhasingSectionForces, EqualTheResultsRecordForRandomStates) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1e3, 1e3);
  for (int k = 0; k < 200; ++k) {
    // The length stays between 0.5 and 10.5, so no random state has a zero-length bar.
    BarState b = bar_of(0.5 + std::abs(u(rng)) / 100.0, {});
    for (double& x : b.f_local) x = u(rng);
    for (double& x : b.span_load) x = u(rng);
    for (double xi : {0.0, 0.1127016653792583, 0.5, 0.9, 1.0}) {
      const SectionForces s = section_forces_at(b, xi);
      // The comparison is exact: both readers must round alike, even for states that are not in
      // equilibrium.
      EXPECT_EQ(s.n, b.force_at(ForceComponent::N, xi));
      EXPECT_EQ(s.my, b.force_at(ForceComponent::My, xi));
      EXPECT_EQ(s.mz, b.force_at(ForceComponent::Mz, xi));
    }
  }
}

TEST(PhasingCreepStrain, StrainsAndZeroRigidities) {
  const Rigidities rig{2e6, 3e5, 4e5};
  // Constant N, My and Mz along the bar.
  const BarState b = bar_of(4.0, {-100, 0, 0, 0, -30, -50, 100, 0, 0, 0, 30, 50});
  const double factor = 2.0;
  const double sc = 0.5;
  const double shrink = 3e-4;
  const model::Strain4 e = section_strain_at(b, rig, factor, sc, shrink, 0.3);
  // factor * sc is 1 here, so the axial strain is 100 / 2e6 - 3e-4 = -2.5e-4: creep lengthens the
  // bar while shrinkage shortens it.
  EXPECT_EQ(e[0], 100.0 * (factor * sc) / rig[0] - shrink);
  EXPECT_EQ(e[1], 0.0);
  // The My curvature carries the opposite sign to its moment, -30 / 3e5 = -1e-4, whereas the Mz
  // curvature below keeps it.
  EXPECT_EQ(e[2], -(30.0 * (factor * sc)) / rig[1]);
  EXPECT_EQ(e[3], 50.0 * (factor * sc) / rig[2]);
  // A zero rigidity drops its creep term instead of dividing by zero; shrinkage needs no rigidity
  // and remains.
  const model::Strain4 z = section_strain_at(b, {0.0, 0.0, 0.0}, factor, sc, shrink, 0.3);
  EXPECT_EQ(z, (model::Strain4{-shrink, 0.0, 0.0, 0.0}));

  const BarState idle = bar_of(4.0, {});
  EXPECT_FALSE(creep_strain_load(idle, rig, factor, sc, 0.0).has_value());
  const auto shrinking = creep_strain_load(idle, rig, factor, sc, shrink);
  ASSERT_TRUE(shrinking.has_value());
  EXPECT_EQ(shrinking->load.bar, 4);
  for (const auto& s : {shrinking->load.e0, shrinking->load.emid, shrinking->load.e1}) {
    EXPECT_EQ(s, (model::Strain4{-shrink, 0.0, 0.0, 0.0}));
  }
  const auto loaded = creep_strain_load(b, rig, factor, sc, shrink);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->load.emid, section_strain_at(b, rig, factor, sc, shrink, 0.5));
  // Forces that vary as a parabola at most creep as the parabola itself.
  EXPECT_TRUE(loaded->in_span.empty());
}

TEST(PhasingTendonStress, BondedAndUnbondedReads) {
  const double e = 35e3;
  const double ea = 7e3;
  const double eiz = 900.0;
  const double n = -12.0;
  const double mz = 4.0;
  const BarState b = bar_of(10.0, {-n, 0, 0, 0, 0, -mz, n, 0, 0, 0, 0, mz});
  const double es = 0.1;
  const double em = -0.4;
  const double ee = 0.25;
  // This is the Simpson mean of the parabola through the three eccentricities: (0.1 - 1.6 + 0.25)
  // / 6 = -0.2083.
  const double ebar = (es + 4.0 * em + ee) / 6.0;
  EXPECT_NEAR(concrete_stress_at_tendon(e, ea, eiz, b, es, em, ee, false),
              e * (n / ea - ebar * mz / eiz), 1e-12);
  // With the flag set, the mid-length eccentricity replaces the mean. The stress goes from about
  // -27.59 to -60 + 62.22 = 2.22, so mixing up the two reads even changes its sign.
  EXPECT_NEAR(concrete_stress_at_tendon(e, ea, eiz, b, es, em, ee, true), e * (n / ea - em * mz / eiz),
              1e-12);
  EXPECT_EQ(concrete_stress_at_tendon(e, 0.0, eiz, b, es, em, ee, true), e * (-(em * mz / eiz)));
  EXPECT_EQ(concrete_stress_at_tendon(e, ea, 0.0, b, es, em, ee, true), e * (n / ea));
}

}  // namespace
}  // namespace ksn::analysis
