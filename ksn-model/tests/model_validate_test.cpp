// Model validation: first failure in the fixed rule order with its exact text, and the
// id index of a valid model.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <string>

#include "ksn/model/model.hpp"
#include "ksn/text/number.hpp"

namespace ksn::model {
namespace {

// Builds one valid structural model, breaks or stretches it in small steps, and checks what
// `Model::validate` answers. Tables of `Case` entries hold a change and the exact message it must
// provoke; `expect_each_refused` applies each change to a fresh model, so the cases do not
// influence one another. Two tables fix the order of the rules by breaking two at once and
// expecting the earlier one. Others hold values on the accepted side of a limit, non-finite
// numbers, and numbers whose products or squares leave the range of a double. The last test calls
// the index, restraint and load-case steps directly, where the index must be built before a load
// case can be checked.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A valid spatial model: a 10 m bar 1 -> 2 fixed at node 1, a sagging cable 1 -> 2, a
// warping section, and one load of every kind in case 1.
Model base_model() {
  Model m;
  m.nodes = {Node{1, {0.0, 0.0, 0.0}}, Node{2, {10.0, 0.0, 0.0}}, Node{3, {10.0, 0.0, 5.0}}};
  Props p;
  // Area and all three inertias are positive, so the section passes under Plane, Grill and the
  // spatial option alike. The shear areas `sy` and `sz` stay unset, which lets cases add soil to
  // the bar without meeting the rule against combining the two.
  p.sx = 0.01;
  p.ix = 1e-5;
  p.iy = 1e-4;
  p.iz = 2e-4;
  m.sections = {Section{1, "S", Constant{p}}};
  // The density and the thermal coefficient are both set because the self weight and the thermal
  // load in case 1 depend on them; cases reset one or the other to provoke those refusals.
  m.materials = {Material{1, std::nullopt, 210e9, 0.3, 7850.0, 9.81, 1.2e-5}};
  m.bars = {Bar{.id = 1, .n1 = 1, .n2 = 2, .section = 1, .material = 1}};
  // The sole support blocks all six DOFs of node 1. Cases about restraint therefore need to change
  // just this entry to leave the structure free to translate.
  m.supports = {Support{1, {true, true, true, true, true, true}, Rigid{}, std::nullopt}};
  // The last three values are `l0`, `ea` and `w`. The chord from node 1 to node 2 is 10, equal to
  // `l0`: below the stretch limit of 10 * 1.05 = 10.5, and permitted at zero sag because the cable
  // has weight.
  m.cables = {CableElement{1, 1, 2, 10.0, 1e8, 1.0}};
  m.warping_sections = {WarpingSection{1, 1e-6, 0.0}};
  // The position of a load in this list is part of the tests' contract: `load<L>(m, k)` and
  // `loads_in_xy_plane` address loads by zero-based position, while the messages about non-finite
  // numbers count from one. Inserting or reordering loads shifts both, so add new ones at the end.
  m.load_cases = {LoadCase{
      1,
      "all",
      {Nodal{.node = 2, .fx = 1.0, .fy = 2.0, .mz = 3.0}, BarUniform{LoadFrame::Local, 1, 0, 0, -1},
       BarLinear{.bar = 1, .wz1 = -1.0, .x1 = 0.2, .x2 = 0.2}, BarParabolic{.bar = 1},
       ImposedStrain{.bar = 1, .eps_x = 1e-4}, ImposedStrainLinear{.bar = 1},
       ImposedStrainParabolic{.bar = 1}, Dislocation{.bar = 1, .at = 0.0},
       ShearDislocation{.bar = 1, .at = 1.0}, SupportDisp{.node = 1, .dz = -0.01},
       Thermal{.bar = 1, .dt = 10.0}, SelfWeight{}, BarConcentrated{.bar = 1, .at = 0.5}}}};
  return m;
}

// Returns a reference into `m`, so assignments change the model itself. `std::get` throws
// `std::bad_variant_access` once a case has replaced the kind with `VarLin` or `VarPara`.
Props& constant_props(Model& m) { return std::get<Constant>(m.sections[0].kind).props; }
// Gives write access to load `k` of the first load case. The type named by the caller must match
// the one stored at that position; a mismatch throws instead of changing the wrong load.
template <class L>
L& load(Model& m, std::size_t k) {
  return std::get<L>(m.load_cases[0].loads[k]);
}

// The model reduced to what a Plane or Grill option admits: no cables.
void to_option(Model& m, AnalysisOption option) {
  m.option = option;
  // Cables are refused under Plane and Grill in step 8, ahead of the load rules, so a case aimed
  // at a load would otherwise stop at the cable message.
  m.cables.clear();
}

// The span loads and gravity of `base_model` turned from Z into the XY plane of a plane model.
void loads_in_xy_plane(Model& m) {
  // Loads are replaced whole, so no Z component survives from the base model. The nodal load needs
  // no change because `fx`, `fy` and `mz` are active under Plane.
  std::get<BarUniform>(m.load_cases[0].loads[1]) = BarUniform{LoadFrame::Global, 1, 0, -1, 0};
  std::get<BarLinear>(m.load_cases[0].loads[2]) = BarLinear{.bar = 1, .wy1 = -1.0, .x1 = 0.2, .x2 = 0.2};
  std::get<SupportDisp>(m.load_cases[0].loads[9]) = SupportDisp{.node = 1, .dy = -0.01};
  // Gravity is given in full with `gz` at 0: a non-zero `gz` is refused under Plane even when `gy`
  // is set as well.
  std::get<SelfWeight>(m.load_cases[0].loads[11]) = SelfWeight{0.0, -9.81, 0.0};
}

// Sets just the four properties that the option-dependent rules ask for, so a case can zero one of
// them at one station and be sure which rule fires.
Props unit_props() {
  Props p;
  p.sx = p.ix = p.iy = p.iz = 1.0;
  return p;
}

// One row of a table: a label for the test output, the change to a fresh base model, and the
// complete expected message. The tests compare the whole text, so rewording a message in the model
// code means editing the rows here too.
struct Case {
  const char* what;
  std::function<void(Model&)> mutate;
  std::string text;
};

/// Each case's change to the base model makes validation fail with the case's text.
void expect_each_refused(std::span<const Case> cases) {
  for (const Case& c : cases) {
    Model m = base_model();
    c.mutate(m);
    const auto result = m.validate();
    // The assertion is fatal because the next line reads `error()`, which exists just on failure.
    // It returns from this helper, so an unexpectedly accepted case hides the rest of its table,
    // whereas a wrong message is recorded and the loop goes on.
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.error().message(), c.text) << c.what;
  }
}

TEST(ModelValidate, BaseModelIsValidAndIndexed) {
  const Model m = base_model();
  const auto index = m.validate();
  // The streamed text is evaluated only when the assertion fails, so `error()` is not touched on a
  // valid result.
  ASSERT_TRUE(index.has_value()) << index.error().message();
  EXPECT_EQ(index->node(1), 0u);
  EXPECT_EQ(index->node(3), 2u);
  EXPECT_EQ(index->bar(1), 0u);
  EXPECT_EQ(index->section(1), 0u);
  EXPECT_EQ(index->material(1), 0u);
  EXPECT_EQ(index->cable(1), 0u);
  // An unknown id gives an empty optional, not position 0, which is a real entry.
  EXPECT_FALSE(index->node(4).has_value());
  EXPECT_FALSE(index->bar(2).has_value());
}

TEST(ModelValidate, IndexMapsIdsToListPositions) {
  Model m = base_model();
  // Ids are out of order, with gaps and a negative one, so an index that confused an id with a
  // position, or sorted the list, would fail: id 7 must map to 2, although it lies between -4 and
  // 30.
  m.nodes = {Node{30, {0, 0, 0}}, Node{-4, {10, 0, 0}}, Node{7, {3, 0, 0}}};
  m.bars = {Bar{.id = 9, .n1 = 30, .n2 = -4, .section = 1, .material = 1},
            Bar{.id = 2, .n1 = -4, .n2 = 7, .section = 1, .material = 1}};
  // Nodes 1 and 2 and bar 1 no longer exist, so whatever still refers to them has to move or go:
  // the support moves to node 30, and the cable and the load case are removed.
  m.supports[0].node = 30;
  m.cables.clear();
  m.load_cases.clear();
  const auto index = m.validate();
  ASSERT_TRUE(index.has_value()) << index.error().message();
  EXPECT_EQ(index->node(30), 0u);
  EXPECT_EQ(index->node(-4), 1u);
  EXPECT_EQ(index->node(7), 2u);
  EXPECT_EQ(index->bar(9), 0u);
  EXPECT_EQ(index->bar(2), 1u);
  EXPECT_EQ(index->nodes.size(), 3u);
}

TEST(ModelValidate, ReportsTheFirstFailingRuleWithItsText) {
  // Rows follow the order in which validation runs its steps. Most break a single rule; the ones
  // labelled "before" break two, and the message shows which is met first.
  const Case cases[] = {
      // Step 1: index, nodes first.
      {"node and bar duplicates",
       [](Model& m) {
         // The two nodes with id 5 stand at different points, so it is the id alone that makes
         // them duplicates. The repeated bar would fail too, but nodes are indexed before bars.
         m.nodes.push_back(Node{5, {1, 1, 1}});
         m.nodes.push_back(Node{5, {2, 1, 1}});
         m.bars.push_back(m.bars[0]);
       },
       "duplicate node id 5"},
      {"section duplicate", [](Model& m) { m.sections.push_back(m.sections[0]); },
       "duplicate section id 1"},
      {"material duplicate", [](Model& m) { m.materials.push_back(m.materials[0]); },
       "duplicate material id 1"},
      {"bar duplicate", [](Model& m) { m.bars.push_back(m.bars[0]); }, "duplicate bar id 1"},
      {"cable duplicate", [](Model& m) { m.cables.push_back(m.cables[0]); },
       "duplicate cable element id 1"},
      // Step 2: materials.
      {"E before nu",
       [](Model& m) {
         // Both values are out of range, and the message about E shows that the fields of a
         // material are checked in a fixed order, E ahead of nu.
         m.materials[0].e = 0.0;
         m.materials[0].nu = 0.7;
       },
       "material 1: E must be finite and > 0 (got 0)"},
      {"E infinite", [](Model& m) { m.materials[0].e = kInf; },
       "material 1: E must be finite and > 0 (got inf)"},
      {"nu at 0.5", [](Model& m) { m.materials[0].nu = 0.5; },
       "material 1: nu must be in (-1, 0.5) (got 0.5)"},
      {"nu at -1", [](Model& m) { m.materials[0].nu = -1.0; },
       "material 1: nu must be in (-1, 0.5) (got -1)"},
      {"g_dyn zero", [](Model& m) { m.materials[0].g_dyn = 0.0; },
       "material 1: g_dyn must be finite and > 0 (got 0)"},
      {"rho negative", [](Model& m) { m.materials[0].rho = -1.0; },
       "material 1: rho must be finite and >= 0 (got -1)"},
      {"alpha NaN", [](Model& m) { m.materials[0].alpha_temp = kNaN; },
       "material 1: alpha_temp must be finite (got NaN)"},
      {"materials before sections",
       [](Model& m) {
         // The NaN area belongs to step 3 and the negative `g_dyn` to step 2, so the material is
         // reported although the section was spoiled first.
         constant_props(m).sx = kNaN;
         m.materials[0].g_dyn = -1.0;
       },
       "material 1: g_dyn must be finite and > 0 (got -1)"},
      // Step 3: sections.
      {"plane needs iz",
       [](Model& m) {
         to_option(m, AnalysisOption::Plane);
         // Plane bending uses `iz`, hence the demand for a positive value here; `ix` and `iy` may
         // be 0 for a constant section under this option, as the accepted boundary cases show.
         constant_props(m).iz = 0.0;
       },
       "section 1: iz must be > 0 for this option (got 0)"},
      {"grill needs ix",
       [](Model& m) {
         to_option(m, AnalysisOption::Grill);
         // Negative zero is not greater than 0, so it is refused like plain zero, and the message
         // keeps its sign: "got -0".
         constant_props(m).ix = -0.0;
       },
       "section 1: ix must be > 0 for this option (got -0)"},
      {"spatiale needs iy", [](Model& m) { constant_props(m).iy = 0.0; },
       "section 1: iy must be > 0 for this option (got 0)"},
      {"sx NaN", [](Model& m) { constant_props(m).sx = kNaN; },
       "section 1: sx must be finite (got NaN)"},
      {"sy zero", [](Model& m) { constant_props(m).sy = 0.0; },
       "section 1: sy must be finite and > 0 (got 0)"},
      {"vy infinite", [](Model& m) { constant_props(m).vy = kInf; },
       "section 1: vy must be finite (got inf)"},
      {"VarLin axis x", [](Model& m) { m.sections[0].kind = VarLin{unit_props(), unit_props(), U'x'}; },
       "unsupported feature: section 1 VAR LIN axis 'x' (must be 'y' or 'z')"},
      {"VarLin axis quote",
       [](Model& m) { m.sections[0].kind = VarLin{unit_props(), unit_props(), U'\''}; },
       R"(unsupported feature: section 1 VAR LIN axis '\'' (must be 'y' or 'z'))"},
      {"VarLin axis before stations",
       [](Model& m) { m.sections[0].kind = VarLin{Props{}, Props{}, U'w'}; },
       "unsupported feature: section 1 VAR LIN axis 'w' (must be 'y' or 'z')"},
      {"VarLin ex station",
       [](Model& m) {
         Props ex = unit_props();
         ex.iz = 0.0;
         // The upper-case axis is accepted and the first station is sound, so validation goes on
         // to the second station and names it with the prefix `ex`.
         m.sections[0].kind = VarLin{unit_props(), ex, U'Z'};
       },
       "section 1: ex iz must be > 0 for this option (got 0)"},
      {"VarPara needs all four under plane",
       [](Model& m) {
         to_option(m, AnalysisOption::Plane);
         Props mi = unit_props();
         // A constant section may have `iy` = 0 under Plane, but a `VarPara` section must have its
         // properties positive at each station whatever the option. The message points at the
         // middle station with `mi`.
         mi.iy = 0.0;
         m.sections[0].kind = VarPara{unit_props(), mi, unit_props()};
       },
       "section 1: mi iy must be > 0 for this option (got 0)"},
      // Step 4: warping sections.
      {"warping unknown section", [](Model& m) { m.warping_sections[0].section = 9; },
       "section 9: warping_sections references an unknown section id"},
      {"warping iw", [](Model& m) { m.warping_sections[0].iw = 0.0; },
       "section 1: warping constant iw must be finite and > 0 (got 0)"},
      {"warping beta_x", [](Model& m) { m.warping_sections[0].beta_x = kNaN; },
       "section 1: warping beta_x must be finite (got NaN)"},
      // Step 6: bars.
      {"bar n1", [](Model& m) { m.bars[0].n1 = 7; }, "bar 1 references missing node 7"},
      {"bar n2 after n1 ok", [](Model& m) { m.bars[0].n2 = -8; }, "bar 1 references missing node -8"},
      {"bar section", [](Model& m) { m.bars[0].section = 9; }, "bar 1 references missing section 9"},
      {"bar material", [](Model& m) { m.bars[0].material = 9; },
       "bar 1 references missing material 9"},
      {"bar shorter than len_tol",
       [](Model& m) {
         // The length tolerance is relative to the size of the model. The nodes now span 10,
         // giving 1e-9 * 10 = 1e-8, and a bar of 1e-12 falls below it although its end points
         // differ.
         m.nodes[2].pos = {1e-12, 0.0, 0.0};
         m.bars.push_back(Bar{.id = 2, .n1 = 1, .n2 = 3, .section = 1, .material = 1});
       },
       "bar 2 has zero length"},
      {"NaN coordinates stay out of the bounding box",
       [](Model& m) {
         // Node 4 belongs to no bar. If its NaN entered the extent of the model, the tolerance
         // could become NaN too, and comparisons with NaN are false, so the 1e-12 bar would slip
         // through. The result also shows that bar lengths are checked ahead of coordinates being
         // finite.
         m.nodes.push_back(Node{4, {kNaN, kNaN, kNaN}});
         m.nodes[2].pos = {1e-12, 0.0, 0.0};
         m.bars.push_back(Bar{.id = 2, .n1 = 1, .n2 = 3, .section = 1, .material = 1});
       },
       "bar 2 has zero length"},
      {"infinite coordinates stay out of the bounding box",
       [](Model& m) {
         // With an infinite extent the tolerance would be infinite and the 10 m bar 1 would count
         // as zero length. Expecting bar 2 in the message proves that the infinite node was left
         // out.
         m.nodes.push_back(Node{4, {kInf, -kInf, kInf}});
         m.nodes[2].pos = {1e-12, 0.0, 0.0};
         m.bars.push_back(Bar{.id = 2, .n1 = 1, .n2 = 3, .section = 1, .material = 1});
       },
       "bar 2 has zero length"},
      {"soil zones not ascending",
       [](Model& m) {
         // Each zone gives the abscissa where it ends, and equal ends make an empty zone. Zones
         // are numbered from 0 in the message, so the second one is zone 1 and "after 2" is the
         // end of zone 0.
         m.bars[0].soil_zones = {SoilZone{{}, 2.0}, SoilZone{{}, 2.0}};
       },
       "unsupported feature: bar 1 soil_zones must be strictly ascending within (0, L]; zone 1 "
       "ends at 2 (after 2)"},
      {"soil zone at 0", [](Model& m) { m.bars[0].soil_zones = {SoilZone{{}, 0.0}}; },
       "unsupported feature: bar 1 soil_zones must be strictly ascending within (0, L]; zone 0 "
       "ends at 0 (after 0)"},
      {"soil zone NaN", [](Model& m) { m.bars[0].soil_zones = {SoilZone{{}, kNaN}}; },
       "unsupported feature: bar 1 soil_zones must be strictly ascending within (0, L]; zone 0 "
       "ends at NaN (after 0)"},
      {"soil zones short of L",
       [](Model& m) { m.bars[0].soil_zones = {SoilZone{{}, 4.0}, SoilZone{{}, 9.99}}; },
       "unsupported feature: bar 1 soil_zones last zone ends at 9.99 but must reach the bar "
       "length 10"},
      {"soil with shear area before eccentricity",
       [](Model& m) {
         // The bar now has soil, an eccentric end and a reduced shear area. Soil clashes with both
         // of the others, and the clash with the shear area is reported first.
         m.bars[0].soil = SoilProps{1e6, 1e6, 1e6, 0.0};
         m.bars[0].ecc_or = Vec3{0.0, 0.0, 0.2};
         constant_props(m).sz = 0.008;
       },
       "unsupported feature: bar 1 combines a Winkler foundation with reduced shear sections "
       "(sy/sz), which is not allowed"},
      {"soil with eccentricity",
       [](Model& m) {
         // A single zone reaching the full length of 10 passes the zone rules. It counts as a
         // foundation even with default properties and with `soil` itself unset.
         m.bars[0].soil_zones = {SoilZone{{}, 10.0}};
         m.bars[0].ecc_ex = Vec3{0.0, 0.0, 0.2};
       },
       "unsupported feature: bar 1 combines an eccentric rigid link (EXC) with a Winkler "
       "foundation, which is not supported (the foundation would attach at bar-end, not node, "
       "DOFs)"},
      // Step 7: supports.
      {"support node", [](Model& m) { m.supports.push_back(Support{9}); },
       "support references missing node 9"},
      // Step 8: cables.
      {"cable under plane", [](Model& m) { m.option = AnalysisOption::Plane; },
       "unsupported feature: cable elements require the SPATIALE option (a catenary needs dx, dy, "
       "dz and the global -Z weight; Plane auto-blocks some of them)"},
      {"cable under grill before fields",
       [](Model& m) {
         // The option is set directly, not through `to_option`, because the cable has to stay in
         // the model. Its NaN length goes unreported since the option is checked before the fields
         // of the cable.
         m.option = AnalysisOption::Grill;
         m.cables[0].l0 = kNaN;
       },
       "unsupported feature: cable elements require the SPATIALE option (a catenary needs dx, dy, "
       "dz and the global -Z weight; Grill auto-blocks some of them)"},
      {"cable l0 finite", [](Model& m) { m.cables[0].l0 = kNaN; },
       "cable element 1: l0 must be finite (got NaN)"},
      {"cable ea finite", [](Model& m) { m.cables[0].ea = -kInf; },
       "cable element 1: ea must be finite (got -inf)"},
      {"cable w finite", [](Model& m) { m.cables[0].w = kInf; },
       "cable element 1: w must be finite (got inf)"},
      {"cable ea before l0",
       [](Model& m) {
         // Zero `ea` and zero `l0` are both finite, so they pass the finiteness checks and reach
         // the sign checks, where `ea` comes first.
         m.cables[0].ea = 0.0;
         m.cables[0].l0 = 0.0;
       },
       "cable element 1: ea must be > 0 (got 0)"},
      {"cable l0 positive", [](Model& m) { m.cables[0].l0 = -1.0; },
       "cable element 1: l0 must be > 0 (got -1)"},
      {"cable w sign", [](Model& m) { m.cables[0].w = -1.0; },
       "cable element 1: w must be >= 0 (got -1)"},
      {"cable n1", [](Model& m) { m.cables[0].n1 = 9; },
       "cable element 1 references missing node 9"},
      {"cable n2", [](Model& m) { m.cables[0].n2 = 9; },
       "cable element 1 references missing node 9"},
      {"cable anchors coincide", [](Model& m) { m.cables[0].n2 = 1; },
       "cable element 1: anchor nodes 1 and 1 coincide (chord 0 <= len_tol " +
           ksn::text::real(1e-9 * std::sqrt(125.0)) + ")"},
      {"vertical cable",
       [](Model& m) {
         m.nodes[2].pos = {10.0, 0.0, 5.0};
         // Nodes 2 and 3 share x = 10 and y = 0, so the horizontal projection is 0. The scale in
         // the message is the larger of `l0` and the chord: max(6, 5) = 6 here, and max(4, 5) = 5
         // in the later case with `l0` = 4.
         m.cables[0] = CableElement{1, 2, 3, 6.0, 1e8, 1.0};
       },
       "cable element 1: vertical chord (horizontal projection 0 vs scale 6): the (H,V) catenary "
       "parameterization degenerates; vertical hangers are not supported"},
      {"cable overstretched",
       [](Model& m) {
         m.nodes[2].pos = {10.5, 0.0, 0.0};
         // The limit itself is refused: the chord is 10.5 and the longest admitted length is 10 *
         // (1 + 0.05) = 10.5. The accepted counterpart uses a chord of 10.4.
         m.cables[0] = CableElement{1, 1, 3, 10.0, 1e8, 1.0};
       },
       "cable element 1: chord 10.5 exceeds the stretched length 10.5 the linear-elastic catenary "
       "admits (l0 = 10, max mean strain 0.05)"},
      {"weightless slack cable",
       [](Model& m) {
         m.nodes[2].pos = {9.0, 0.0, 0.0};
         // With no weight and a chord of 9 against an unstretched length of 10, nothing pulls the
         // cable into a shape. The same weightless cable is accepted once the chord exceeds `l0`.
         m.cables[0] = CableElement{1, 1, 3, 10.0, 1e8, 0.0};
       },
       "cable element 1: weightless (w = 0) and slack (chord 9 <= l0 10): zero tension, "
       "indeterminate geometry — a cable cannot push"},
      {"cable with DECOL support",
       [](Model& m) {
         // The rigid support at node 1 remains, so the structure is restrained and the cable is
         // valid by itself; the unilateral support beside it is the sole cause of the refusal.
         m.supports.push_back(Support{2, {false, false, true, false, false, false}, Unilateral{}});
       },
       "unsupported feature: cable elements combined with DECOL unilateral supports: no driver "
       "couples the uplift active-set with the cable Newton (rejected by design pending a "
       "combined driver)"},
      // Step 9: translation restraint.
      {"only rotations blocked",
       [](Model& m) { m.supports[0].blocked = {false, false, false, true, true, true}; },
       "no support or Winkler foundation restrains any translation: the structure has a "
       "rigid-body translation mode (singular stiffness)"},
      {"only rotational springs",
       [](Model& m) {
         ElasticDiag k;
         // Diagonal springs are ordered like the DOFs, translations at 0 to 2 and rotations at 3
         // to 5. A stiff rotational spring, however large, does not hold the structure against
         // translation.
         k.k[3] = 1e9;
         k.k[0] = 0.0;
         m.supports[0] = Support{1, {}, k};
       },
       "no support or Winkler foundation restrains any translation: the structure has a "
       "rigid-body translation mode (singular stiffness)"},
      {"elastic support blocking only rotations",
       [](Model& m) {
         ElasticDiag k;
         k.k[3] = 1e9;
         // An elastic support can also block DOFs outright. Both its spring and its blocked flags
         // are rotational here, so neither route supplies a translation restraint.
         m.supports[0] = Support{1, {false, false, false, true, true, true}, k};
       },
       "no support or Winkler foundation restrains any translation: the structure has a "
       "rigid-body translation mode (singular stiffness)"},
      {"elastic full off-diagonal only",
       [](Model& m) {
         ElasticFull k;
         // The coupled stiffness is stored as the 21 terms of an upper triangle, row by row. Term
         // 1 couples the first two DOFs and term 20 is the last rotation's diagonal; neither is a
         // translation diagonal (terms 0, 6 and 11), so neither counts as restraint.
         k.k[1] = 1e9;
         k.k[20] = 1e9;
         m.supports[0] = Support{1, {}, k};
       },
       "no support or Winkler foundation restrains any translation: the structure has a "
       "rigid-body translation mode (singular stiffness)"},
      {"restraint before loads",
       [](Model& m) {
         m.supports[0].blocked = {};
         // The load refers to a node that does not exist, yet the missing restraint is reported:
         // the loads are checked after the structure itself.
         load<Nodal>(m, 0).node = 9;
       },
       "no support or Winkler foundation restrains any translation: the structure has a "
       "rigid-body translation mode (singular stiffness)"},
      // Step 10: loads.
      {"nodal node", [](Model& m) { load<Nodal>(m, 0).node = 9; },
       "load case 1 references missing node 9"},
      {"bar uniform bar", [](Model& m) { load<BarUniform>(m, 1).bar = 9; },
       "load case 1 references missing bar 9"},
      {"bar parabolic bar", [](Model& m) { load<BarParabolic>(m, 3).bar = 9; },
       "load case 1 references missing bar 9"},
      {"imposed strain bar", [](Model& m) { load<ImposedStrain>(m, 4).bar = -2; },
       "load case 1 references missing bar -2"},
      {"imposed strain parabolic bar", [](Model& m) { load<ImposedStrainParabolic>(m, 6).bar = 9; },
       "load case 1 references missing bar 9"},
      {"support disp node", [](Model& m) { load<SupportDisp>(m, 9).node = 9; },
       "load case 1 references missing node 9"},
      {"plane nodal dz",
       [](Model& m) {
         to_option(m, AnalysisOption::Plane);
         m.nodes[2].pos = {10.0, 0.0, 0.0};
         load<Nodal>(m, 0).node = 3;
         // Both `fz` and `my` are inactive under Plane; components are examined in DOF order, so
         // the dz one is named. The nodal components of the base model stay, since Plane keeps dx,
         // dy and rz.
         load<Nodal>(m, 0).fz = 1.0;
         load<Nodal>(m, 0).my = 2.0;
       },
       "unsupported feature: nodal force on node 3 (case 1) has a non-zero dz component (1), which "
       "is inactive under Plane"},
      {"plane nodal ry NaN",
       [](Model& m) {
         to_option(m, AnalysisOption::Plane);
         load<Nodal>(m, 0).fz = -0.0;
         // A NaN compares unequal to 0 and so counts as a non-zero component, while the -0.0 in
         // `fz` counts as zero. The load is refused as inactive under Plane before the separate
         // check for finite numbers gets to it.
         load<Nodal>(m, 0).my = kNaN;
       },
       "unsupported feature: nodal force on node 2 (case 1) has a non-zero ry component (NaN), "
       "which is inactive under Plane"},
      {"plane local span load along z",
       [](Model& m) { to_option(m, AnalysisOption::Plane); },
       "unsupported feature: bar_uniform on bar 1 (case 1) has a non-zero dz component (-1), which "
       "is inactive under Plane"},
      {"plane default gravity",
       [](Model& m) {
         to_option(m, AnalysisOption::Plane);
         loads_in_xy_plane(m);
         // The loads ahead of the self weight have been turned into the plane and pass, which
         // leaves the Z gravity as the first offence. The downward `gy` does not excuse it.
         load<SelfWeight>(m, 11).gz = -9.81;
       },
       "unsupported feature: self weight in case 1 has gravity along dz (gz=-9.81), which is inactive "
       "under Plane (give a plane model's gravity as gy with gz=0)"},
      {"plane concentrated rolled out of the plane",
       [](Model& m) {
         to_option(m, AnalysisOption::Plane);
         loads_in_xy_plane(m);
         m.bars[0].beta = 0.5;
         load<BarConcentrated>(m, 12).frame = LoadFrame::Local;
         // The force is along the bar's local y, but the roll of 0.5 rad turns part of it out of
         // the plane: 2 * sin(0.5) = 0.958851077208406. The rule therefore looks at the load after
         // rotation to global axes, not at the components as entered.
         load<BarConcentrated>(m, 12).fy = 2.0;
       },
       "unsupported feature: bar_concentrated on bar 1 (case 1) has a non-zero dz component "
       "(0.958851077208406), which is inactive under Plane"},
      {"grill nodal dx",
       [](Model& m) { to_option(m, AnalysisOption::Grill); },
       "unsupported feature: nodal force on node 2 (case 1) has a non-zero dx component (1), which "
       "is inactive under Grill"},
      {"grill nodal rz",
       [](Model& m) {
         to_option(m, AnalysisOption::Grill);
         // Clearing the two in-plane forces leaves the moment `mz` = 3 of the base model, which
         // Grill does not admit either.
         load<Nodal>(m, 0).fx = 0.0;
         load<Nodal>(m, 0).fy = 0.0;
       },
       "unsupported feature: nodal force on node 2 (case 1) has a non-zero rz component (3), which "
       "is inactive under Grill"},
      {"bar linear reversed",
       [](Model& m) {
         // Both abscissae lie within [0, 1], so it is purely their order that is wrong. Equal
         // values are fine: the base model uses 0.2 for both.
         load<BarLinear>(m, 2).x1 = 0.6;
         load<BarLinear>(m, 2).x2 = 0.4;
       },
       "unsupported feature: bar_linear on bar 1 needs 0 ≤ x1 ≤ x2 ≤ 1 (got x1=0.6, x2=0.4)"},
      {"bar linear NaN", [](Model& m) { load<BarLinear>(m, 2).x1 = kNaN; },
       "unsupported feature: bar_linear on bar 1 needs 0 ≤ x1 ≤ x2 ≤ 1 (got x1=NaN, x2=0.2)"},
      {"bar linear bar before range",
       [](Model& m) {
         // The missing bar is reported ahead of the abscissa of 2, because a load's reference is
         // resolved before its range is looked at.
         load<BarLinear>(m, 2).bar = 9;
         load<BarLinear>(m, 2).x1 = 2.0;
       },
       "load case 1 references missing bar 9"},
      {"imposed strain linear x2", [](Model& m) { load<ImposedStrainLinear>(m, 5).x2 = 1.5; },
       "unsupported feature: imposed_strain_linear on bar 1 needs 0 ≤ x1 ≤ x2 ≤ 1 (got x1=0, "
       "x2=1.5)"},
      {"dislocation at", [](Model& m) { load<Dislocation>(m, 7).at = -0.1; },
       "unsupported feature: dislocation 'at'=-0.1 on bar 1 must be in [0,1]"},
      {"shear dislocation at", [](Model& m) { load<ShearDislocation>(m, 8).at = 1.25; },
       "unsupported feature: dislocation 'at'=1.25 on bar 1 must be in [0,1]"},
      {"shear dislocation bar", [](Model& m) { load<ShearDislocation>(m, 8).bar = 9; },
       "load case 1 references missing bar 9"},
      {"bar concentrated at NaN", [](Model& m) { load<BarConcentrated>(m, 12).at = kNaN; },
       "unsupported feature: bar_concentrated 'at'=NaN on bar 1 must be in [0,1]"},
      {"thermal bar", [](Model& m) { load<Thermal>(m, 10).bar = 9; },
       "load case 1 references missing bar 9"},
      {"thermal without alpha", [](Model& m) { m.materials[0].alpha_temp.reset(); },
       "unsupported feature: thermal load on bar 1 but material 1 has no alpha_temp"},
      {"thermal NaN gradient is not zero",
       [](Model& m) {
         m.materials[0].alpha_temp.reset();
         load<Thermal>(m, 10).dt = 0.0;
         // Without `alpha_temp` a thermal load passes just when it is zero throughout. NaN is not
         // equal to 0, so this load still needs the coefficient.
         load<Thermal>(m, 10).gz = kNaN;
       },
       "unsupported feature: thermal load on bar 1 but material 1 has no alpha_temp"},
      {"loads in list order",
       [](Model& m) {
         // The concentrated load is spoiled first but stands at position 12, behind the
         // dislocation at position 7; the order in the list decides, not the kind of fault.
         load<BarConcentrated>(m, 12).bar = 9;
         load<Dislocation>(m, 7).at = 2.0;
       },
       "unsupported feature: dislocation 'at'=2 on bar 1 must be in [0,1]"},
      {"second case",
       [](Model& m) { m.load_cases.push_back(LoadCase{4, std::nullopt, {BarUniform{.bar = 3}}}); },
       "load case 4 references missing bar 3"},
  };
  expect_each_refused(cases);
}

TEST(ModelValidate, ReportsTheEarlierOfTwoFailingRules) {
  // Pairs of faults from neighbouring steps, or from neighbouring checks within a step. Swapping
  // two checks in the validation code changes the message of the matching row.
  const Case cases[] = {
      {"sections before warping",
       [](Model& m) {
         constant_props(m).iy = 0.0;
         m.warping_sections[0].iw = 0.0;
       },
       "section 1: iy must be > 0 for this option (got 0)"},
      {"warping before bars",
       [](Model& m) {
         m.warping_sections[0].iw = 0.0;
         m.bars[0].n1 = 7;
       },
       "section 1: warping constant iw must be finite and > 0 (got 0)"},
      {"bars before supports",
       [](Model& m) {
         m.bars[0].material = 9;
         m.supports.push_back(Support{9});
       },
       "bar 1 references missing material 9"},
      {"supports before cables",
       [](Model& m) {
         m.supports.push_back(Support{9});
         m.cables[0].ea = 0.0;
       },
       "support references missing node 9"},
      {"cables before translation restraint",
       [](Model& m) {
         m.cables[0].w = -1.0;
         m.supports[0].blocked = {false, false, false, true, true, true};
       },
       "cable element 1: w must be >= 0 (got -1)"},
      {"bars in list order",
       [](Model& m) {
         m.bars[0].section = 9;
         // The new bar goes to the front of the list, so bar 2 is met before bar 1 although its id
         // is higher: list order counts, not id order.
         m.bars.insert(m.bars.begin(), Bar{.id = 2, .n1 = 1, .n2 = 2, .section = 1, .material = 8});
       },
       "bar 2 references missing material 8"},
      {"bar n1 before n2",
       [](Model& m) {
         m.bars[0].n1 = 7;
         m.bars[0].n2 = 8;
       },
       "bar 1 references missing node 7"},
      {"bar nodes before section",
       [](Model& m) {
         m.bars[0].n2 = 8;
         m.bars[0].section = 9;
       },
       "bar 1 references missing node 8"},
      {"bar section before material",
       [](Model& m) {
         m.bars[0].section = 9;
         m.bars[0].material = 9;
       },
       "bar 1 references missing section 9"},
      {"bar material before length",
       [](Model& m) {
         // Ending at its own start node gives the bar zero length, but lengths are measured after
         // the references to nodes, section and material have been resolved.
         m.bars[0].n2 = 1;
         m.bars[0].material = 9;
       },
       "bar 1 references missing material 9"},
      {"bar length before soil zones",
       [](Model& m) {
         m.bars[0].n2 = 1;
         m.bars[0].soil_zones = {SoilZone{{}, 0.0}};
       },
       "bar 1 has zero length"},
      {"soil zones before shear area",
       [](Model& m) {
         // The zone ends at 0 and the section has a reduced shear area, which soil may not be
         // combined with. The zones themselves are checked before that combination.
         m.bars[0].soil_zones = {SoilZone{{}, 0.0}};
         constant_props(m).sy = 0.008;
       },
       "unsupported feature: bar 1 soil_zones must be strictly ascending within (0, L]; zone 0 "
       "ends at 0 (after 0)"},
      {"cable fields before its nodes",
       [](Model& m) {
         m.cables[0].n1 = 9;
         m.cables[0].w = -1.0;
       },
       "cable element 1: w must be >= 0 (got -1)"},
      {"cables in list order",
       [](Model& m) {
         // Cable 2 has a NaN length, which the finiteness check would catch early within a cable.
         // Cable 1 is still reported, so one cable is checked completely before the next begins.
         m.cables.push_back(CableElement{2, 1, 2, kNaN, 1e8, 1.0});
         m.cables[0].ea = -1.0;
       },
       "cable element 1: ea must be > 0 (got -1)"},
      {"vertical chord before stretch limit",
       [](Model& m) { m.cables[0] = CableElement{1, 2, 3, 4.0, 1e8, 1.0}; },
       "cable element 1: vertical chord (horizontal projection 0 vs scale 5): the (H,V) catenary "
       "parameterization degenerates; vertical hangers are not supported"},
      {"cables before DECOL supports",
       [](Model& m) {
         m.cables[0].w = -1.0;
         m.supports.push_back(Support{2, {false, false, true, false, false, false}, Unilateral{}});
       },
       "cable element 1: w must be >= 0 (got -1)"},
      // The references and ranges of every case come before what a load reads of the model's
      // densities and option, whatever the order of the loads and cases.
      {"a later load's range before self weight without a density",
       [](Model& m) {
         // The self weight at position 11 precedes the concentrated load at position 12, yet the
         // later load's range is reported. A single pass over the loads would give the density
         // message instead.
         m.materials[0].rho.reset();
         load<BarConcentrated>(m, 12) = BarConcentrated{.bar = 1, .at = kNaN, .fz = 1.0};
       },
       "unsupported feature: bar_concentrated 'at'=NaN on bar 1 must be in [0,1]"},
      {"a later case's references before self weight without a density",
       [](Model& m) {
         m.materials[0].rho.reset();
         m.load_cases.push_back(LoadCase{2, std::nullopt, {Nodal{.node = 77}}});
       },
       "load case 2 references missing node 77"},
      {"a later case's references before a load off the plane",
       [](Model& m) {
         to_option(m, AnalysisOption::Plane);
         loads_in_xy_plane(m);
         // Case 1 now holds a global Z load that Plane refuses, and case 2 refers to a missing
         // bar. References are resolved across the cases before the option is applied to a load,
         // so the second case wins.
         load<BarUniform>(m, 1) = BarUniform{LoadFrame::Global, 1, 0, 0, -1};
         m.load_cases.push_back(LoadCase{2, std::nullopt, {BarUniform{LoadFrame::Global, 9, 0, -1, 0}}});
       },
       "load case 2 references missing bar 9"},
      {"a thermal load's material before its gradient off the plane",
       [](Model& m) {
         to_option(m, AnalysisOption::Plane);
         loads_in_xy_plane(m);
         // The load has a zero `dt` and a gradient of 5 out of the plane. It is non-zero and so
         // needs `alpha_temp`, and that is checked before the component's direction.
         load<Thermal>(m, 10) = Thermal{.bar = 1, .gz = 5.0};
         m.materials[0].alpha_temp.reset();
       },
       "unsupported feature: thermal load on bar 1 but material 1 has no alpha_temp"},
  };
  expect_each_refused(cases);
}

TEST(ModelValidate, AcceptsTheBoundaryValues) {
  // These rows must be accepted, so `text` is not used; the loop at the end reads just the label
  // and the change.
  const Case cases[] = {
      {"subnormal E", [](Model& m) { m.materials[0].e = 5e-324; }, ""},
      {"rho negative zero", [](Model& m) { m.materials[0].rho = -0.0; }, ""},
      {"plane without ix and iy",
       [](Model& m) {
         to_option(m, AnalysisOption::Plane);
         loads_in_xy_plane(m);
         // Under Plane the moment about y is inactive, but -0.0 equals 0 and passes. A comparison
         // of bits or signs instead of values would refuse it.
         load<Nodal>(m, 0).my = -0.0;
         constant_props(m).ix = 0.0;
         constant_props(m).iy = 0.0;
       },
       ""},
      {"grill without sx and iz",
       [](Model& m) {
         to_option(m, AnalysisOption::Grill);
         // The nodal load of the base model has in-plane components that Grill refuses. Dropping
         // the load cases leaves the section as the subject: `sx` and `iz` may be 0 because this
         // option does not need them.
         m.load_cases.clear();
         constant_props(m).sx = 0.0;
         constant_props(m).iz = 0.0;
       },
       ""},
      {"VarLin upper-case axis",
       [](Model& m) { m.sections[0].kind = VarLin{unit_props(), unit_props(), U'Y'}; }, ""},
      {"soil zones within tolerance of L",
       [](Model& m) {
         // The last zone ends at 10.000009, a relative excess of 9e-7 over the bar length of 10,
         // and is still taken as reaching the end. The refused counterpart ends at 9.99, a
         // relative gap of 1e-3.
         m.bars[0].soil_zones = {SoilZone{{}, 4.0}, SoilZone{{}, 10.0 * (1.0 + 9e-7)}};
       },
       ""},
      {"soil alone restrains",
       [](Model& m) {
         m.supports.clear();
         // With the supports gone, the foundation under the bar is what holds the structure. This
         // requires that the section has no reduced shear area, as in the base model.
         m.bars[0].soil = SoilProps{1e6, 1e6, 1e6, 0.0};
       },
       ""},
      {"tiny diagonal spring restrains",
       [](Model& m) {
         ElasticDiag k;
         // A translation spring counts as restraint as soon as it is non-zero; there is no lower
         // limit on the stiffness that would exclude 1e-30.
         k.k[2] = 1e-30;
         m.supports[0] = Support{1, {}, k};
       },
       ""},
      {"elastic full K22 restrains",
       [](Model& m) {
         ElasticFull k;
         // In the row-by-row upper triangle of a 6 x 6 matrix, the first rows hold 6 and 5 terms,
         // so the diagonal of the third DOF stands at 6 + 5 = 11. That is a translation, hence a
         // restraint.
         k.k[11] = 1.0;
         m.supports[0] = Support{1, {}, k};
       },
       ""},
      {"elastic support blocking a translation restrains",
       [](Model& m) {
         ElasticDiag k;
         // The spring acts on a rotation and would not be enough. It is the blocked flags on the
         // first two DOFs that restrain translation, and they count on an elastic support as well.
         k.k[5] = 5e7;
         m.supports[0] = Support{1, {true, true, false, false, false, false}, k};
       },
       ""},
      {"elastic full support blocking a translation restrains",
       [](Model& m) {
         ElasticFull k;
         k.k[20] = 5e7;
         m.supports[0] = Support{1, {false, false, true, false, false, false}, k};
       },
       ""},
      {"no bars needs no support",
       [](Model& m) {
         // The load case has to go with the bars because its loads refer to bar 1. The cable
         // stays, which shows that the demand for a translation restraint applies to models that
         // have bars.
         m.bars.clear();
         m.supports.clear();
         m.load_cases.clear();
       },
       ""},
      {"cable just short of the stretch limit",
       [](Model& m) {
         m.nodes[2].pos = {10.4, 0.0, 0.0};
         // The chord of 10.4 lies between `l0` = 10 and the limit of 10.5. The cable is taut, so
         // it may be weightless: the rule for slack weightless cables does not apply.
         m.cables[0] = CableElement{1, 1, 3, 10.0, 1e8, 0.0};
       },
       ""},
      {"zero thermal load needs no alpha",
       [](Model& m) {
         m.materials[0].alpha_temp.reset();
         // With `dt` at -0.0 and no gradients the load is zero in value, so the missing
         // coefficient is not needed.
         load<Thermal>(m, 10).dt = -0.0;
       },
       ""},
      {"abscissae at the ends",
       [](Model& m) {
         load<BarLinear>(m, 2).x1 = 0.0;
         // The interval is closed at both ends: 0 and 1 are valid positions along the bar for
         // distributed and concentrated loads.
         load<BarLinear>(m, 2).x2 = 1.0;
         load<BarConcentrated>(m, 12).at = 1.0;
       },
       ""},
      // Nothing reads the position of a node no element reaches and no DOF of which is free.
      {"NaN node held on every DOF",
       [](Model& m) {
         m.nodes.push_back(Node{4, {kNaN, 0.0, kNaN}});
         m.supports.push_back(Support{4, {true, true, true, true, true, true}, Rigid{}, std::nullopt});
       },
       ""},
      {"NaN node of a plane model held on the DOFs it keeps",
       [](Model& m) {
         to_option(m, AnalysisOption::Plane);
         loads_in_xy_plane(m);
         m.nodes.push_back(Node{4, {kNaN, 0.0, 0.0}});
         // Plane leaves dx, dy and rz in play. One support blocks the first two and the other the
         // third, so the flags of several supports on a node have to be combined before the node
         // counts as fully held.
         m.supports.push_back(Support{4, {true, true, false, false, false, false}, Rigid{}, std::nullopt});
         m.supports.push_back(Support{4, {false, false, false, false, false, true}, Rigid{}, std::nullopt});
       },
       ""},
  };
  for (const Case& c : cases) {
    Model m = base_model();
    c.mutate(m);
    const auto result = m.validate();
    // The check is not fatal, so the remaining rows still run after a refusal. The message is
    // built just when the check fails, which is when `error()` holds a value.
    EXPECT_TRUE(result.has_value()) << c.what << ": " << result.error().message();
  }
}

// The check for finite numbers comes after the structural rules and the load rules, so each row
// changes something those rules let through. The message names the item, the component and the
// value.
TEST(ModelValidate, RefusesNonFiniteNumbersNamingTheItem) {
  const Case cases[] = {
      {"node coordinate", [](Model& m) { m.nodes[1].pos.y = kNaN; },
       "node 2 coordinate y is not finite (got NaN)"},
      // A NaN is refused wherever a position is read: at an element's end, or a free DOF, which
      // rigid motions move; an infinite coordinate everywhere (the model's extent would take it).
      {"node a cable alone ends at",
       [](Model& m) {
         m.nodes.push_back(Node{4, {kNaN, 0.0, 0.0}});
         // The NaN node has no support and no bar, and the cable is the element that ends there.
         // Its NaN chord does not trip the cable rules, so the coordinate itself gets reported.
         m.cables[0].n2 = 4;
       },
       "node 4 coordinate x is not finite (got NaN)"},
      {"node with a free DOF",
       [](Model& m) {
         m.nodes.push_back(Node{4, {0.0, kNaN, 0.0}});
         // The last rotation stays free. Rigid motions move that DOF and depend on the node's
         // position, so a single free DOF is enough to make the NaN matter.
         m.supports.push_back(Support{4, {true, true, true, true, true, false}, Rigid{}, std::nullopt});
       },
       "node 4 coordinate y is not finite (got NaN)"},
      {"infinite coordinate of a node held on every DOF",
       [](Model& m) {
         // The x coordinate is NaN but the message names z: on a node held everywhere a NaN is
         // passed over, while an infinite value is still refused.
         m.nodes.push_back(Node{4, {kNaN, 0.0, -kInf}});
         m.supports.push_back(Support{4, {true, true, true, true, true, true}, Rigid{}, std::nullopt});
       },
       "node 4 coordinate z is not finite (got -inf)"},
      // An infinite coordinate, even of a node no bar uses, stays out of the bars' length tolerance.
      {"infinite node coordinate", [](Model& m) { m.nodes[2].pos.z = kInf; },
       "node 3 coordinate z is not finite (got inf)"},
      // A NaN as the only non-zero component of a chord is no zero length.
      {"NaN chord component",
       [](Model& m) {
         // With node 2 at x = 0 the cable would have no horizontal projection, which is the mark
         // of a vertical chord. Removing it leaves the bar's chord (0, 0, NaN) as the thing under
         // test.
         m.cables.clear();
         m.nodes[1].pos = {0.0, 0.0, kNaN};
       },
       "node 2 coordinate z is not finite (got NaN)"},
      {"bar roll angle", [](Model& m) { m.bars[0].beta = kInf; }, "bar 1 beta is not finite (got inf)"},
      {"bar eccentricity", [](Model& m) { m.bars[0].ecc_ex = Vec3{0.0, 0.0, -kInf}; },
       "bar 1 extremity eccentricity ez is not finite (got -inf)"},
      {"bar soil", [](Model& m) { m.bars[0].soil = SoilProps{1e6, kNaN, 0.0, 0.0}; },
       "bar 1 soil kfy is not finite (got NaN)"},
      {"spring stiffness",
       [](Model& m) {
         ElasticDiag k;
         // NaN differs from 0, so the spring passes as a translation restraint and the model gets
         // as far as the check that refuses the number.
         k.k[1] = kNaN;
         m.supports[0] = Support{1, {}, k};
       },
       "support at node 1 stiffness kdy is not finite (got NaN)"},
      {"coupled spring",
       [](Model& m) {
         ElasticFull k;
         // Term 11 is the same translation diagonal that counts as a restraint when finite. The
         // message gives the storage position, since a coupled term has no single DOF name.
         k.k[11] = kInf;
         m.supports[0] = Support{1, {}, k};
       },
       "support at node 1 coupled stiffness term 11 is not finite (got inf)"},
      {"support frame", [](Model& m) { m.supports[0].rot_alpha = kNaN; },
       "support at node 1 rot_alpha is not finite (got NaN)"},
      {"nodal load", [](Model& m) { load<Nodal>(m, 0).fz = kNaN; },
       "load case 1 load 1 (nodal force on node 2) fz is not finite (got NaN)"},
      {"uniform load", [](Model& m) { load<BarUniform>(m, 1).wz = -kInf; },
       "load case 1 load 2 (uniform load on bar 1) wz is not finite (got -inf)"},
      {"settlement", [](Model& m) { load<SupportDisp>(m, 9).dz = kNaN; },
       "load case 1 load 10 (support displacement at node 1) dz is not finite (got NaN)"},
      {"temperature gradient", [](Model& m) { load<Thermal>(m, 10).gz = kInf; },
       "load case 1 load 11 (thermal load on bar 1) gz is not finite (got inf)"},
      {"imposed curvature", [](Model& m) { load<ImposedStrainLinear>(m, 5).e2[3] = kNaN; },
       "load case 1 load 6 (linear imposed strain on bar 1) kappa_z (x2) is not finite (got NaN)"},
      {"dislocation", [](Model& m) { load<Dislocation>(m, 7).jump[1] = kInf; },
       "load case 1 load 8 (dislocation on bar 1) twist is not finite (got inf)"},
      {"self weight", [](Model& m) { load<SelfWeight>(m, 11).gz = kNaN; },
       "load case 1 load 12 (self weight) gz is not finite (got NaN)"},
      {"point load", [](Model& m) { load<BarConcentrated>(m, 12).fx = kNaN; },
       "load case 1 load 13 (concentrated load on bar 1) fx is not finite (got NaN)"},
  };
  expect_each_refused(cases);
}

// A number as the messages print it: "1" and its zeros, no exponent.
std::string power_of_ten(int exponent) { return "1" + std::string(static_cast<std::size_t>(exponent), '0'); }

// Here the inputs are finite, but a product or square formed from them is not usable: it overflows
// to infinity or underflows to 0. The message shows the term, the values that went into it and the
// result it gave.
TEST(ModelValidate, RefusesNumbersWhoseTermsLeaveTheRangeOfADouble) {
  const std::string e300 = power_of_ten(300);
  const Case cases[] = {
      // Squares of lengths beyond 1e154 overflow, and beside such a node every bar is "zero length".
      {"far node", [](Model& m) { m.nodes[1].pos.x = 1e160; },
       "node 2 coordinate x must be at most 10^153 in magnitude, where the squares of the model's lengths stay "
       "within the range of a double (got " + power_of_ten(160) + ")"},
      {"far end offset", [](Model& m) { m.bars[0].ecc_ex = Vec3{1e160, 0.0, 0.0}; },
       "bar 1 length between nodes 1 and 2 with its end offsets must be short enough to square within the range of "
       "a double (got " + power_of_ten(160) + ")"},
      // The bending flexibility L/(3 E I) of a huge modulus squares to 0: once a "mechanism".
      {"huge modulus", [](Model& m) { m.materials[0].e = 1e300; },
       "bar 1 stiffness term (L/(3·E·Iy))² (E = " + e300 +
           " of material 1, Iy = 0.0001 of section 1, L = 10) must be within the range of a double (got 0)"},
      {"huge area", [](Model& m) { constant_props(m).sx = 1e300; },
       "bar 1 stiffness term E·A (E = 210000000000 of material 1, A = " + e300 +
           " of section 1, L = 10) must be within the range of a double (got inf)"},
      {"huge inertia", [](Model& m) { constant_props(m).iz = 1e300; },
       "bar 1 stiffness term E·Iz (E = 210000000000 of material 1, Iz = " + e300 +
           " of section 1, L = 10) must be within the range of a double (got inf)"},
  };
  expect_each_refused(cases);
  // Just inside: a modulus of 1e150, and a bar 1e100 m long, keep every term a number.
  Model stiff = base_model();
  // The flexibility is 10 / (3 * 1e150 * 1e-4), about 3.3e-146, and its square, about 1.1e-291, is
  // still a normal double. At E = 1e300 the same square is below the smallest double and becomes
  // 0.
  stiff.materials[0].e = 1e150;
  EXPECT_TRUE(stiff.validate().has_value());
  Model far = base_model();
  // The cable runs between nodes 1 and 2 and would be stretched far beyond its limit by the new
  // 1e100 chord, so it is taken out before the nodes are moved.
  far.cables.clear();
  far.nodes = {Node{1, {0.0, 0.0, 0.0}}, Node{2, {1e100, 0.0, 0.0}}, Node{3, {1e100, 0.0, 5.0}}};
  far.load_cases.clear();
  EXPECT_TRUE(far.validate().has_value()) << far.validate().error().message();
}

// Separates a density that is absent from one that is 0, and shows that bars are judged together:
// one bar with a density is enough for the self weight to be accepted.
TEST(ModelValidate, SelfWeightNeedsABarWithADensity) {
  // Without any rho the weight would be a load of zero reported as solved.
  Model none = base_model();
  none.materials[0].rho.reset();
  ASSERT_FALSE(none.validate());
  EXPECT_EQ(none.validate().error().message(),
            "unsupported feature: self weight in case 1 but no bar's material has rho, so it would "
            "carry nothing");
  // An explicit density of 0 is a massless material chosen on purpose.
  Model zero = base_model();
  zero.materials[0].rho = 0.0;
  EXPECT_TRUE(zero.validate());
  // One weighted bar is enough: a massless link beside it carries nothing, as before.
  Model mixed = none;
  // Bar 1 keeps material 1, which has no density. The second material has one and carries a new
  // bar from node 2 to node 3, so the weight acts on something.
  mixed.materials.push_back(Material{2, std::nullopt, 210e9, 0.3, 7850.0, 9.81, 1.2e-5});
  mixed.bars.push_back(Bar{.id = 2, .n1 = 2, .n2 = 3, .section = 1, .material = 2});
  EXPECT_TRUE(mixed.validate());
}

// Runs the steps without `validate` around them. Callers that check one load case on its own build
// a `ModelIndex` first and pass it together with the model it was built from.
TEST(ModelValidate, StepFunctionsRunAlone) {
  Model m = base_model();
  m.bars.push_back(m.bars[0]);
  const auto dup = ModelIndex::build(m);
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.error().message(), "duplicate bar id 1");

  Model free = base_model();
  free.supports[0].blocked = {false, false, false, true, true, true};
  // The error carries its kind as a variant alternative, so callers can tell this refusal apart
  // without comparing the text.
  EXPECT_TRUE(std::holds_alternative<ModelError::RigidBodyTranslation>(
      check_translation_restraint(free).error().value));

  const Model valid = base_model();
  const auto index = ModelIndex::build(valid);
  // Dereferencing the index below requires a value, so the test stops here if the build failed.
  ASSERT_TRUE(index.has_value());
  // This case is not in the list of the model. Its first load is valid and the second refers to a
  // missing node, so the message must come from the second load and carry the id 8 of the case
  // passed in.
  const LoadCase extra{8, "extra", {Nodal{.node = 1}, SupportDisp{.node = 42}}};
  const auto r = validate_load_case(valid, *index, extra);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "load case 8 references missing node 42");
  // One case alone keeps the order of a whole model: its references and ranges, then what a
  // load reads of the model, then the numbers.
  Model weightless = base_model();
  // Dropping the density does not prevent the index from being built, as the index covers ids and
  // positions only. The lack shows up when a load case with self weight is checked.
  weightless.materials[0].rho.reset();
  const auto weightless_index = ModelIndex::build(weightless);
  ASSERT_TRUE(weightless_index.has_value());
  // Each pair puts two faults in one load case. First a range beats the missing density; then the
  // missing density beats a NaN force although that load comes first; last, a missing bar beats
  // the NaN force.
  const std::pair<LoadCase, std::string> cases[] = {
      {LoadCase{8, std::nullopt, {SelfWeight{}, BarConcentrated{.bar = 1, .at = 2.0}}},
       "unsupported feature: bar_concentrated 'at'=2 on bar 1 must be in [0,1]"},
      {LoadCase{8, std::nullopt, {Nodal{.node = 1, .fx = kNaN}, SelfWeight{}}},
       "unsupported feature: self weight in case 8 but no bar's material has rho, so it would carry nothing"},
      {LoadCase{8, std::nullopt, {Nodal{.node = 1, .fx = kNaN}, BarUniform{LoadFrame::Global, 5, 0, 0, -1}}},
       "load case 8 references missing bar 5"},
  };
  for (const auto& [one, text] : cases) {
    const auto refused = validate_load_case(weightless, *weightless_index, one);
    ASSERT_FALSE(refused.has_value()) << text;
    EXPECT_EQ(refused.error().message(), text);
  }
}

}  // namespace
}  // namespace ksn::model
