// The fire section of the script: exact lines of the thermal histories, rebars, heated bars
// and the fire solve.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_fixture.hpp"
#include "ksn/st1/emit.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::st1::testing;

const std::string kBars = "NOEUD 1 0 0\nNOEUD 2 1 0\nNOEUD 3 2 0\nBARRE 1 1 2\nBARRE 2 2 3\n";

std::string fire_of(const std::string& deck) {
  std::string out;
  emit_fire_study(out, lenient_deck(deck));
  return out;
}

bool has_line(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const std::string kSlabStudy =
    kBars +
    "EXPOSITION 1 CN PROTECTION 0.02\nEXPOSITION 2 ADIABATIQUE\nEXPOSITION 3 LOI_GAZ\n0 20\n30 800\nFIN\n"
    "EXPOSITION 4 TEMP 500\nFEU 5\nDUREE 120.4 TEMP 15\nFIN\nACIER 7\nSECTION 1E-4\nFIN\n"
    "ARMATURE 9\nACIER 7 NOMBRE 3 ENROBAGE INF 0.03\nACIER 7 ENROBAGE SUP 0.03\nACIER 8\nFIN\n"
    "MATERIAU 2\nUU 0.05 FCK 40\nFIN\n"
    "SECTION 12\nEPAISSEUR 0.2 LARGEUR 1\nSUP 1\nINF 2\nMATERIAU 2\nFIN\n"
    "SECTION 13\nY 0 Z 0.5 EXPOSITION 3\nY 0.3 Z 0.5\nY 0.3 Z 0 EXPOSITION 4\nY 0 Z 0\nMATERIAU 2\nFIN\n"
    "CARA 1 SECTION 12 ARMA 9\nCARA 2 SECTION 13\nCARA 1 SECTION 12\n"
    "CHARG 1\nNOEUD 2 FY -1\nFIN\nINCENDIE 3\nFEU 5 CHARG 1\nFIN\n";

TEST(EmitFire, SlabAndPerimeterStudy) {
  const std::string text = fire_of(kSlabStudy);
  for (const std::string line : {
           "# ===== EXEC INCENDIE 3 -- transient thermal (120 min) + fire_solve (manual ch.12) =====",
           "def _temp_at_y(germs, temps, y):",
           "            bd = d; best = t",
           "_fmat_2 = kestrane.fire_material(\"siliceous\", 3, 2500, 24000, 40)",
           "_ep_12 = 0.2; _wd_12 = 1; _ml_12 = 0.01",
           "_curv_12 = [None, kestrane.exposure_curve_standard(), None, None]",
           "_res_12 = [0.0, 0.02, 0.0, 0]",
           "_hist_12 = kestrane.fire_thermal_history(_mesh_12, _fmat_2, _curv_12, _res_12, 0.7, 15, 120.4, 48)",
           "_grm_12 = _mesh_12.germs()",
           "_steel_7 = kestrane.steel_fire_reinforcing(200000, 500, \"N_hot\")",
           "_yy = -0.07; _tt = _temp_at_y(_grm_12, _temps_12, _yy)",
           "_reb_12.append(kestrane.rebar_fiber(_yy, -0.4, 0.0001, _steel_7, _tt))",
           "_reb_12.append(kestrane.rebar_fiber(_yy, 0, 0.0001, _steel_7, _tt))",
           "_reb_12.append(kestrane.rebar_fiber(_yy, 0.4, 0.0001, _steel_7, _tt))",
           "_yy = 0.07; _tt = _temp_at_y(_grm_12, _temps_12, _yy)",
           // Listed clockwise: reversed with the numbers of its points.
           "_poly_13 = [(0, 0), (0.3, 0), (0.3, 0.5), (0, 0.5)]",
           "_mesh_13 = kestrane.fire_section_mesh(_poly_13, 0.01, 0.0025)",
           "_curv_13 = [None, kestrane.exposure_curve_constant(500), None, kestrane.exposure_curve_table([(0, 20), "
           "(30, 800)], 50)]",
           "_res_13 = [0, 0, 0, 0]",
           "_firebars.append(kestrane.fire_bar(1, _mesh_12, _fmat_2, _temps_12, _reb_12))",
           "_firebars.append(kestrane.fire_bar(2, _mesh_13, _fmat_2, _temps_13, _reb_13))",
           "print(\"fire_solve: {} iterations over {} heated bar(s)\".format(fire_res.iterations, fire_res.num_bars))",
       }) {
    EXPECT_TRUE(has_line(text, line)) << line << "\n--- in ---\n" << text;
  }
  EXPECT_EQ(count(text, "_fmat_2 = "), 1u);
  EXPECT_EQ(count(text, "_steel_7 = "), 1u);
  EXPECT_EQ(count(text, "kestrane.fire_bar(1,"), 2u);
  EXPECT_TRUE(text.ends_with("fire_res.num_bars))\n"));
}

TEST(EmitFire, NothingWithoutAStudyOrLinks) {
  EXPECT_EQ(fire_of(kBars + "SECTION 1\nFIN\nCARA 1 SECTION 1\n"), "");
  EXPECT_EQ(fire_of(kBars + "SECTION 1\nFIN\nINCENDIE 1\nFEU 1 CHARG 1\nFIN\n"), "");
}

TEST(EmitFire, DefaultsAndNegativeNumbers) {
  const std::string text =
      fire_of(kBars + "ACIER -1\nFIN\nARMATURE 1\nACIER -1\nFIN\nSECTION -3\nMATERIAU -1\nFIN\n"
                      "CARA 1 SECTION -3 ARMA 1\nINCENDIE 1\nFEU 4 CHARG 1\nFIN\n");
  for (const std::string line : {
           "# ===== EXEC INCENDIE 1 -- transient thermal (0 min) + fire_solve (manual ch.12) =====",
           "_fmat_m1 = kestrane.fire_material(\"siliceous\", 1.5, 2500, 18000, 30)",
           "_mesh_m3 = kestrane.fiber_mesh(_poly_m3, _germs_m3, 0.0)",
           "_hist_m3 = kestrane.fire_thermal_history(_mesh_m3, _fmat_m1, _curv_m3, _res_m3, 0.7, 20, 0, 48)",
           "_steel_m1 = kestrane.steel_fire_reinforcing(200000, 500, \"N_hot\")",
           "_reb_m3.append(kestrane.rebar_fiber(_yy, 0, 0, _steel_m1, _tt))",
           "_firebars.append(kestrane.fire_bar(1, _mesh_m3, _fmat_m1, _temps_m3, _reb_m3))",
       }) {
    EXPECT_TRUE(has_line(text, line)) << line << "\n--- in ---\n" << text;
  }
  EXPECT_EQ(text.find("_-"), std::string::npos);
}

}  // namespace
