// The co-rotational element: reference state, rigid motions, closed-form rotations, the
// refusals with their texts, and the tangent against finite differences.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>

#include "corot_test_support.hpp"

namespace ksn::elements {
namespace {

using namespace testing;

// Probes a beam element whose response splits a 12-entry displacement vector into a rigid turn of
// the bar and seven local deformations. Entries 0-2 and 3-5 of the vector are node 1's translation
// and rotation, 6-8 and 9-11 those of node 2; the deformations are one axial value followed by
// three rotations for each end. The tests go from states with known answers (rest, rigid motion,
// twist, bending) to equilibrium, refusals and their bounds, and then to central differences of
// the energy, the force and the rotation helpers. Random states use fixed seeds, so a failure can
// be repeated.
constexpr std::size_t kReleasedOrigin[] = {4, 5};

/// A bar along global X with axes X, Y, Z (beta 0), so that rotations read directly.
CorotBar straight_bar() {
  // The bar is 2 long, which the refusal tests rely on when they move node 2 by -2 to close the
  // chord.
  CorotBar bar;
  bar.p1 = {0.0, 0.0, 0.0};
  bar.p2 = {2.0, 0.0, 0.0};
  bar.beta = 0.0;
  return bar;
}

// first is the index of a node's first rotation entry: 3 for node 1 and 9 for node 2. All other
// displacements stay zero.
Vec12 with_rotation(int first, const V3& theta) {
  Vec12 d{};
  for (int i = 0; i < 3; ++i) d[first + i] = theta(i);
  return d;
}

// Deformation 0 is the axial one, so end 1 starts at index 1 and end 2 at index 4. An end other
// than 1 is read as end 2.
V3 s_of(const CorotElementResponse& r, int end) {
  const int first = end == 1 ? 1 : 4;
  return {r.deformation[first], r.deformation[first + 1], r.deformation[first + 2]};
}

TEST(CorotElement, ReferenceStateGivesTheLinearGlobalStiffness) {
  struct Case {
    const char* name;
    CorotBar bar;
  };
  CorotBar offset = {};
  offset.offsets = CorotOffsets{{0.1, -0.3, 0.2}, {-0.2, 0.05, 0.4}};
  CorotBar released = {};
  // Entries 4 and 5 are the rotations of end 1 about y and z, so this bar bends freely there but
  // still transmits torsion.
  released.releases = kReleasedOrigin;
  const Case cases[] = {{"plain", CorotBar{}}, {"offsets", offset}, {"releases", released}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CorotElement el = c.bar.element();
    const auto r = corot_element_response(el, Vec12{});
    ASSERT_TRUE(r.has_value());
    // Zero up to the rounding of the frame rebuilt from the chord.
    const double force_scale = max_abs(el.k_local) * el.l0;
    for (double v : r->deformation) EXPECT_LE(std::abs(v), 1e-15);
    for (double v : r->force) EXPECT_LE(std::abs(v), 1e-15 * force_scale);
    for (double v : r->local_force) EXPECT_LE(std::abs(v), 1e-15 * force_scale);
    // At zero displacement the tangent must reduce to ordinary linear assembly. The local
    // stiffness is turned into global axes first, and the rigid links then carry it from the bar
    // ends to the nodes as L^T K L; the links come second because they act on global
    // displacements.
    Mat12 linear = local_to_global(el.k_local, c.bar.frame().rotation());
    if (c.bar.offsets) {
      const Mat12 link = eccentric_link_matrix(c.bar.offsets->ecc_or, c.bar.offsets->ecc_ex);
      linear = from_eigen(to_eigen(link).transpose() * to_eigen(linear) * to_eigen(link));
    }
    EXPECT_LE((to_eigen(r->tangent) - to_eigen(linear)).cwiseAbs().maxCoeff(),
              1e-12 * max_abs(linear));
  }
}

TEST(CorotElement, RigidMotionsLeaveNoDeformationOrForce) {
  std::mt19937_64 rng(20261212);
  CorotBar offset = {};
  offset.offsets = CorotOffsets{{0.2, 0.1, -0.3}, {0.0, -0.25, 0.15}};
  for (const CorotBar& bar : {CorotBar{}, offset}) {
    const CorotElement el = bar.element();
    // A stiffness times a length gives a force size for this bar, so the tolerance means the same
    // for stiff and soft sections.
    const double force_scale = max_abs(el.k_local) * el.l0;
    for (int k = 0; k < 20; ++k) {
      // The size 2.9 allows large turns while staying below the nodal rotation of about 3.1016 at
      // which the element refuses the state.
      const V3 psi = random_vector(rng, 2.9);
      const Vec12 d =
          rigid_motion(bar.p1, bar.p2, psi, random_vector(rng, 5.0), random_vector(rng, 3.0));
      const auto r = corot_element_response(el, d);
      ASSERT_TRUE(r.has_value()) << r.error().message();
      for (double v : r->deformation) EXPECT_LE(std::abs(v), 1e-12);
      for (double v : r->force) EXPECT_LE(std::abs(v), 1e-12 * force_scale);
    }
  }
}

TEST(CorotElement, ClosedFormLocalRotations) {
  // The deformations are the local rotation vectors: twisting end 2 by phi turns the frame by
  // phi / 2, so each end keeps phi / 2 of it; bending end 2 alone leaves the frame on the chord.
  const CorotElement el = straight_bar().element();
  // The twist is shared by both ends, so 1.39 leaves 0.695 at each, just inside the guard of 0.7.
  // The bending loop below stops at 0.69 because there end 2 keeps the whole angle.
  for (double phi : {0.1, 0.9, 1.39}) {
    const auto twist = corot_element_response(el, with_rotation(9, {phi, 0.0, 0.0}));
    ASSERT_TRUE(twist.has_value());
    EXPECT_NEAR(s_of(*twist, 1).x(), -phi / 2.0, 1e-15);
    EXPECT_NEAR(s_of(*twist, 2).x(), phi / 2.0, 1e-15);
    // The torque is GJ phi / L, the whole twist's, and it balances the nodes.
    const double torque = el.k_local(9, 9) * phi;
    EXPECT_NEAR(twist->local_force[9], torque, 1e-12 * torque);
    EXPECT_NEAR(twist->local_force[3], -torque, 1e-12 * torque);
    EXPECT_NEAR(twist->force[9], torque, 1e-12 * torque);
  }
  for (double phi : {0.1, 0.5, 0.69}) {
    const auto bend = corot_element_response(el, with_rotation(9, {0.0, 0.0, phi}));
    ASSERT_TRUE(bend.has_value());
    // Exact zero is expected, as turning end 2 about z moves neither the chord nor the plane that
    // fixes the frame's other axes.
    EXPECT_EQ(s_of(*bend, 1).norm(), 0.0);
    EXPECT_NEAR(s_of(*bend, 2).z(), phi, 1e-15);
  }
  // Turning both nodes by pi/2 about z lays their y axes along the chord, so they no longer give
  // the frame a second direction. The refusal names that cause and not the local rotations, as
  // those cannot be measured without a frame.
  Vec12 both = with_rotation(3, {0.0, 0.0, std::numbers::pi / 2.0});
  for (int i = 9; i < 12; ++i) both[i] = both[i - 6];
  const auto r = corot_element_response(el, both);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, CorotElementError::Kind::AuxiliaryParallel);
}

TEST(CorotElement, PureBendingCarriesTheMomentOfItsArcAtAnyTurn) {
  // Ends turned by -psi/2 and +psi/2 about ez0 with the chord kept: the bar of a circular arc
  // of turn psi, whose end moments are EI psi / L, and whose nodes feel exactly that.
  const CorotElement el = straight_bar().element();
  // m2 = k(11, 11) s2 + k(11, 5) s1 with s1 = -s2 = -psi / 2: EI psi / L.
  const double ei_over_l = (el.k_local(11, 11) - el.k_local(11, 5)) / 2.0;
  // Each end turns by half of psi, so the largest case gives 0.69 and stays inside the guard.
  for (double psi : {0.01, 0.4, 1.2, 1.38}) {
    Vec12 d = with_rotation(3, {0.0, 0.0, -psi / 2.0});
    d[11] = psi / 2.0;
    const auto r = corot_element_response(el, d);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    const double m = ei_over_l * psi;
    EXPECT_NEAR(r->local_force[11], m, 1e-12 * m);
    EXPECT_NEAR(r->local_force[5], -m, 1e-12 * m);
    EXPECT_NEAR(r->force[11], m, 1e-12 * m);
    EXPECT_NEAR(r->force[5], -m, 1e-12 * m);
    // Equal and opposite end moments need no shear to balance them, and an unchanged chord length
    // gives no axial force, so the ten other entries must vanish.
    for (int i : {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}) EXPECT_LE(std::abs(r->local_force[i]), 1e-12 * m) << i;
  }
  // Past a turn of 1.4 each end exceeds the guard of 0.7.
  Vec12 d = with_rotation(3, {0.0, 0.0, -0.71});
  d[11] = 0.71;
  const auto over = corot_element_response(el, d);
  ASSERT_FALSE(over.has_value());
  EXPECT_NEAR(over.error().value, 0.71, 1e-15);
}

TEST(CorotElement, LocalForcesBalanceTheBarAndMatchItsNodalForces) {
  std::mt19937_64 rng(31);
  CorotBar offsets = {};
  offsets.offsets = CorotOffsets{{0.15, -0.1, 0.3}, {-0.2, 0.25, 0.0}};
  for (const CorotBar& bar : {CorotBar{}, offsets}) {
    const CorotElement el = bar.element();
    for (int k = 0; k < 8; ++k) {
      // The rigid motion puts the bar in a general position, and the changes of up to 0.15 per
      // entry then load it. Without them the forces would be zero and the balance would hold
      // trivially.
      Vec12 d = rigid_motion(bar.p1, bar.p2, random_vector(rng, 2.6), V3::Zero(), random_vector(rng, 1.0));
      for (int i = 0; i < 12; ++i) d[i] += std::uniform_real_distribution<double>(-0.15, 0.15)(rng);
      const auto r = corot_element_response(el, d);
      ASSERT_TRUE(r.has_value()) << r.error().message();
      const EigenVec12 f = to_eigen(r->local_force);
      const V3 f1 = f.segment<3>(0);
      const V3 m1 = f.segment<3>(3);
      const V3 f2 = f.segment<3>(6);
      const V3 m2 = f.segment<3>(9);
      const double scale = f.cwiseAbs().maxCoeff() * el.l0;
      // The chord of the end values lies along the local x axis.
      V3 x1 = corot::to_v3(el.x1);
      V3 x2 = corot::to_v3(el.x2);
      if (bar.offsets) {
        // With offsets the bar ends are not the nodes: each end is the node plus its offset turned
        // by that node's rotation. The nodal translations are added where the chord length is
        // formed.
        x1 = corot::to_v3(bar.p1) + rotation_of(corot::segment(d, 3)) * corot::to_v3(bar.offsets->ecc_or);
        x2 = corot::to_v3(bar.p2) + rotation_of(corot::segment(d, 9)) * corot::to_v3(bar.offsets->ecc_ex);
      }
      // The deformed length is needed, not l0, because equilibrium holds on the chord as it now
      // lies.
      const double ln = (x2 + corot::segment(d, 6) - x1 - corot::segment(d, 0)).norm();
      EXPECT_LE((f1 + f2).norm(), 1e-12 * scale);
      // Moments are taken about end 1. End 2 lies at (ln, 0, 0) in the local frame, so f2 adds the
      // moment of that arm to the two end moments.
      EXPECT_LE((m1 + m2 + V3(ln, 0.0, 0.0).cross(f2)).norm(), 1e-12 * scale);
      // Without offsets the nodal forces are these end forces in global axes (the moments
      // through T^T); the frame's turn keeps their sizes.
      if (!bar.offsets) {
        EXPECT_NEAR(corot::segment(r->force, 6).norm(), f2.norm(), 1e-12 * scale);
        // The nodal moments are conjugate to changes of the rotation vector, not to spins. The
        // inverse transpose of T turns them back into plain moments, whose size can then be
        // compared with that of the local ones.
        const M3 t2 = corot::tangent_operator(corot::segment(d, 9),
                                              rotation_series_coefficients(corot::segment(d, 9).norm()));
        EXPECT_NEAR((t2.transpose().inverse() * corot::segment(r->force, 9)).norm(), m2.norm(), 1e-12 * scale);
      }
    }
  }
}

TEST(CorotElement, RefusalsInOrderWithTheirTexts) {
  const CorotBar bar = straight_bar();
  const CorotElement el = bar.element();
  CorotBar offset_bar = bar;
  offset_bar.offsets = CorotOffsets{{0.0, 0.1, 0.0}, {}};
  const CorotElement offset_el = offset_bar.element();
  // This is pi - 0.04, so the refusal comes before the rotation vector reaches pi, although the
  // message names pi as the limit.
  constexpr double kLimit = 3.101592653589793;

  Vec12 collapsed{};
  // Node 2 ends 1e-6 from node 1, and 1e-6 over the length 2 gives the ratio 5e-7, under the bound
  // of 1e-6.
  collapsed[6] = -2.0 + 5e-7 * 2.0;
  Vec12 collapsed_and_twisted = collapsed;
  // A twist of 1.6 alone would break the guard with 0.8 at each end. Joined to the collapsed chord
  // it shows that the chord is checked first.
  collapsed_and_twisted[9] = 1.6;
  Vec12 collapsed_beyond_chart = collapsed;
  // Joins a collapsed chord to a rotation at the limit, to show that nodal rotations are checked
  // before the chord.
  collapsed_beyond_chart[10] = kLimit;
  // Both nodes are over the limit with different angles, so the reported value, 3.1116 and not
  // 3.1016, tells which node was named.
  Vec12 both_over = with_rotation(3, {kLimit + 0.01, 0.0, 0.0});
  both_over[9] = kLimit;
  struct Case {
    const char* name;
    const CorotElement* element;
    Vec12 d;
    CorotElementError::Kind kind;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {"twist 1.6", &el, with_rotation(9, {1.6, 0.0, 0.0}),
       CorotElementError::Kind::LocalRotationGuard, 0.8,
       "local deformational rotation |s| = 0.800 exceeds the EICR small-local-rotation guard "
       "0.7 (refine the mesh or add substeps)"},
      {"chart node 2", &el, with_rotation(9, {0.0, kLimit, 0.0}),
       CorotElementError::Kind::RotationChartLimit, kLimit,
       "nodal rotation |theta| = 3.102 rad reaches the v1 rotation-vector chart limit (pi); "
       "rotations beyond pi need a later NL-2.x lift"},
      {"chart both, node 1 reported", &el, both_over, CorotElementError::Kind::RotationChartLimit,
       kLimit + 0.01,
       "nodal rotation |theta| = 3.112 rad reaches the v1 rotation-vector chart limit (pi); "
       "rotations beyond pi need a later NL-2.x lift"},
      {"chart with offsets", &offset_el, with_rotation(3, {0.0, 0.0, kLimit}),
       CorotElementError::Kind::RotationChartLimit, kLimit,
       "nodal rotation |theta| = 3.102 rad reaches the v1 rotation-vector chart limit (pi); "
       "rotations beyond pi need a later NL-2.x lift"},
      {"chord", &el, collapsed, CorotElementError::Kind::ChordCollapsed, 5e-7,
       "deformed chord collapsed (ln/l0 = 5.000e-7)"},
      {"chord before guard", &el, collapsed_and_twisted, CorotElementError::Kind::ChordCollapsed,
       5e-7, "deformed chord collapsed (ln/l0 = 5.000e-7)"},
      {"chart before chord", &el, collapsed_beyond_chart,
       CorotElementError::Kind::RotationChartLimit, kLimit,
       "nodal rotation |theta| = 3.102 rad reaches the v1 rotation-vector chart limit (pi); "
       "rotations beyond pi need a later NL-2.x lift"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = corot_element_response(*c.element, c.d);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, c.kind);
    EXPECT_NEAR(r.error().value, c.value, 1e-12);
    EXPECT_EQ(r.error().message(), c.text);
  }
  EXPECT_EQ((CorotElementError{CorotElementError::Kind::ChordCollapsed, 1.234e-4}.message()),
            "deformed chord collapsed (ln/l0 = 1.234e-4)");
  // The ratio is printed with four significant digits, so 1.23456e-5 appears as 1.235e-5.
  EXPECT_EQ((CorotElementError{CorotElementError::Kind::AuxiliaryParallel, 1.23456e-5}.message()),
            "auxiliary vector parallel to the chord (|e1 x p| = 1.235e-5)");
  EXPECT_EQ((CorotElementError{CorotElementError::Kind::LocalRotationGuard, 0.75}.code()), 2);
}

TEST(CorotElement, BoundsAreStrictAndNanPasses) {
  const CorotBar bar = straight_bar();
  const CorotElement el = bar.element();

  // Chord of exactly 1e-6 l0 (turned onto global Z so the frame stays defined): it passes
  // the chord check and meets the guard instead; one step shorter collapses.
  const double exact = 1e-6 * el.l0;
  Vec12 chord{};
  // Moving node 2 by -2 along x cancels the bar's length exactly, and the lift along z alone then
  // sets the chord. Writing -2 + 2e-6 into one entry would round and miss the bound. The chord now
  // stands at a right angle to the unturned nodes, which is why the guard refuses this state.
  chord[6] = -2.0;
  chord[8] = exact;
  const auto at_bound = corot_element_response(el, chord);
  ASSERT_FALSE(at_bound.has_value());
  EXPECT_EQ(at_bound.error().kind, CorotElementError::Kind::LocalRotationGuard);
  chord[8] = std::nextafter(exact, 0.0);
  EXPECT_EQ(corot_element_response(el, chord).error().kind,
            CorotElementError::Kind::ChordCollapsed);

  // Bending angles a few roundings either side of 0.7: the scan meets both verdicts, every
  // refusal reports an angle above 0.7 and every state that passes has one of at most 0.7
  // (its rotation vector rounded from it).
  int passed = 0;
  int refused = 0;
  double t = 0.7;
  // Starts 400 representable values below 0.7; the 800 steps that follow go as far past it, so
  // both verdicts must appear whichever way the angle rounds.
  for (int k = 0; k < 400; ++k) t = std::nextafter(t, 0.0);
  for (int k = 0; k < 800; ++k, t = std::nextafter(t, 1.0)) {
    const auto r = corot_element_response(el, with_rotation(9, {0.0, 0.0, t}));
    if (r) {
      ++passed;
      // Deformation 6 is end 2's rotation about z. One representable value above 0.7 is allowed,
      // since it is rebuilt from the angle that was checked and may round upwards.
      EXPECT_LE(r->deformation[6], std::nextafter(0.7, 1.0));
    } else {
      ++refused;
      EXPECT_EQ(r.error().kind, CorotElementError::Kind::LocalRotationGuard);
      EXPECT_GT(r.error().value, 0.7);
    }
  }
  EXPECT_GT(passed, 0);
  EXPECT_GT(refused, 0);

  // Here equality already refuses, unlike the chord and guard bounds, which let the exact limit
  // through.
  const auto at_chart = corot_element_response(el, with_rotation(3, {3.101592653589793, 0, 0}));
  EXPECT_EQ(at_chart.error().kind, CorotElementError::Kind::RotationChartLimit);

  Vec12 nan_d{};
  nan_d[7] = std::numeric_limits<double>::quiet_NaN();
  const auto with_nan = corot_element_response(el, nan_d);
  // A comparison with NaN is false, so no bound refuses the state and the NaN travels on into the
  // forces, where a caller can see it.
  ASSERT_TRUE(with_nan.has_value());
  EXPECT_TRUE(std::isnan(with_nan->force[6]));
}

TEST(CorotElement, ZeroOffsetsAndSoilAddOnlyWhatTheyShould) {
  std::mt19937_64 rng(7);
  CorotBar plain = {};
  CorotBar zero_offsets = plain;
  zero_offsets.offsets = CorotOffsets{};
  CorotBar soil = plain;
  soil.soil = true;
  for (int k = 0; k < 5; ++k) {
    Vec12 d = rigid_motion(plain.p1, plain.p2, random_vector(rng, 2.0), V3::Zero(),
                           random_vector(rng, 1.0));
    // The disturbance grows with k from 0.01 to 0.05 and gives the entries different values, so
    // the bar is really loaded beyond the rigid motion.
    for (int i = 0; i < 12; ++i) d[i] += 0.01 * (k + 1) * std::sin(i + 1.0);
    const auto a = corot_element_response(plain.element(), d);
    const auto b = corot_element_response(zero_offsets.element(), d);
    const auto c = corot_element_response(soil.element(), d);
    ASSERT_TRUE(a && b && c);
    // Exact equality is intended: offsets of zero must give the same bits as no offsets, not just
    // close values.
    EXPECT_EQ(a->force, b->force);
    EXPECT_EQ(a->tangent, b->tangent);
    EXPECT_EQ(a->local_force, b->local_force);
    EXPECT_EQ(a->deformation, b->deformation);
    const Mat12 k_soil = *soil.element().k_soil;
    // The soil acts on the total displacements d and not on the deformations, so a rigid motion
    // loads it too. It adds a linear force and a constant tangent and leaves the bar's own
    // deformations alone.
    const EigenVec12 expected = to_eigen(a->force) + to_eigen(k_soil) * to_eigen(d);
    EXPECT_LE((to_eigen(c->force) - expected).cwiseAbs().maxCoeff(),
              1e-14 * expected.cwiseAbs().maxCoeff());
    EXPECT_EQ(to_eigen(c->tangent), to_eigen(a->tangent) + to_eigen(k_soil));
    EXPECT_EQ(c->deformation, a->deformation);
  }
}

/// Strain energy of the element at d: 1/2 dn^T k_def dn, the work n0 ubar of the axial force it
/// carries from its reference state, plus the soil's 1/2 d^T k_soil d.
double strain_energy(const CorotElement& el, const Vec12& d) {
  // The result is read without a test, so d must be a state that the element accepts. The map
  // below views the deformations inside r and copies nothing, so r has to outlive it.
  const auto r = corot_element_response(el, d);
  const auto dn = Eigen::Map<const Eigen::Matrix<double, 7, 1>>(r->deformation.data());
  const auto k_def = Eigen::Map<const Eigen::Matrix<double, 7, 7, Eigen::RowMajor>>(el.k_def.data.data());
  double e = 0.5 * dn.dot(k_def * dn) + el.n0 * dn(0);
  if (el.k_soil) e += 0.5 * to_eigen(d).dot(to_eigen(*el.k_soil) * to_eigen(d));
  return e;
}

TEST(CorotElement, TangentAndForceMatchFiniteDifferences) {
  struct Case {
    const char* name;
    CorotBar bar;
    /// The axial force carried from the reference state, a fraction of the bar's Euler load.
    double n0 = 0.0;
  };
  CorotBar offsets = {};
  offsets.offsets = CorotOffsets{{0.15, -0.1, 0.3}, {-0.2, 0.25, 0.0}};
  CorotBar soil = {};
  soil.soil = true;
  CorotBar released = {};
  released.releases = kReleasedOrigin;
  CorotBar everything = offsets;
  everything.soil = true;
  everything.releases = kReleasedOrigin;
  const Case cases[] = {{"plain", CorotBar{}},
                        {"offsets", offsets},
                        {"soil", soil},
                        {"releases", released},
                        {"offsets, soil, releases", everything},
                        {"compression carried", CorotBar{}, -0.5},
                        {"tension carried, offsets, soil, releases", everything, 0.5}};
  constexpr double h = 1e-6;
  std::mt19937_64 rng(42);
  for (const Case& c : cases) {
    CorotElement el = c.bar.element();
    // k_local(11, 11) is about 4 EI / L.
    el.n0 = c.n0 * std::numbers::pi * std::numbers::pi * el.k_local(11, 11) / (4.0 * el.l0);
    for (int k = 0; k < 8; ++k) {
      // A large rigid rotation with deformations of a few percent on top.
      Vec12 d = rigid_motion(c.bar.p1, c.bar.p2, random_vector(rng, 2.6), V3::Zero(),
                             random_vector(rng, 1.0));
      for (int i : {0, 1, 2, 6, 7, 8}) d[i] += std::uniform_real_distribution<double>(-0.05, 0.05)(rng);
      // Each node gets its own extra rotation, so the two ends differ and the bar bends and
      // twists, not just turns.
      for (int first : {3, 9}) {
        const V3 dt = random_vector(rng, 0.25);
        for (int i = 0; i < 3; ++i) d[first + i] += dt(i);
      }
      SCOPED_TRACE(std::string(c.name) + " state " + std::to_string(k));
      const auto r = corot_element_response(el, d);
      ASSERT_TRUE(r.has_value()) << r.error().message();
      const double k_scale = max_abs(r->tangent);
      double energy_err = 0.0;
      double force_scale = 0.0;
      for (int j = 0; j < 12; ++j) {
        Vec12 dp = d;
        Vec12 dm = d;
        dp[j] += h;
        dm[j] -= h;
        const auto rp = corot_element_response(el, dp);
        const auto rm = corot_element_response(el, dm);
        const EigenVec12 column = (to_eigen(rp->force) - to_eigen(rm->force)) / (2.0 * h);
        // Column j of the tangent is the change of the whole force vector with displacement j. The
        // error is measured against the largest tangent entry because many entries are near zero.
        EXPECT_LE((column - to_eigen(r->tangent).col(j)).cwiseAbs().maxCoeff(), 1e-7 * k_scale)
            << "column " << j;
        // The force must be the gradient of the energy. This catches a force and tangent that
        // agree with each other but derive from no energy.
        const double de = (strain_energy(el, dp) - strain_energy(el, dm)) / (2.0 * h);
        energy_err = std::max(energy_err, std::abs(de - r->force[j]));
        force_scale = std::max(force_scale, std::abs(r->force[j]));
      }
      EXPECT_LE(energy_err, 1e-6 * force_scale);
      const Eigen12 kt = to_eigen(r->tangent);
      // A tangent that is the second derivative of an energy is symmetric, also away from
      // equilibrium and with offsets present.
      EXPECT_LE((kt - kt.transpose()).cwiseAbs().maxCoeff(), 1e-9 * k_scale);
    }
  }
}

TEST(CorotElement, RotationBlocksMatchFiniteDifferences) {
  std::mt19937_64 rng(99);
  constexpr double h = 1e-6;
  for (int k = 0; k < 10; ++k) {
    const V3 theta = random_vector(rng, 2.9);
    const V3 v = random_vector(rng, 3.0);
    const V3 e = random_vector(rng, 0.5);
    const V3 f = random_vector(rng, 4.0);
    const auto t_of = [](const V3& th) {
      return corot::tangent_operator(th, rotation_series_coefficients(th.norm()));
    };
    const auto linked = [&](const V3& th) {
      // The moment that a force f at the offset end brings to the node: the turned arm crossed
      // with f, then mapped by T^T. Both the arm and T depend on theta, so the block under test
      // has to hold both derivatives.
      return V3(t_of(th).transpose() * (rotation_of(th) * e).cross(f));
    };
    const M3 z = corot::to_m3(rotation_tangent_transpose_derivative(corot::to_vec3(theta),
                                                                    corot::to_vec3(v)));
    const M3 lambda = corot::to_m3(offset_link_geometric_block(
        corot::to_vec3(theta), corot::to_mat3(t_of(theta)), corot::to_vec3(rotation_of(theta) * e),
        corot::to_vec3(f)));
    for (int j = 0; j < 3; ++j) {
      const V3 step = h * V3::Unit(j);
      const V3 dz = (t_of(theta + step).transpose() * v - t_of(theta - step).transpose() * v) / (2 * h);
      const V3 dl = (linked(theta + step) - linked(theta - step)) / (2 * h);
      // Adding 1 to the norm makes the bound absolute for small blocks and relative for large
      // ones.
      EXPECT_LE((dz - z.col(j)).norm(), 1e-8 * (1.0 + z.norm()));
      EXPECT_LE((dl - lambda.col(j)).norm(), 1e-8 * (1.0 + lambda.norm()));
    }
  }
}

TEST(CorotElement, SeriesMeetClosedFormsAtTheThreshold) {
  const RotationSeries closed = rotation_series_coefficients(0.25);
  // 0.25 itself uses the closed forms and the next value below uses the series. The angles differ
  // by one rounding, so a larger gap would come from the formulas.
  const RotationSeries series = rotation_series_coefficients(std::nextafter(0.25, 0.0));
  EXPECT_NEAR(series.c0, closed.c0, 1e-15);
  EXPECT_NEAR(series.c1, closed.c1, 1e-15);
  EXPECT_NEAR(series.c2, closed.c2, 1e-14);
  EXPECT_NEAR(series.c3, closed.c3, 1e-13);
  EXPECT_NEAR(series.c4, closed.c4, 1e-12);
  const RotationSeries zero = rotation_series_coefficients(0.0);
  // At zero just the leading term of each series is left, so the values can be compared exactly.
  EXPECT_EQ(zero.c0, 1.0);
  EXPECT_EQ(zero.c1, 0.5);
  EXPECT_EQ(zero.c3, -1.0 / 12.0);

  // The tangent on both sides of the threshold.
  const CorotElement el = CorotBar{}.element();
  const V3 axis = V3(0.3, -0.5, 0.8).normalized();
  Vec12 below{};
  Vec12 at{};
  for (int i = 0; i < 3; ++i) {
    // Node 1 is placed at the threshold and just under it, while node 2 stays at 0.1 in both
    // states, so any jump in the tangent comes from node 1's change of formula.
    below[3 + i] = std::nextafter(0.25, 0.0) * axis(i);
    at[3 + i] = 0.25 * axis(i);
    below[9 + i] = at[9 + i] = 0.1 * axis(i);
  }
  const auto rb = corot_element_response(el, below);
  const auto ra = corot_element_response(el, at);
  EXPECT_LE((to_eigen(rb->tangent) - to_eigen(ra->tangent)).cwiseAbs().maxCoeff(),
            1e-9 * max_abs(ra->tangent));
}

TEST(CorotElement, BlockHelpersAgreeWithTheirDefinitions) {
  // H^T m = T(s)^-T m varies along the local spin w (ds = H dw) as D dw; P D^T + A H against
  // central differences of T(s)^-T m in s.
  std::mt19937_64 rng(5);
  Mat12x3 p;
  Mat12x3 a;
  // Random blocks will do, since the result is linear in both p and a and nothing in the formula
  // ties them to a real element.
  for (double& v : p.data) v = std::uniform_real_distribution<double>(-1, 1)(rng);
  for (double& v : a.data) v = std::uniform_real_distribution<double>(-1, 1)(rng);
  const auto t_of = [](const V3& th) { return corot::tangent_operator(th, rotation_series_coefficients(th.norm())); };
  const V3 s(0.2, -0.4, 0.3);
  const M3 h = t_of(s).inverse();
  const V3 m(3.0, -1.0, 2.0);
  constexpr double step = 1e-6;
  M3 dx_ds;
  for (int j = 0; j < 3; ++j) {
    const V3 ds = step * V3::Unit(j);
    dx_ds.col(j) = (t_of(s + ds).transpose().inverse() * m - t_of(s - ds).transpose().inverse() * m) / (2 * step);
  }
  // Chain rule: the differences give the change with s, and ds = H dw turns it into the change
  // with the spin w.
  const M3 d = dx_ds * h;
  const Mat12x3 out = moment_map_derivative_block(corot::to_vec3(m), corot::to_vec3(s), corot::to_mat3(h), p, a);
  const Mat12x3 ph = mat12x3_mul_mat3(p, corot::to_mat3(h));
  for (std::size_t r = 0; r < 12; ++r) {
    for (std::size_t k = 0; k < 3; ++k) {
      double expected = 0.0;
      double expected_ph = 0.0;
      for (std::size_t j = 0; j < 3; ++j) {
        // d(k, j) is read with its indices swapped for the transpose in P D^T, while h(j, k) is
        // read straight for A H.
        expected += p(r, j) * d(k, j) + a(r, j) * h(j, k);
        // The sum runs over the second index of h, so the product checked here is P H^T and not P
        // H; a caller has to pass H untransposed.
        expected_ph += p(r, j) * h(k, j);
      }
      EXPECT_NEAR(out(r, k), expected, 1e-8);
      EXPECT_NEAR(ph(r, k), expected_ph, 1e-14);
    }
  }
}

}  // namespace
}  // namespace ksn::elements
