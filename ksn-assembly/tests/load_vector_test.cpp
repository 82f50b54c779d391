// Load vectors: fixed-end loads of every load kind, the full-layout and free vectors,
// imposed support displacements and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "assembly_test_models.hpp"
#include "ksn/assembly/bedded_bar.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/elements/bar_stiffness.hpp"

namespace ksn::assembly {
namespace {

using elements::Vec12;
using model::LoadFrame;
using testmodels::prepare;
using testmodels::rigid;
using testmodels::single_bar;

// Span of the default `single_bar()`; the expected numbers below are worked out for it, so a
// different default length would invalidate them.
constexpr double kL = 6.0;
constexpr double kEA = testmodels::kE * testmodels::kArea;
constexpr double kEIy = testmodels::kE * testmodels::kIy;
constexpr double kEIz = testmodels::kE * testmodels::kIz;

// Binds the parts of one prepared model together. Elements, DOF map and support frames have to
// describe the same model, as the loads are assembled through all of them.
std::expected<CaseLoads, AssemblyError> assemble(const testmodels::Prepared& p,
                                                 std::vector<model::Load> loads) {
  return assemble_load_vector(loads, p.index, p.elements, p.dofs, p.frames);
}

// The tolerance follows the largest expected component, with a floor of 1. Components that should
// be zero are thereby allowed the rounding left by the large ones.
void expect_vec_near(const Vec12& got, const Vec12& want, const std::string& what) {
  double scale = 1.0;
  for (const double w : want) scale = std::max(scale, std::abs(w));
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_NEAR(got[i], want[i], 1e-12 * scale) << what << " component " << i;
  }
}

// `expected` is the equivalent load on both ends in bar axes: ux, uy, uz, rx, ry, rz at the
// origin, then the same at the extremity.
struct FixedEndCase {
  const char* name;
  model::Load load;
  Vec12 expected;
  /// Section of the bar; constant when absent.
  std::optional<model::SectionKind> section = std::nullopt;
};

// Compares each load kind with closed-form fixed-end values. A positive z load gives a negative ry
// moment at the origin and a positive one at the extremity, while a y load gives the opposite
// signs on rz. For example, qz = -10 over 6 gives qL/2 = -30 per end and moments of +30 and -30.
TEST(LoadVector, FixedEndLoadsOfEveryBarLoadKind) {
  using namespace model;
  // The load of 27 sits 2 from the origin and 4 from the extremity. Axially it splits 18 and 9;
  // across, the cubic shapes give 20 and 7; the end moments are 27 * 2 * 16 / 36 = 24 and 27 * 4 *
  // 4 / 36 = 12.
  const double third = 1.0 / 3.0;
  const double w = testmodels::kArea * 2500.0 * -9.81;  // self weight per metre: -2943
  const Props a = testmodels::props(1.0);
  // The triangle of peak 5 gives 7qL/20 = 10.5 and qL²/20 = 9 at its high end, 3qL/20 = 4.5 and
  // qL²/30 = 6 at the other. The tapers scale the same results: an area growing from 1 to 2 has
  // mean 1.5, its integral over the first half is 0.5 + 0.125 = 0.625, and weighted by the bump
  // 4x(1 - x) it is 1.
  const FixedEndCase cases[] = {
      {"uniform qz = -10, local",
       BarUniform{LoadFrame::Local, 1, 0, 0, -10},
       {0, 0, -30, 0, 30, 0, 0, 0, -30, 0, -30, 0}},
      {"uniform qy = 4, global",
       BarUniform{LoadFrame::Global, 1, 0, 4, 0},
       {0, 12, 0, 0, 0, 12, 0, 12, 0, 0, 0, -12}},
      {"triangle qz peaking at the origin",
       BarLinear{LoadFrame::Local, 1, 0, 0, 5, 0, 0, 0, 0.0, 1.0},
       {0, 0, 10.5, 0, -9, 0, 0, 0, 4.5, 0, 6, 0}},
      {"linear from x1 = -0.5 takes the full-span form, w1 at the origin",
       BarLinear{LoadFrame::Local, 1, 0, 0, 5, 0, 0, 0, -0.5, 1.0},
       {0, 0, 10.5, 0, -9, 0, 0, 0, 4.5, 0, 6, 0}},
      {"linear with x1 = 1, x2 = 0 puts w1 at the extremity",
       BarLinear{LoadFrame::Local, 1, 0, 0, 5, 0, 0, 0, 1.0, 0.0},
       {0, 0, 4.5, 0, -6, 0, 0, 0, 10.5, 0, 9, 0}},
      {"uniform on the first half (qx and qz = 8)",
       BarLinear{LoadFrame::Local, 1, 8, 0, 8, 8, 0, 8, 0.0, 0.5},
       {18, 0, 19.5, 0, -16.5, 0, 6, 0, 4.5, 0, 7.5, 0}},
      {"linear on a point segment", BarLinear{LoadFrame::Local, 1, 1, 2, 3, 4, 5, 6, 0.4, 0.4}, {}},
      {"parabolic bump 0, 3, 0 in z",
       BarParabolic{LoadFrame::Local, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0},
       {0, 0, 6, 0, -7.2, 0, 0, 0, 6, 0, 7.2, 0}},
      {"parabolic with equal values is uniform",
       BarParabolic{LoadFrame::Local, 1, 0, 2, 0, 0, 2, 0, 0, 2, 0},
       {0, 6, 0, 0, 0, 6, 0, 6, 0, 0, 0, -6}},
      {"concentrated 27 at a third span",
       BarConcentrated{LoadFrame::Local, 1, third, 27, 27, 27},
       {18, 20, 20, 0, -24, 24, 9, 7, 7, 0, 12, -12}},
      {"concentrated at 1.3 extrapolates the shape functions",
       BarConcentrated{LoadFrame::Local, 1, 1.3, 0, 0, 1},
       {0, 0, 0.324, 0, -0.702, 0, 0, 0, 0.676, 0, -3.042, 0}},
      {"imposed axial strain",
       ImposedStrain{1, 1e-4, 0, 0, 0},
       {-kEA * 1e-4, 0, 0, 0, 0, 0, kEA * 1e-4, 0, 0, 0, 0, 0}},
      {"thermal dt = 20, gy = 5, gz = 10 on a clamped bar",
       Thermal{1, 20, 5, 10},
       {-kEA * 2.4e-4, 0, 0, 0, -kEIy * 1.2e-4, kEIz * 6e-5, kEA * 2.4e-4, 0, 0, 0, kEIy * 1.2e-4,
        -kEIz * 6e-5}},
      {"self weight",
       SelfWeight{0, 0, -9.81},
       {0, 0, 3 * w, 0, -3 * w, 0, 0, 0, 3 * w, 0, 3 * w, 0}},
      {"self weight of a linear taper (area doubling): uniform plus triangle",
       SelfWeight{0, 0, -9.81},
       {0, 0, 3 * w + 0.9 * w, 0, -(3 * w + 1.2 * w), 0, 0, 0, 3 * w + 2.1 * w, 0, 3 * w + 1.8 * w,
        0},
       SectionKind{VarLin{a, testmodels::props(2.0), U'y'}}},
      {"self weight of a parabolic haunch 1.4, 1, 1.4: uniform minus a bump",
       SelfWeight{0, 0, -9.81},
       {0, 0, 4.2 * w - 0.8 * w, 0, -(4.2 * w - 0.96 * w), 0, 0, 0, 4.2 * w - 0.8 * w, 0,
        4.2 * w - 0.96 * w, 0},
       SectionKind{VarPara{testmodels::props(1.4), a, testmodels::props(1.4)}}},
      {"imposed axial strain on a linear taper integrates the area",
       ImposedStrain{1, 1e-4, 0, 0, 0},
       {-1.5 * kEA * 1e-4, 0, 0, 0, 0, 0, 1.5 * kEA * 1e-4, 0, 0, 0, 0, 0},
       SectionKind{VarLin{a, testmodels::props(2.0), U'z'}}},
      {"linear strain segment on a taper: area integrated over [0, 0.5]",
       ImposedStrainLinear{1, 0.0, 0.5, {1e-4, 0, 0, 0}, {1e-4, 0, 0, 0}},
       {-0.625 * kEA * 1e-4, 0, 0, 0, 0, 0, 0.625 * kEA * 1e-4, 0, 0, 0, 0, 0},
       SectionKind{VarLin{a, testmodels::props(2.0), U'z'}}},
      {"parabolic strain 0, e, 0 on a taper",
       ImposedStrainParabolic{1, {}, {1e-4, 0, 0, 0}, {}},
       {-kEA * 1e-4, 0, 0, 0, 0, 0, kEA * 1e-4, 0, 0, 0, 0, 0},
       SectionKind{VarLin{a, testmodels::props(2.0), U'z'}}},
      {"dislocation before the origin takes the origin's rigidity on a taper",
       Dislocation{1, -0.3, {1e-3, 0, 0, 0}},
       {-kEA * 1e-3 / kL, 0, 0, 0, 0, 0, kEA * 1e-3 / kL, 0, 0, 0, 0, 0},
       SectionKind{VarLin{a, testmodels::props(2.0), U'z'}}},
      {"shear dislocation beyond the extremity takes its rigidity on a taper",
       ShearDislocation{1, 1.7, 1e-3, 0},
       {0, 24 * kEIz * 1e-3 / (kL * kL * kL), 0, 0, 0, 12 * kEIz * 1e-3 / (kL * kL), 0,
        -24 * kEIz * 1e-3 / (kL * kL * kL), 0, 0, 0, 12 * kEIz * 1e-3 / (kL * kL)},
       SectionKind{VarLin{a, testmodels::props(2.0), U'z'}}},
  };
  for (const FixedEndCase& c : cases) {
    model::Model m = single_bar();
    m.supports = {rigid(1)};
    // The section has to change before `prepare`, which derives the elements from the model.
    if (c.section) m.sections[0].kind = *c.section;
    const testmodels::Prepared p = prepare(m);
    const auto loads = assemble(p, {c.load});
    ASSERT_TRUE(loads.has_value()) << c.name;
    ASSERT_EQ(loads->bar_loads.size(), 1u);
    // `bar_loads` is in bar axes, one vector per element; `full` below is the same load brought to
    // the nodes, with blocked DOFs still included.
    expect_vec_near(loads->bar_loads[0], c.expected, c.name);
    // A bar along global X with no support frames: the node-side image is the vector.
    for (std::size_t i = 0; i < 12; ++i) {
      EXPECT_NEAR(loads->full[i], c.expected[i], 1e-9 * (1.0 + std::abs(c.expected[i]))) << c.name;
    }
    // Node 1 is clamped: the right-hand side is node 2's share.
    ASSERT_EQ(loads->free.size(), 6u);
    // Exact equality is meant: with no turned frame at node 2, its six components pass into `free`
    // without any arithmetic.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(loads->free[i], loads->full[6 + i]) << c.name;
  }
}

/// End displacements of a bar free at the origin's clamp: the deformation that an
/// imposed strain field produces on a cantilever.
struct FreeDeformationCase {
  const char* name;
  model::Load load;
  // The first six components stay zero, as the origin is held; the last six are the tip's movement
  // under the strain alone.
  Vec12 u_free;
  /// Sign of the relation F = sign k u_free.
  double sign = 1.0;
};

// Uses the identity that the equivalent loads of an imposed strain are those that would produce
// the same free deformation, F = k u_free. For a uniform axial strain the tip moves ex * L, and
// EA/L times that gives EA * ex at the extremity and its opposite at the origin.
TEST(LoadVector, StrainLoadsAreTheStiffnessTimesTheFreeDeformation) {
  using namespace model;
  const double ex = 2e-4, kx = 3e-4, ky = -5e-4, kz = 4e-4, k1 = 1e-4, k2 = 7e-4;
  // Distance of the quarter-span dislocation from the origin, 1.5. A kink there swings the tip
  // with the remaining arm kL - a = 4.5.
  const double a = 0.25 * kL;
  const double alpha = 1.2e-5;
  // Each tip movement is the curvature integrated with its arm to the tip. On the middle half, kz
  // acts over a length of 3 centred 3 from the tip, hence 9 kz; its bounds are given as 0.75,
  // 0.25, so their order must not matter. Terms in ky turn the tip by -ky, because a positive ry
  // moves the far end towards -z.
  const FreeDeformationCase cases[] = {
      {"uniform strain",
       ImposedStrain{1, ex, kx, ky, kz},
       {0, 0, 0, 0, 0, 0, ex * kL, kz * kL * kL / 2, ky * kL * kL / 2, kx * kL, -ky * kL, kz * kL}},
      {"curvature varying linearly over the span",
       ImposedStrainLinear{1, 0.0, 1.0, {0, 0, 0, k1}, {0, 0, 0, k2}},
       {0, 0, 0, 0, 0, 0, 0, kL * kL * (2 * k1 + k2) / 6, 0, 0, 0, kL * (k1 + k2) / 2}},
      {"strain on the middle half only",
       ImposedStrainLinear{1, 0.75, 0.25, {ex, 0, 0, kz}, {ex, 0, 0, kz}},
       {0, 0, 0, 0, 0, 0, ex * kL / 2, 9.0 * kz, 0, 0, 0, kz * kL / 2}},
      {"parabolic curvature 0, k, 0",
       ImposedStrainParabolic{1, {0, 0, 0, 0}, {0, 0, ky, kz}, {0, 0, 0, 0}},
       {0, 0, 0, 0, 0, 0, 0, kz * kL * kL / 3, ky * kL * kL / 3, 0, -2 * ky * kL / 3,
        2 * kz * kL / 3}},
      {"dislocation at a quarter span",
       Dislocation{1, 0.25, {ex, kx, ky, kz}},
       {0, 0, 0, 0, 0, 0, ex, kz * (kL - a), ky * (kL - a), kx, -ky, kz}},
      {"dislocation beyond the extremity acts at it",
       Dislocation{1, 1.3, {0, 0, ky, kz}},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -ky, kz}},
      // A warmer face is the convex one: the free tip bends towards the cooler face.
      {"thermal: uniform change and gradients",
       Thermal{1, 15, 40, -25},
       {0, 0, 0, 0, 0, 0, alpha * 15 * kL, -alpha * 40 * kL * kL / 2, -alpha * -25 * kL * kL / 2, 0,
        alpha * -25 * kL, -alpha * 40 * kL}},
      // The slip is that of the origin side relative to the extremity side.
      {"shear dislocation at 0.2",
       ShearDislocation{1, 0.2, 1e-3, -2e-3},
       {0, 0, 0, 0, 0, 0, 0, 1e-3, -2e-3, 0, 0, 0},
       -1.0},
      {"shear dislocation at 0.7 is the same",
       ShearDislocation{1, 0.7, 1e-3, -2e-3},
       {0, 0, 0, 0, 0, 0, 0, 1e-3, -2e-3, 0, 0, 0},
       -1.0},
  };
  // One model without supports serves all cases: only the element vectors in bar axes are read,
  // and the cases change nothing in it.
  const testmodels::Prepared p = prepare(single_bar());
  for (const FreeDeformationCase& c : cases) {
    const auto loads = assemble(p, {c.load});
    ASSERT_TRUE(loads.has_value()) << c.name;
    // The stiffness here is the element's own in bar axes, matching the axes of `bar_loads`.
    Vec12 want = elements::mat12_mul_vec(p.elements[0].k_local, c.u_free);
    for (double& v : want) v *= c.sign;
    // The stiffness multiplies small strains into large forces, so the tolerance is relative to
    // the largest component of each case.
    double scale = 1.0;
    for (const double v : want) scale = std::max(scale, std::abs(v));
    for (std::size_t i = 0; i < 12; ++i) {
      EXPECT_NEAR(loads->bar_loads[0][i], want[i], 1e-9 * scale) << c.name << " component " << i;
    }
  }
}

// A bar cut into pieces over a bed of zero moduli is the bare bar: a jump taken by its piece,
// split at the point, must give the bare bar's equivalent loads, at a node of the pieces too.
TEST(LoadVector, JumpOnBarInPiecesIsTheBareBarsWithoutBed) {
  using namespace model;
  const testmodels::Prepared p = prepare(single_bar());
  const BarElement& bare = p.elements[0];
  // Works on a copy so that the unbedded element remains as the reference. Its single zone has
  // zero moduli over the whole span, so cutting the bar must not alter its equivalent loads.
  BarElement cut = bare;
  const std::vector<SoilZone> zones = {{{0.0, 0.0, 0.0, 0.0}, kL}};
  cut.bed = BarBed{{}, zones, bed_chain(bare.section_kind, bare.e, bare.g, zones, kL, 3)};
  // The positions cover the interior of a piece (0.25, 0.5, 0.7), the thirds of the span where
  // pieces meet, and both bar ends, where a jump has no piece on one side.
  const Load loads[] = {
      Dislocation{1, 0.25, {2e-4, 3e-4, -5e-4, 4e-4}},
      Dislocation{1, 0.5, {0.0, 0.0, -5e-4, 4e-4}},
      Dislocation{1, 1.0 / 3.0, {2e-4, 3e-4, -5e-4, 4e-4}},
      Dislocation{1, 1.0, {0.0, 0.0, -5e-4, 4e-4}},
      Dislocation{1, 0.0, {0.0, 0.0, -5e-4, 4e-4}},
      ShearDislocation{1, 0.7, 1e-3, -2e-3},
      ShearDislocation{1, 2.0 / 3.0, 1e-3, -2e-3},
  };
  for (const Load& load : loads) {
    const std::optional<Vec12> want = local_bar_load(bare, load);
    const std::optional<BeddedLoad> got = bedded_bar_load(cut, load);
    ASSERT_TRUE(want && got);
    // Starts from zero, unlike the other scales, so the comparison is purely relative; every load
    // listed has a non-zero component to set it.
    double scale = 0.0;
    for (const double v : *want) scale = std::max(scale, std::abs(v));
    for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR(got->ends[i], (*want)[i], 1e-9 * scale) << i;
    // Besides the end loads, the bedded result must report the jump itself.
    ASSERT_TRUE(got->jump.has_value());
  }
}

// With q = 4 the clamped bar has end forces of 12 and end moments of 12. Releasing the extremity's
// moment carries half of it, 6, to the origin, giving 18 = qL²/8, and shifts 3 of the force: 15 at
// the origin and 9 at the extremity, still 24 in total.
TEST(LoadVector, ReleasedEndCondensesTheFixedEndLoads) {
  // A uniform load on a bar pinned in rz at its extremity: the propped-cantilever values.
  model::Model m = single_bar();
  m.bars[0].releases.rz_ex = true;
  const testmodels::Prepared p = prepare(m);
  const double q = 4.0;
  const auto loads = assemble(p, {model::BarUniform{LoadFrame::Local, 1, 0, q, 0}});
  ASSERT_TRUE(loads.has_value());
  expect_vec_near(loads->bar_loads[0],
                  {0, 5 * q * kL / 8, 0, 0, 0, q * kL * kL / 8, 0, 3 * q * kL / 8, 0, 0, 0, 0},
                  "released rz_ex");
  // Checked for exact zero on top of the tolerance above: a released end may not keep a rounding
  // residue.
  EXPECT_EQ(loads->bar_loads[0][11], 0.0);
}

TEST(LoadVector, ProjectedAndGlobalLoadsTurnIntoTheBarAxes) {
  // A bar inclined at 30 degrees in the X-Z plane under a vertical load p per unit of
  // horizontal length: p cos 30 per unit bar length, split along the local axes.
  const double c30 = std::cos(std::numbers::pi / 6), s30 = 0.5;
  // The end point is chosen so that the length stays kL while the horizontal projection is kL *
  // cos 30.
  const testmodels::Prepared p = prepare(single_bar({kL * c30, 0.0, kL * s30}));
  const double q = -10.0;
  const auto loads = assemble(p, {model::BarUniform{LoadFrame::Projected, 1, 0, 0, q}});
  ASSERT_TRUE(loads.has_value());
  // One factor c30 converts load per horizontal length into load per bar length; the other factor
  // resolves it along or across the bar. With q = -10 this gives about -4.33 along and -7.5
  // across.
  const double along = q * c30 * s30, across = q * c30 * c30;
  expect_vec_near(loads->bar_loads[0],
                  {along * kL / 2, 0, across * kL / 2, 0, -across * kL * kL / 12, 0, along * kL / 2,
                   0, across * kL / 2, 0, across * kL * kL / 12, 0},
                  "projected");
  // The node-side image is the total load per node: q cos 30 L / 2, vertical.
  EXPECT_NEAR(loads->full[0], 0.0, 1e-12);
  EXPECT_NEAR(loads->full[2], q * c30 * kL / 2, 1e-12);

  // A global load on a bar along Y: local y is global -X.
  const testmodels::Prepared py = prepare(single_bar({0.0, kL, 0.0}));
  // A global X load of 4 becomes -4 along local y, hence -4 * 6 / 2 = -12 per end and -4 * 36 / 12
  // = -12 for the origin moment. Back at the node the force is +12 along X, while rz keeps its
  // sign because local z is global Z.
  const auto gl = assemble(py, {model::BarUniform{LoadFrame::Global, 1, 4, 0, 0}});
  ASSERT_TRUE(gl.has_value());
  expect_vec_near(gl->bar_loads[0], {0, -12, 0, 0, 0, -12, 0, -12, 0, 0, 0, 12}, "bar along Y");
  EXPECT_NEAR(gl->full[0], 12.0, 1e-12);
  EXPECT_NEAR(gl->full[5], -12.0, 1e-12);
}

TEST(LoadVector, EndOffsetsCarryBarLoadsAndSelfWeightToTheNodes) {
  model::Model m = single_bar();
  // Equal offsets at both ends shift the bar parallel to the line of nodes, so its length and axes
  // are unchanged and only the lever arms are new.
  m.bars[0].ecc_or = model::Vec3{0.0, 0.0, 0.5};
  m.bars[0].ecc_ex = model::Vec3{0.0, 0.0, 0.5};
  const testmodels::Prepared p = prepare(m);
  const auto axial = assemble(p, {model::BarUniform{LoadFrame::Local, 1, 2, 0, 0}});
  ASSERT_TRUE(axial.has_value());
  // An axial end force 6 acting 0.5 above the node: moment e x f = (0, 3, 0).
  const std::vector<double> node1(axial->full.begin(), axial->full.begin() + 6);
  EXPECT_EQ(node1, (std::vector<double>{6, 0, 0, 0, 3, 0}));
  // The bar-side vector stays at the bar's own end; the offset's moment appears only in the nodal
  // vector.
  EXPECT_EQ(axial->bar_loads[0][0], 6.0);

  // The weight hangs on the bar's axis, 0.5 above the nodes: its component along the bar
  // reaches them with the offsets' moments, as the same density given as a bar load does.
  const model::SelfWeight g{-9.81, 0, -9.81};
  const auto weight = assemble(p, {g});
  const double w = 2500.0 * testmodels::kArea * 9.81;
  const auto density = assemble(p, {model::BarUniform{LoadFrame::Global, 1, -w, 0, -w}});
  ASSERT_TRUE(weight && density);
  for (std::size_t i = 0; i < weight->full.size(); ++i) {
    EXPECT_NEAR(weight->full[i], density->full[i], 1e-12 * w * kL) << i;
  }
  // At the origin node: the fixed-end moment w L²/12 and the axial end force −w L/2 acting
  // 0.5 above it.
  EXPECT_NEAR(weight->full[4], w * kL * kL / 12.0 - 0.5 * w * kL / 2.0, 1e-12 * w * kL * kL) << "origin My";
}

// Shows which axes each vector uses: `full` stays in global axes, `free` is turned into the
// support's frame.
TEST(LoadVector, NodalForcesAndTheSupportFrameOfTheRightHandSide) {
  model::Model m = single_bar();
  // Blocks nothing and serves only to give node 2 a frame, so all six of its DOFs remain
  // equations.
  model::Support framed = rigid(2, {});
  framed.rot_alpha = std::numbers::pi / 2;
  m.supports = {rigid(1), framed};
  const testmodels::Prepared p = prepare(m);
  ASSERT_EQ(p.dofs.n_free, 6u);
  // Two loads on the same node must add up: one brings the force along X, the other the moment
  // about Z.
  const auto loads =
      assemble(p, {model::Nodal{2, 1, 0, 0, 0, 0, 0}, model::Nodal{2, 0, 0, 0, 0, 0, 2}});
  ASSERT_TRUE(loads.has_value());
  EXPECT_EQ(std::vector<double>(loads->full.begin() + 6, loads->full.end()),
            (std::vector<double>{1, 0, 0, 0, 0, 2}));
  // After a quarter turn x' is global Y and y' is global -X, so the unit force along X reads (0,
  // -1). The moment about Z is on the axis of rotation and stays 2.
  const std::vector<double> want = {0, -1, 0, 0, 0, 2};
  // Needs a tolerance because the cosine of the rounded pi/2 is not exactly zero.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(loads->free[i], want[i], 1e-15) << i;
  EXPECT_TRUE(loads->imposed.empty());
}

// Neither an empty list nor self weight on a material without density is an error. The vectors
// keep their full sizes and hold zeros, with one entry per bar in `bar_loads`, so callers can
// index them as usual.
TEST(LoadVector, EmptyCaseAndWeightlessMaterialGiveZeros) {
  model::Model m = single_bar();
  m.materials[0].rho.reset();
  m.supports = {rigid(1)};
  const testmodels::Prepared p = prepare(m);
  for (const auto& list :
       {std::vector<model::Load>{}, std::vector<model::Load>{model::SelfWeight{}}}) {
    const auto loads = assemble(p, list);
    ASSERT_TRUE(loads.has_value());
    EXPECT_EQ(loads->full, std::vector<double>(12, 0.0));
    EXPECT_EQ(loads->free, std::vector<double>(6, 0.0));
    EXPECT_EQ(loads->bar_loads, std::vector<Vec12>(1, Vec12{}));
    EXPECT_TRUE(loads->imposed.empty());
  }
}

// A prescribed movement of a blocked DOF enters as the stiffness coupling times that movement,
// moved to the right-hand side of the free equations.
TEST(LoadVector, ImposedSupportDisplacementCorrectsTheFreeEquations) {
  // Cantilever clamped at node 1; a settlement dz = d of the clamp moves the whole bar
  // rigidly, so the right-hand side is K_ff times (uz2 = d, ry2 = 0).
  model::Model m = single_bar();
  m.supports = {rigid(1)};
  const testmodels::Prepared p = prepare(m);
  // Two settlements of the same DOF do not add up: both are listed in `imposed`, in load order,
  // but the later value, 0.02, is the one in the right-hand side.
  const auto loads = assemble(p, {model::SupportDisp{1, {}, {}, 0.01, {}, {}, {}},
                                  model::SupportDisp{1, {}, {}, 0.02, {}, {}, {}}});
  ASSERT_TRUE(loads.has_value());
  using Pair = std::pair<std::size_t, double>;
  // The first number of each pair is the position in the full layout, here uz of node 1; a blocked
  // DOF has no equation number to use instead.
  EXPECT_EQ(loads->imposed, (std::vector<Pair>{{2, 0.01}, {2, 0.02}}));
  const double d = 0.02;
  const std::vector<double> want = {
      0, 0, 12 * kEIy / (kL * kL * kL) * d, 0, 6 * kEIy / (kL * kL) * d, 0};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(loads->free[i], want[i], 1e-9 * 1e5) << i;
  // An imposed movement is not a nodal load, so it changes `free` and leaves `full` at zero.
  EXPECT_EQ(loads->full, std::vector<double>(12, 0.0));
}

// Covers both kinds of refusal: ids the model does not have, and movements prescribed where an
// equation is still free.
TEST(LoadVector, RefusesMissingReferencesAndImposedDisplacementsOnFreeDofs) {
  using namespace model;
  struct Case {
    Load load;
    const char* text;
  };
  // The wording of a bad reference depends on the load kind, so each strain load is listed with
  // its own message. The last case prescribes a movement of 0.0: a value that is present counts as
  // imposed even when it is zero, whereas an absent one is ignored.
  const Case cases[] = {
      {Nodal{9, 1, 0, 0, 0, 0, 0}, "bad reference: load node 9"},
      {SupportDisp{9, 0.1, {}, {}, {}, {}, {}}, "bad reference: load node 9"},
      {BarUniform{LoadFrame::Global, 8, 0, 0, 1}, "bad reference: load bar 8"},
      {BarLinear{LoadFrame::Global, 8}, "bad reference: load bar 8"},
      {BarParabolic{LoadFrame::Global, 8}, "bad reference: load bar 8"},
      {BarConcentrated{LoadFrame::Global, 8}, "bad reference: load bar 8"},
      {ImposedStrain{8}, "bad reference: defor bar 8"},
      {ImposedStrainLinear{8}, "bad reference: defor-lin bar 8"},
      {ImposedStrainParabolic{8}, "bad reference: defor-para bar 8"},
      {Dislocation{8}, "bad reference: dislocation bar 8"},
      {ShearDislocation{8}, "bad reference: shear-dislocation bar 8"},
      {Thermal{8}, "bad reference: thermal bar 8"},
      {SupportDisp{2, {}, {}, 0.01, {}, {}, {}},
       "unsupported: imposed displacement on a free DOF (node 2 comp 2); block it with a support"},
      {SupportDisp{1, {}, 0.0, {}, {}, {}, {}},
       "unsupported: imposed displacement on a free DOF (node 1 comp 1); block it with a support"},
  };
  model::Model m = single_bar();
  // Leaves only uy of node 1 free, which the last case needs; node 2 has no support, so its
  // component 2 is free too.
  m.supports = {rigid(1, {true, false, true, true, true, true})};
  const testmodels::Prepared p = prepare(m);
  for (const Case& c : cases) {
    // A valid load first: the failing one still ends the whole case.
    const auto loads = assemble(p, {Nodal{2, 1, 0, 0, 0, 0, 0}, c.load});
    ASSERT_FALSE(loads.has_value()) << c.text;
    // Compares the whole message, so node, bar and component numbers in it are part of what is
    // checked.
    EXPECT_EQ(loads.error().message(), c.text);
  }
}

}  // namespace
}  // namespace ksn::assembly
