// EXPOSITION, SECTION, ARMATURE and INCENDIE blocks of the lenient converter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_fixture.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::st1::testing;
using Curve = ksn::fire::ExposureCurve;

// Checks how the lenient converter turns fire blocks into deck records and what it does with input
// it cannot use. The tests pass deck text to lenient_deck, then compare the stored definitions,
// the notes searched by has_note and the model sections fetched by props_of. Refusals go through
// error_of, which returns the message for a deck that fails to read. Several decks depend on block
// order, because a later block may replace, link to or swallow what came before it.
bool has_note(const Deck& d, const std::string& text) {
  return std::find(d.notes.begin(), d.notes.end(), text) != d.notes.end();
}

TEST(Exposition, OneLineAndTableBlocks) {
  // A FIN at the end of a table row does not close the table: after "30 800 FIN" the knot at 60 is
  // still read, and its third number is dropped. A negative PROTECTION becomes 0, and ADIABATIQUE
  // wins over the CN after it.
  const Deck d = lenient_deck(
      "EXPOSITION 7 CN PROTECTION 0.02\nEXPOSITION FEU 3 HCM\nEXPOSITION 4 LOI_GAZ\n0 20\n30 800 FIN\n60 900 10\nFIN\n"
      "EXPOSITION 2 ADIABATIQUE CN\nEXPOSITION 5 HC PROTECTION -0.01\nEXPOSITION 6 TEMP 500 FIN\nEXPOSITION 8 LOI_GAZ\n0 20");
  auto table = Curve::from_table({{0, 20}, {30, 800}, {60, 900}}, 50.0);
  auto tail = Curve::from_table({{0, 20}}, 50.0);
  // Vector equality also fixes the order, which is that of the blocks in the deck and not of their
  // ids.
  const std::vector<FireDef> expected = {
      Exposure{Curve::of_kind(Curve::Kind::Standard), 0.02, 7},
      Exposure{Curve::of_kind(Curve::Kind::ModifiedHydrocarbon), 0.0, 3},
      Exposure{*table, 0.0, 4},
      Adiabatic{2},
      Exposure{Curve::of_kind(Curve::Kind::Hydrocarbon), 0.0, 5},
      Exposure{*Curve::constant(500), 0.0, 6},
      Exposure{*tail, 0.0, 8},  // lowered at the end of the deck
  };
  EXPECT_EQ(d.fire_defs, expected);
}

TEST(Exposition, UnusableBlocksLeaveANote) {
  // The four blocks fail in different ways: a repeated time, a table with no rows, a temperature
  // below absolute zero and a missing type.
  const Deck d = lenient_deck(
      "EXPOSITION 4 LOI_GAZ\n0 20\n0 800\nFIN\nEXPOSITION 1 LOI_PAROI\nFIN\nEXPOSITION 9 TEMP -300\n"
      "EXPOSITION 5\nFIN\nNOEUD 1 0 0\n");
  EXPECT_TRUE(d.fire_defs.empty());
  // Knots are counted from zero, so knot 1 is the second row, whose time 0 repeats that of the
  // first.
  EXPECT_TRUE(has_note(d, "EXPOSITION 4 LOI_GAZ/LOI_PAROI table ignored -- exposure table time at knot 1 is not "
                          "strictly increasing"));
  EXPECT_TRUE(has_note(d, "EXPOSITION 1 LOI_GAZ/LOI_PAROI table ignored -- a user exposure table needs at least "
                          "one knot"));
  EXPECT_TRUE(has_note(d, "EXPOSITION 9 TEMP ignored -- constant temperature -300 must be finite and above absolute "
                          "zero"));
  EXPECT_TRUE(has_note(d, "EXPOSITION 5 has no recognized exposure type (CN/HC/HCM/TEMP/ADIABATIQUE/LOI_GAZ/"
                          "LOI_PAROI) -- not lowered"));
  // The node shows that reading resumes after the ignored blocks, including the TEMP one that has
  // no FIN.
  EXPECT_EQ(d.model.nodes.size(), 1u);
  EXPECT_EQ(error_of("EXPOSITION 1 CN\n"), "parse error: line 1: command `exposition` is not handled by the strict reader (import_st1); the file converter (import_st1_file) converts it");
}

// Returns a reference into the deck, so the deck must outlive it. std::get throws when the section
// found is not a Constant one.
const ksn::model::Props& props_of(const Deck& d, ksn::model::Id id) {
  for (const auto& s : d.model.sections) {
    if (s.id == id) return std::get<ksn::model::Constant>(s.kind).props;
  }
  // Static, because the function returns a reference; the failure is recorded and the caller goes
  // on with empty properties.
  static const ksn::model::Props none;
  ADD_FAILURE() << "no section " << id;
  return none;
}

TEST(FireSection, SlabAndPerimeter) {
  // SECTION 6 has no rows and comes out as a 1 by 1 section. Section 5 gives two points per row
  // and runs the other way round from section 4.
  const Deck d = lenient_deck(
      "SECTION 3 'slab'\nDALLE\nEPAISSEUR 0.2\nLARGEUR 1\nSUP 1\nINF 2\nMATERIAU 5\nFIN\nSECTION 6\nFIN\n"
      "SECTION 4\nY 0 Z 0 EXPOSITION 1\nY 0.3 Z 0\nY 0.3 Z 0.5 EXPOSITION 2\nY 0 Z 0.5\nFIN\n"
      "SECTION 5\nY 0 Z 0.5 Y 0.3 Z 0.5\nY 0.3 Z 0 Y 0 Z 0\nFIN\n",
      "spatiale");
  const auto& slab = props_of(d, 3);
  EXPECT_DOUBLE_EQ(slab.sx, 0.2);
  EXPECT_DOUBLE_EQ(slab.iz, 0.2 * 0.2 * 0.2 / 12);
  EXPECT_DOUBLE_EQ(slab.iy, 0.2 * 1 * 1 / 12);
  EXPECT_DOUBLE_EQ(slab.ix, slab.iy + slab.iz);
  EXPECT_DOUBLE_EQ(props_of(d, 6).sx, 1.0);
  EXPECT_DOUBLE_EQ(props_of(d, 6).iy, 1.0 / 12);
  // A signed area sum changes sign with the direction of drawing, yet both sections must give the
  // same positive values. For the 0.3 by 0.5 rectangle, iz is 0.5 * 0.3^3 / 12 = 0.001125.
  for (const ksn::model::Id id : {4, 5}) {  // counter-clockwise, then clockwise
    const auto& p = props_of(d, id);
    EXPECT_NEAR(p.sx, 0.15, 1e-15) << id;
    EXPECT_NEAR(p.iz, 0.5 * 0.027 / 12, 1e-15) << id;
    EXPECT_NEAR(p.iy, 0.3 * 0.125 / 12, 1e-15) << id;
  }
  ASSERT_EQ(d.fire_section_defs.size(), 4u);
  const FireSection& f = d.fire_section_defs[0];
  EXPECT_EQ(f.name, "slab");
  EXPECT_EQ(f.geometry, FireGeometry(DalleGeometry{0.2, 1}));
  EXPECT_EQ(f.faces, FaceExposures(SupInfExposures{1, 2}));
  EXPECT_EQ(f.maille, 0.01);
  EXPECT_EQ(f.materiau, 5);
  // Index 2 is section 4, third in the deck. Its list has one entry per point, with 0 where the
  // row names no exposure.
  EXPECT_EQ(d.fire_section_defs[2].faces, FaceExposures(PerEdgeExposures{{1, 0, 2, 0}}));
  EXPECT_EQ(error_of("SECTION 1\nY 0.1 0.2\nFIN\n", "plane", true),
            "parse error: line 2: malformed section: PERIMETRE point row needs 'z <expr>' after 'y <expr>'");
}

// The same 0.3 × 0.5 rectangle drawn in site coordinates 100 km out: summed about the origin, its
// inertias were lost to the cancellation of sums of 1e10 m² against A·y_c².
TEST(FireSection, PerimeterDrawnFarFromTheOrigin) {
  const Deck d = lenient_deck(
      "SECTION 4\nY 100000 Z -100000\nY 100000.3 Z -100000\nY 100000.3 Z -99999.5\nY 100000 Z -99999.5\nFIN\n",
      "spatiale");
  const auto& p = props_of(d, 4);
  // The tolerance is relative because the input is already rounded: doubles near 100000 lie about
  // 1.5e-11 apart, which the 1e-15 used for the rectangle at the origin would not absorb.
  EXPECT_NEAR(p.sx, 0.15, 1e-9 * 0.15);
  EXPECT_NEAR(p.iz, 0.5 * 0.027 / 12, 1e-9 * 0.5 * 0.027 / 12);
  EXPECT_NEAR(p.iy, 0.3 * 0.125 / 12, 1e-9 * 0.3 * 0.125 / 12);
}

TEST(FireSection, ReplacesTheModelSectionAndCompletesForTheOption) {
  // SECTION 1 takes over the id that the first CARA created. The last CARA repeats the same values
  // but gets the new id 3, which makes three sections.
  const Deck d = lenient_deck("CARA 1 SX 2 IZ 3\nSECTION 1\nFIN\nSECTION 2\nPERIMETRE\nFIN\nCARA 2 SX 2 IZ 3\n");
  EXPECT_EQ(d.model.sections.size(), 3u);
  EXPECT_EQ(d.model.sections[0].id, 1);
  EXPECT_DOUBLE_EQ(props_of(d, 1).sx, 1.0);
  // A perimeter without points has no area or inertia. The 1e-6 goes to ix here and to iz under
  // grill, so the option decides which zero is filled.
  const auto& zero = props_of(d, 2);
  EXPECT_EQ(zero.sx, 0.0);
  EXPECT_EQ(zero.iz, 0.0);
  EXPECT_EQ(zero.ix, 1e-6);
  // The CARA section that SECTION 1 replaced is not handed out again.
  EXPECT_DOUBLE_EQ(props_of(d, 3).sx, 2.0);
  const Deck g = lenient_deck("SECTION 2\nPERIMETRE\nFIN\n", "grill");
  EXPECT_EQ(props_of(g, 2).iz, 1e-6);
  EXPECT_EQ(props_of(g, 2).ix, 0.0);
}

TEST(FireBlocks, ArmatureIncendieAndLinks) {
  // An ACIER row without NOMBRE counts as one bar, and the lone NOMBRE 4 row neither adds a layer
  // nor alters the one before.
  const Deck d = lenient_deck(
      "NOEUD 1 0 0\nNOEUD 2 1 0\nBARRE 1 1 2\nSECTION 3\nFIN\nSECTION 4\nFIN\n"
      "ARMATURE 2 'nappe'\nACIER 2 NOMBRE 4 ENROBAGE INF 0.05\nACIER 2 ENROBAGE SUP 0.03\nNOMBRE 4\nFIN\n"
      "INCENDIE 1\nFEU 2\nCHARG 7\nFIN\nINCENDIE 2\nFEU 2\nFIN\n"
      "CARA 1 SECTION 3 ARMA 2\nCARA 1 SECTION 3 ARMA 5\nCARA 1 SECTION 9 ARMA 2\n"
      "SECTION 9\nDALLE\n");
  ASSERT_EQ(d.armature_defs.size(), 1u);
  EXPECT_EQ(d.armature_defs[0].name, "nappe");
  EXPECT_EQ(d.armature_defs[0].layers,
            (std::vector<ArmatureLayer>{{2, 4, 0.05, true}, {2, 1, 0.03, false}}));
  // INCENDIE 2 names no CHARG and yields no record.
  EXPECT_EQ(d.incendie_defs, (std::vector<IncendieBlock>{{1, 2, 7}}));
  EXPECT_EQ(d.fire_section_defs[0].armature, 5);  // the later pair wins
  EXPECT_EQ(d.fire_section_defs[1].armature, std::nullopt);
  EXPECT_EQ(d.fire_section_defs.size(), 2u);  // the block open at the end is dropped
}

}  // namespace
