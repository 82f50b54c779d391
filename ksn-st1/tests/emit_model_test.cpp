// The model section of the script: exact lines for every record kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ksn/st1/emit.hpp"
#include "ksn/st1/literal.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::model;

std::string model_section(const Deck& deck) {
  std::string out;
  emit_model(out, deck, deck.model);
  return out;
}

// The material id ties a MATERIAU block to the mats entry of the same number, and it is also the
// key of its line in concretes. An rh left unset prints no rh argument, as for concretes[6].
ConcreteDef concrete(Id material, double fck, std::optional<double> rh = std::nullopt) {
  ConcreteDef c;
  c.material = material;
  c.fck = fck;
  c.rh = rh;
  return c;
}

// SECTION stays unset, so a record straight from this helper has no known force: a test that wants
// one must set section as well as tension, since the force is their product.
PrecRecord prec(Id id, std::optional<double> tension) {
  PrecRecord p;
  p.id = id;
  p.tension = tension;
  return p;
}

// The added newline pins the end of the match, so extra arguments after the expected text make it
// fail; the start is not pinned to the start of a line. An expected text with newlines inside
// demands consecutive lines, and one that itself ends in a newline demands an empty line after it.
bool has_line(const std::string& text, const std::string& line) {
  return text.find(line + "\n") != std::string::npos;
}

// The nodes lie 10 apart along X, and the soil zones and tendon offsets expected below are worked
// out from that length. The modulus of 3e10 is what makes the concrete checks treat the deck as
// being in Pa.
Deck two_nodes() {
  Deck d;
  d.model.nodes = {{1, {0, 0, 0}}, {2, {10, 0, 0}}};
  d.model.materials = {{.id = 1, .e = 3e10, .nu = 0.2}};
  d.model.sections = {{.id = 1, .kind = Constant{{.sx = 1, .ix = 4, .iy = 2, .iz = 3}}}};
  return d;
}

TEST(EmitModel, MaterialsAndSections) {
  Deck d = two_nodes();
  // With both rho and g_dyn given, the printed rho is their quotient, 25000 / 9.81, about 2548.4,
  // and g_dyn is not printed. Material 3 has g_dyn without rho, so there g_dyn itself appears.
  d.model.materials.push_back({.id = 2, .e = 1, .nu = 0.3, .rho = 25000.0, .g_dyn = 9.81, .alpha_temp = 1e-5});
  d.model.materials.push_back({.id = 3, .e = 1, .nu = 0.3, .g_dyn = 9.8});
  // Inertias left unset print as 0, while unset sy, sz and ipol are left out of the call.
  d.model.sections.push_back({.id = 2, .kind = Constant{{.sx = 1, .sy = 0.5, .sz = 0.6, .ipol = 7}}});
  // The axis is printed in lower case, so U'Z' becomes "z". In section 4 the sx values 1, 2, 3
  // show that the stations are given in the order origin, mid, extremity.
  d.model.sections.push_back({.id = 3, .kind = VarLin{{.sx = 1, .sy = 0.5, .ipol = 7}, {.sx = 2}, U'Z'}});
  d.model.sections.push_back({.id = 4, .kind = VarPara{{.sx = 1}, {.sx = 2}, {.sx = 3}}});
  // Neither the deck's materials nor a MATERIAU block defines id 5, and two bars share it: this
  // calls for one placeholder, not one per bar.
  d.model.bars = {{.id = 1, .n1 = 1, .n2 = 2, .section = 1, .material = 5},
                  {.id = 2, .n1 = 1, .n2 = 2, .section = 1, .material = 5}};
  const std::string s = model_section(d);
  EXPECT_TRUE(has_line(s, "mats[1] = m.add_material(E=30000000000, nu=0.2)"));
  EXPECT_TRUE(has_line(s, "mats[2] = m.add_material(E=1, nu=0.3, rho=" + float_literal(25000.0 / 9.81) +
                              ", alpha_temp=0.00001)"));
  EXPECT_TRUE(has_line(s, "mats[3] = m.add_material(E=1, nu=0.3, g_dyn=9.8)"));
  EXPECT_TRUE(has_line(s,
                       "# NOTE: the deck defines no elastic material for bar material id 5 (a traffic/forfaitaire deck "
                       "needs none). A flagged default is emitted so the model CONSTRUCTS; set a real E via "
                       "m.add_material before any stiffness analysis.\n"
                       "mats[5] = m.add_material(E=35000000.0, nu=0.2)  # placeholder: deck states no modulus\n"));
  EXPECT_EQ(s.find("mats[5] = "), s.rfind("mats[5] = "));
  EXPECT_TRUE(has_line(s, "secs[1] = m.add_section(sx=1, iy=2, iz=3, ix=4)"));
  EXPECT_TRUE(has_line(s, "secs[2] = m.add_section(sx=1, iy=0, iz=0, ix=0, ipol=7, sy=0.5, sz=0.6)"));
  EXPECT_TRUE(has_line(s,
                       "secs[3] = m.add_section_var_lin(origin={\"sx\": 1, \"ix\": 0, \"iy\": 0, \"iz\": 0, \"sy\": "
                       "0.5, \"ipol\": 7}, extremity={\"sx\": 2, \"ix\": 0, \"iy\": 0, \"iz\": 0}, axis=\"z\")"));
  EXPECT_TRUE(has_line(s,
                       "secs[4] = m.add_section_var_para(origin={\"sx\": 1, \"ix\": 0, \"iy\": 0, \"iz\": 0}, "
                       "mid={\"sx\": 2, \"ix\": 0, \"iy\": 0, \"iz\": 0}, extremity={\"sx\": 3, \"ix\": 0, \"iy\": 0, "
                       "\"iz\": 0})"));
  // A material of a MATERIAU concrete takes the concrete's modulus.
  Deck c = two_nodes();
  c.materiau_defs.push_back(concrete(1, 30, 70.0));
  c.model.bars = {{.id = 1, .n1 = 1, .n2 = 2, .section = 1, .material = 6}};
  c.materiau_defs.push_back(concrete(6, 40));
  const std::string cs = model_section(c);
  // The concretes must exist before the materials, because the mats lines evaluate
  // concretes[n].modulus(28). Comparing everything up to mats = {} also pins the order and the
  // blank line between the two groups.
  EXPECT_EQ(cs.substr(0, cs.find("mats = {}")),
            "concretes = {}\n"
            "concretes[1] = kestrane.Concrete(\"ec2\", 30, cement=\"normal\", rh=70, material=1)\n"
            "concretes[6] = kestrane.Concrete(\"ec2\", 40, cement=\"normal\", material=6)\n\n");
  // The deck's own modulus, 3e10, is in Pa: the law's MPa modulus is converted and the NOTE says so.
  const std::string pa_note =
      "the concrete law gives it in MPa, and the deck's elastic moduli are in Pa, so it is converted to Pa (x 1e6).";
  EXPECT_TRUE(has_line(cs, "# NOTE: material 1 takes the modulus of its MATERIAU concrete; " + pa_note + "\n"
                           "mats[1] = m.add_material(E=concretes[1].modulus(28) * 1e6, nu=0.2)"));
  EXPECT_TRUE(has_line(cs,
                       "# NOTE: material 6 is carried only by a time-dependent MATERIAU block; its static stiffness "
                       "uses concretes[6].modulus(28) * 1e6, nu=0.2 (concrete).\n"
                       "# NOTE: material 6 takes the modulus of its MATERIAU concrete; " + pa_note + "\n"
                       "mats[6] = m.add_material(E=concretes[6].modulus(28) * 1e6, nu=0.2)"));
  // A deck in MPa keeps the law's modulus as it is, and the NOTE names the units the rest must be in.
  c.model.materials = {{.id = 1, .e = 35000, .nu = 0.2}};
  const std::string mpa = model_section(c);
  // Only the deck's materials changed, from 3e10 to 35000, so the unit is inferred from the size
  // of the given moduli. The concretes are the same as before, yet the factor 1e6 is gone.
  EXPECT_TRUE(has_line(mpa,
                       "# NOTE: material 1 takes the modulus of its MATERIAU concrete, in MPa as the concrete law gives "
                       "it: the rest of the deck must then be in MN and m.\n"
                       "mats[1] = m.add_material(E=concretes[1].modulus(28), nu=0.2)"));
}

TEST(EmitModel, BarsAndSoil) {
  Deck d = two_nodes();
  // Bar 2 has offsets and uniform soil together, bar 3 has a zone ending 2 short of the bar's
  // length of 10, and bar 4 has one ending 5e-11 short, which counts as full coverage.
  d.model.bars = {
      {.id = 1, .n1 = 1, .n2 = 2, .section = 1, .material = 1, .beta = 0.5,
       .releases = {.ry_or = true, .rz_ex = true}, .ecc_or = Vec3{0, 0.1, 0}, .ecc_ex = Vec3{0, 0, -0.2}},
      {.id = 2, .n1 = 1, .n2 = 2, .section = 1, .material = 1, .ecc_or = Vec3{0, 1, 0}, .soil = SoilProps{1, 2, 3, 4}},
      {.id = 3, .n1 = 1, .n2 = 2, .section = 1, .material = 1, .soil_zones = {{{0, 0, 5, 0}, 8.0}}},
      {.id = 4, .n1 = 1, .n2 = 2, .section = 1, .material = 1, .soil_zones = {{{0, 0, 5, 0}, 9.99999999995}}},
  };
  const std::string s = model_section(d);
  EXPECT_TRUE(has_line(s,
                       "bars[1] = m.add_bar(nodes[1], nodes[2], section=secs[1], material=mats[1], beta=0.5, "
                       "ry_or=True, rz_ex=True, ecc_or=[0, 0.1, 0], ecc_ex=[0, 0, -0.2])"));
  EXPECT_TRUE(has_line(s,
                       "# NOTE: bar 2 has EXC eccentricities AND a Winkler foundation -- kestrane cannot combine the "
                       "two (the soil would attach at bar-end, not node, DOFs), so the offsets are NOT emitted; this "
                       "bar runs on-axis on its foundation.\n"
                       "bars[2] = m.add_bar(nodes[1], nodes[2], section=secs[1], material=mats[1], beta=0)"));
  // The last number of a zone is where it ends along the bar. Bar 3's zone ends at 8, so a zone
  // with four zero stiffnesses is added up to 10; bar 4 gets none, since its gap is within the
  // tolerance.
  EXPECT_TRUE(has_line(s,
                       "m.bar_soil(bars[2], kfx=1, kfy=2, kfz=3, kmx=4)\n"
                       "# NOTE: bar 3 soil zones stop at 8 but the bar is 10 long; the uncovered span had no soil -- "
                       "padded with an explicit zero-stiffness zone so the model is valid.\n"
                       "m.bar_soil_zones(bars[3], [[0, 0, 5, 0, 8], [0, 0, 0, 0, 10]])\n"
                       "m.bar_soil_zones(bars[4], [[0, 0, 5, 0, 9.99999999995]])\n"));
}

TEST(EmitModel, Supports) {
  Deck d = two_nodes();
  ElasticFull full;
  for (std::size_t i = 0; i < 21; ++i) full.k[i] = static_cast<double>(i + 1);
  // The entries mix the cases that change the output: a rot_alpha of exactly 0 is dropped like an
  // unset one, a Unilateral without a sign becomes sign=1, and the -1.0 in its third slot goes
  // with the blocked dz.
  d.model.supports = {
      {.node = 1, .blocked = {true, true, false, false, false, true}, .kind = Rigid{}, .rot_alpha = 0.0},
      {.node = 2, .blocked = {true}, .kind = Rigid{}, .rot_alpha = 0.5},
      {.node = 1, .kind = ElasticDiag{{1e5, std::nullopt, 3.0}}, .rot_alpha = 0.25},
      {.node = 2, .blocked = {false, false, true}, .kind = Unilateral{}},
      {.node = 2, .blocked = {false, false, true}, .kind = Unilateral{{std::nullopt, std::nullopt, -1.0}}},
      {.node = 2, .kind = full},
      {.node = 1, .blocked = {true, true}, .kind = ElasticDiag{{0.0, 0.0, 0.0, 0.0, 0.0, 5e7}}},
      {.node = 2, .blocked = {false, false, true}, .kind = full, .rot_alpha = 0.5},
  };
  const std::string s = model_section(d);
  // The 11 skipped characters are the length of "bars = {}" plus two newlines, so the compared
  // text begins at the first support call.
  const std::string supports = s.substr(s.find("bars = {}\n\n") + 11);
  // The full comparison pins the order of the entries and rules out stray lines. Springs print
  // when they are set, not when they are non-zero: kx=0 appears for an explicit 0.0, while the
  // unset ky of the third entry is skipped. The last entry repeats rot_alpha on both of its lines,
  // so blocked DOFs and springs share one rotation.
  EXPECT_EQ(supports,
            "m.support(nodes[1], dofs=\"dx dy rz\")\n"
            "m.support(nodes[2], dofs=\"dx\", rot_alpha=0.5)\n"
            "m.elastic_support(nodes[1], kx=100000, kz=3, rot_alpha=0.25)\n"
            "m.unilateral_support(nodes[2], dofs=\"dz\", sign=1)\n"
            "m.unilateral_support(nodes[2], dofs=\"dz\", sign=-1)\n"
            "m.elastic_full_support(nodes[2], k=[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, "
            "20, 21])\n"
            // Blocked DOFs and springs in one entry: the blocked DOFs as a support of their own.
            "m.support(nodes[1], dofs=\"dx dy\")\n"
            "m.elastic_support(nodes[1], kx=0, ky=0, kz=0, krx=0, kry=0, krz=50000000)\n"
            "m.support(nodes[2], dofs=\"dz\", rot_alpha=0.5)\n"
            "m.elastic_full_support(nodes[2], k=[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, "
            "20, 21], rot_alpha=0.5)\n\n");
}

TEST(EmitModel, Tendons) {
  Deck d = two_nodes();
  d.model.nodes.push_back({3, {20, 0, 0}});
  d.model.bars = {{.id = 1, .n1 = 1, .n2 = 2, .section = 1, .material = 1},
                  {.id = 2, .n1 = 2, .n2 = 3, .section = 1, .material = 1}};
  d.prec_defs = {prec(4, 1.5e9), prec(5, std::nullopt)};
  d.prec_defs[0].section = 1e-3;
  // Cable 7's trace is cut per bar into offsets at origin, middle and end by linear interpolation:
  // bar 1 runs from -0.2 at x = 0 to -0.6 at x = 10, so its middle at x = 5 gets -0.4. A single
  // point, as for cable 8, holds its offset along the whole bar.
  d.cable_defs = {{.id = 7, .prec = 4, .bars = {1, 2, 9}, .trace = {{0, -0.2, 0}, {10, -0.6, 0}, {20, -0.2, 0}}},
                  {.id = 8, .prec = 5, .bars = {1}, .trace = {{3, 0.3, 0}}}};
  const std::string s = model_section(d);
  // The force is the PREC's TENSION (a stress) times its SECTION (the steel area).
  EXPECT_TRUE(has_line(s,
                       "tendons = {}\n"
                       "tendons[7] = [kestrane.Tendon(bars[1], -0.2, -0.4, -0.6, 1500000000 * 0.001), "
                       "kestrane.Tendon(bars[2], -0.6, -0.4, -0.2, 1500000000 * 0.001), kestrane.Tendon(bars[9], "
                       "-0.2, -0.2, -0.2, 1500000000 * 0.001)]\n"
                       "# NOTE: CABLE 8 has PREC 5 without TENSION: its force (TENSION, a stress, times SECTION) is "
                       "unknown, so its tendons carry force 0; set the force before tensioning.\n"
                       "tendons[8] = [kestrane.Tendon(bars[1], 0.3, 0.3, 0.3, 0)]"));
}

TEST(EmitModel, TendonsWithoutAForceSayWhy) {
  struct Case {
    const char* name;
    std::vector<PrecRecord> precs;
    std::string note;
  };
  PrecRecord stress_only = prec(4, 1.4e9);
  PrecRecord area_only = prec(4, std::nullopt);
  area_only.section = 1.5e-4;
  const std::vector<Case> cases = {
      {"no PREC", {}, "CABLE 7 names PREC 4, which the deck does not define"},
      {"no SECTION", {stress_only}, "CABLE 7 has PREC 4 without SECTION (the steel area)"},
      {"no TENSION", {area_only}, "CABLE 7 has PREC 4 without TENSION"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deck d = two_nodes();
    d.model.bars = {{.id = 1, .n1 = 1, .n2 = 2, .section = 1, .material = 1}};
    d.prec_defs = c.precs;
    d.cable_defs = {{.id = 7, .prec = 4, .bars = {1}, .trace = {{0, 0.1, 0}}}};
    EXPECT_TRUE(has_line(model_section(d), "# NOTE: " + c.note +
                                               ": its force (TENSION, a stress, times SECTION) is unknown, so its "
                                               "tendons carry force 0; set the force before tensioning.\n"
                                               "tendons[7] = [kestrane.Tendon(bars[1], 0.1, 0.1, 0.1, 0)]"));
  }
}

TEST(EmitModel, TraceOffsetsATendonCannotCarryAreNoted) {
  // A tendon offsets along its bar's local y: global Y for these bars along X, the vertical of
  // a plane deck and a horizontal axis of a grill or space deck.
  struct Case {
    AnalysisOption option;
    double z;
    std::string note;
  };
  // One non-zero Z in the trace brings the NOTE, and the option picks its wording: Plane has one
  // of its own, Spatiale and Grill share the other. The last case has no Z offset and expects no
  // NOTE.
  const std::vector<Case> cases = {
      {AnalysisOption::Plane, -0.2,
       "# NOTE: CABLE 7 TRACE gives Z offsets, out of the plane of a PLANE deck (its vertical is Y, as for NOEUD and "
       "EXC): they are not lowered; give the tendon's profile as Y.\n"},
      {AnalysisOption::Spatiale, -0.2,
       "# NOTE: CABLE 7 TRACE gives Z offsets (the vertical profile); a kestrane.Tendon offsets along its bar's "
       "local y (global Y for a bar along X) only, so they are not lowered: the tendons take the Y offsets.\n"},
      {AnalysisOption::Grill, -0.2,
       "# NOTE: CABLE 7 TRACE gives Z offsets (the vertical profile); a kestrane.Tendon offsets along its bar's "
       "local y (global Y for a bar along X) only, so they are not lowered: the tendons take the Y offsets.\n"},
      {AnalysisOption::Spatiale, 0.0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    Deck d = two_nodes();
    d.model.option = c.option;
    d.model.bars = {{.id = 1, .n1 = 1, .n2 = 2, .section = 1, .material = 1}};
    PrecRecord p = prec(4, 1e9);
    p.section = 1e-4;
    d.prec_defs = {p};
    // Y goes from 0.05 to 0.15 over the bar, which gives 0.1 at the middle whatever Z is. Z is set
    // on the second point only.
    d.cable_defs = {{.id = 7, .prec = 4, .bars = {1}, .trace = {{0, 0.05, 0}, {10, 0.15, c.z}}}};
    // An empty note joins tendons = {} directly to the tendon line, so the last case fails if a
    // NOTE comes between them.
    EXPECT_TRUE(has_line(model_section(d), "tendons = {}\n" + c.note +
                                               "tendons[7] = [kestrane.Tendon(bars[1], 0.05, 0.1, 0.15, "
                                               "1000000000 * 0.0001)]"));
  }
}

}  // namespace
