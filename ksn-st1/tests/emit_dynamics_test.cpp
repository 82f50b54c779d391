// The dynamics section of the script: exact buckling, modal, response-spectrum and
// time-history lines, with the NOTE lines that stand for what cannot run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "deck_fixture.hpp"
#include "ksn/st1/emit.hpp"
#include "ksn/st1/emit_dynamics.hpp"
#include "ksn/st1/literal.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::st1::testing;

const std::string kColumn =
    "NOEUD 1 0 0\nNOEUD 2 0 4\nBARRE 1 1 2\nAPPUI 1 DX DY RZ\nCHARG 1\nNOEUD 2 FY -1\nFIN\nCHARG 2\nNOEUD 2 FX 1\nFIN\n";
/// The same column where nodes take three coordinates.
const std::string kColumn3 = "NOEUD 1 0 0 0\nNOEUD 2 0 0 4\nBARRE 1 1 2\nAPPUI 1 DX DY DZ RX RY RZ\n";
const std::string kSpectrumHead =
    "\n# ===== EXEC SPECTRE REPONSE -- modal response-spectrum combination (manual s.10.5-10.6) =====\n";
const std::string kHistoryHead =
    "\n# ===== EXEC HISTORIQUE -- linear-elastic time history (manual s.10.7-10.8) =====\nth_results = {}\n";
const std::string kUndamped =
    "# NOTE: no AUTOMATIQUE (Rayleigh) AMORTISSEMENT set found; the time history runs undamped (alpha=beta=0). "
    "The legacy solver requires structural damping for a forced/seismic history.\n";
/// The translations of the column's free DOFs (node 2: dx, dy, rz) that the peaks read.
const std::string kColumnTranslations =
    "# the peak displacement is taken over the translations (DOFs 0-2) among the free DOFs\n"
    "_th_fixed = {0: [0, 1, 5]}  # node position -> DOFs its supports block\n"
    "_th_dofs = [_k for _p in range(2) for _k in [0, 1, 5] if _k not in _th_fixed.get(_p, ())]\n"
    "_th_trans = [_i for _i, _k in enumerate(_th_dofs) if _k < 3]\n";
const std::string kElastic = "SPECTRE 1\nEUROCODE\nHORIZONTAL AG 3 PERIODE 0.15 0.5 2 S 1.2\nFIN\n";

std::string dynamics_of(const std::string& deck, const std::string& option = "plane") {
  std::string out;
  const Deck d = lenient_deck((option == "plane" ? kColumn : kColumn3) + deck, option);
  emit_dynamics(out, d, d.model);
  return out;
}

std::string response(const std::string& rule, const std::string& pond, int id = 2, int spectre = 1) {
  return "SPECTRE " + std::to_string(id) + " REPONSE\nSPECTRE " + std::to_string(spectre) + "\n" + rule + "\nPOND " +
         pond + "\nFIN\n";
}

TEST(EmitDynamics, NothingWithoutRequests) { EXPECT_EQ(dynamics_of(kElastic + response("CQC", "X 1")), ""); }

TEST(EmitDynamics, ExactSections) {
  struct Case {
    std::string name;
    std::string deck;
    std::string expected;
    std::string option = "plane";
  };
  const std::string elastic_line =
      "spectrum_1_0 = kestrane.Spectrum.ec8_elastic(ag=3, s=1.2, tb=0.15, tc=0.5, td=2, eta=1)\n";
  const auto eta_line = [](double eta) {
    return "spectrum_1_0 = kestrane.Spectrum.ec8_elastic(ag=3, s=1.2, tb=0.15, tc=0.5, td=2, eta=" +
           float_literal(eta) + ")\n";
  };
  const std::string r0 = "_r0 = modal.response_spectrum(0, spectrum_1_0, xi=xi_resp, rule=\"srss\")\n";
  const std::string one_response = r0 +
                                   "resp_base[2] = ((1*_r0[0])**2)**0.5\n"
                                   "print(\"response 2 base shear (spectre 1, srss):\", resp_base[2])\n";
  // A response that names no rule leaves the choice to `response_spectrum`.
  const std::string one_default_response = "_r0 = modal.response_spectrum(0, spectrum_1_0, xi=xi_resp)\n"
                                           "resp_base[2] = ((1*_r0[0])**2)**0.5\n"
                                           "print(\"response 2 base shear (spectre 1, default rule):\", resp_base[2])\n";
  const std::vector<Case> cases = {
      {"buckling without a count", "EXEC FLAMBEMENT CHARG 1\n",
       "\n# EXEC FLAMBEMENT -- linear buckling (manual ch.11): critical load multiplier(s) lambda\n"
       "lam = m.buckling_loads(0)\n"
       "print(\"buckling lambda (ascending):\", lam[:2])\n"
       "print(\"critical buckling factor lambda_1 =\", lam[0])\n"},
      {"buckling with a CTE case", "EXEC FLAMBEMENT 4 VAR CHARG 2 CTE CHARG 1\n",
       "\n# EXEC FLAMBEMENT -- linear buckling (manual ch.11): critical load multiplier(s) lambda\n"
       "lam1 = m.buckling_lambda_bisection(1, cte_case=0)\n"
       "print(\"critical buckling factor lambda_1 =\", lam1)\n"},
      {"modes with a count", "EXEC MODE 5\n",
       "\n# EXEC MODE -- modal analysis (manual ch.10): [K]phi = omega^2 [M]phi, consistent mass from rho\n"
       "modal = m.modal_analysis()\n"
       "__ksn_solves__.append((\"modal\", modal))\n"
       "print(\"modal frequencies (Hz):\", modal.frequencies()[:5])\n"
       "print(\"modal periods (s):\", modal.periods()[:5])\n"},
      {"modes without a count", "EXEC MODE\n",
       "\n# EXEC MODE -- modal analysis (manual ch.10): [K]phi = omega^2 [M]phi, consistent mass from rho\n"
       "modal = m.modal_analysis()\n"
       "__ksn_solves__.append((\"modal\", modal))\n"
       "print(\"modal frequencies (Hz):\", modal.frequencies())\n"
       "print(\"modal periods (s):\", modal.periods())\n"},
      {"a response without EXEC MODE runs its own modal analysis",
       kElastic + response("SRSS", "X 1") + "AMORTISSEMENT 3\nAUTOMATIQUE MASSE 0.3\nFIN\nEXEC SPECTRE REPONSE 2\n",
       kSpectrumHead + "modal = m.modal_analysis()\nxi_resp = 0.05\nresp_base = {}\n" + elastic_line + one_response},
      {"a response after EXEC MODE reuses its modes",
       kElastic + response("SRSS", "X 1") + "EXEC MODE\nEXEC SPECTRE REPONSE 2\n",
       "\n# EXEC MODE -- modal analysis (manual ch.10): [K]phi = omega^2 [M]phi, consistent mass from rho\n"
       "modal = m.modal_analysis()\n"
       "__ksn_solves__.append((\"modal\", modal))\n"
       "print(\"modal frequencies (Hz):\", modal.frequencies())\n"
       "print(\"modal periods (s):\", modal.periods())\n" +
           kSpectrumHead + "xi_resp = 0.05\nresp_base = {}\n" + elastic_line + one_response},
      {"xi 0.02 gives eta0 sqrt(10/7)",
       kElastic + response("", "X 1") + "AMORTISSEMENT 1\nMODE 1 KSI 0.02\nFIN\nEXEC SPECTRE REPONSE 2\n",
       kSpectrumHead + "modal = m.modal_analysis()\nxi_resp = 0.02\nresp_base = {}\n" +
           eta_line(std::sqrt(10.0 / 7.0)) + one_default_response},
      {"xi 0.5 gives the floor 0.55 and different ratios a NOTE",
       kElastic + response("", "X 1") +
           "AMORTISSEMENT 1\nENERGIE KSI 0.25\nPOND 2\nFIN\nAMORTISSEMENT 2\nENERGIE KSI 0.05\nFIN\n"
           "EXEC SPECTRE REPONSE 2\n",
       kSpectrumHead +
           "modal = m.modal_analysis()\n"
           "# NOTE: the deck's AMORTISSEMENT sets give different modal damping ratios (the legacy solver would form "
           "a per-mode strain-energy composite); the converter uses a single representative xi for the CQC.\n"
           "xi_resp = 0.5\nresp_base = {}\n" +
           eta_line(0.55) + one_default_response},
      // A negative ratio above -5 % gives a correction above sqrt(2), which the spectrum refuses.
      {"xi -0.02 gives an eta above sqrt(2) and leaves the elastic spectrum out",
       kElastic + response("", "X 1") + "AMORTISSEMENT 1\nMODE 1 KSI -0.02\nFIN\nEXEC SPECTRE REPONSE 2\n",
       kSpectrumHead + "modal = m.modal_analysis()\nxi_resp = -0.02\nresp_base = {}\n" +
           "# NOTE: SPECTRE 1 dir x is refused (EN 1998-1 elastic spectrum: eta = " + float_literal(std::sqrt(10.0 / 3.0)) +
           " lies outside [0.55, 1.4142135623730951]; eta is the damping correction sqrt(10 / (5 + xi)) with xi in %, "
           ">= 0.55 (1 at 5 % damping), not the damping ratio); the POND x contribution of response 2 is left out.\n"},
      {"a table whose periods descend is left out",
       "SPECTRE 5\nACCELERATION\nPERIODE 1 AX 1\nPERIODE 0.5 AX 3\nFIN\n" + response("", "X 1", 2, 5) +
           "EXEC SPECTRE REPONSE 2\n",
       kSpectrumHead + "modal = m.modal_analysis()\nxi_resp = 0.05\nresp_base = {}\n" +
           "# NOTE: SPECTRE 5 dir x is refused (table spectrum: row 1 period 0.5 s does not exceed row 0's 1 s; "
           "periods must ascend strictly); the POND x contribution of response 2 is left out.\n"},
      // 100 xi + 5 <= 0 leaves the EN 1998-1 correction undefined: the elastic spectrum is left out.
      {"xi -0.05 leaves the elastic spectrum out",
       kElastic + response("", "X 1") + "AMORTISSEMENT 1\nMODE 1 KSI -0.05\nFIN\nEXEC SPECTRE REPONSE 2\n",
       kSpectrumHead + "modal = m.modal_analysis()\nxi_resp = -0.05\nresp_base = {}\n" +
           "# NOTE: SPECTRE 1 dir x is an elastic spectrum whose damping correction sqrt(10 / (100 xi + 5)) is "
           "undefined for xi = -0.05 (100 xi + 5 <= 0); the POND x contribution of response 2 is left out.\n"},
      {"xi -0.2 leaves the elastic spectrum out",
       kElastic + response("", "X 1") + "AMORTISSEMENT 1\nMODE 1 KSI -0.2\nFIN\nEXEC SPECTRE REPONSE 2\n",
       kSpectrumHead + "modal = m.modal_analysis()\nxi_resp = -0.2\nresp_base = {}\n" +
           "# NOTE: SPECTRE 1 dir x is an elastic spectrum whose damping correction sqrt(10 / (100 xi + 5)) is "
           "undefined for xi = -0.2 (100 xi + 5 <= 0); the POND x contribution of response 2 is left out.\n"},
      {"SRSS of two directions in a spatial model", kElastic + response("SRSS", "X 1 Y 0.3") + "EXEC SPECTRE REPONSE 2\n",
       kSpectrumHead + "modal = m.modal_analysis()\nxi_resp = 0.05\nresp_base = {}\n" + elastic_line + r0 +
           "spectrum_1_1 = kestrane.Spectrum.ec8_elastic(ag=3, s=1.2, tb=0.15, tc=0.5, td=2, eta=1)\n"
           "_r1 = modal.response_spectrum(1, spectrum_1_1, xi=xi_resp, rule=\"srss\")\n"
           "resp_base[2] = ((1*_r0[0])**2 + (0.3*_r1[0])**2)**0.5\n"
           "print(\"response 2 base shear (spectre 1, srss):\", resp_base[2])\n",
       "spatiale"},
      {"CQC of two directions", kElastic + response("CQC", "X 1 Y 0.3") + "EXEC SPECTRE REPONSE 2\n",
       kSpectrumHead + "modal = m.modal_analysis()\nxi_resp = 0.05\nresp_base = {}\n" +
           "spectrum_1_0 = kestrane.Spectrum.ec8_elastic(ag=3, s=1.2, tb=0.15, tc=0.5, td=2, eta=1)\n"
           "_r0 = modal.response_spectrum(0, spectrum_1_0, xi=xi_resp, rule=\"cqc\")\n"
           "spectrum_1_1 = kestrane.Spectrum.ec8_elastic(ag=3, s=1.2, tb=0.15, tc=0.5, td=2, eta=1)\n"
           "_r1 = modal.response_spectrum(1, spectrum_1_1, xi=xi_resp, rule=\"cqc\")\n"
           "resp_base[2] = 1*_r0[0] + 0.3*_r1[0]\n"
           "print(\"response 2 base shear (spectre 1, cqc):\", resp_base[2])\n",
       "grill"},
      {"a horizontal row without axis serves only x in a plane model",
       kElastic + response("CQC", "X 1 Y 0.3") + "EXEC SPECTRE REPONSE 2\n",
       kSpectrumHead + "modal = m.modal_analysis()\nxi_resp = 0.05\nresp_base = {}\n" +
           "spectrum_1_0 = kestrane.Spectrum.ec8_elastic(ag=3, s=1.2, tb=0.15, tc=0.5, td=2, eta=1)\n"
           "_r0 = modal.response_spectrum(0, spectrum_1_0, xi=xi_resp, rule=\"cqc\")\n"
           "# NOTE: SPECTRE 1 declares no sub-spectrum for direction y; the POND y contribution of response 2 is "
           "skipped (a wrong-axis ordinate would be silently wrong).\n"
           "resp_base[2] = 1*_r0[0]\n"
           "print(\"response 2 base shear (spectre 1, cqc):\", resp_base[2])\n"},
      {"two responses on one spectrum and direction define it once",
       kElastic + response("SRSS", "X 1") + response("CQC", "X 2", 3) + "EXEC SPECTRE REPONSE 2, 3\n",
       kSpectrumHead + "modal = m.modal_analysis()\nxi_resp = 0.05\nresp_base = {}\n" + elastic_line + one_response +
           "_r0 = modal.response_spectrum(0, spectrum_1_0, xi=xi_resp, rule=\"cqc\")\n"
           "resp_base[3] = 2*_r0[0]\n"
           "print(\"response 3 base shear (spectre 1, cqc):\", resp_base[3])\n"},
      {"LIN, missing weights, undefined response and SPECTRE",
       kElastic + response("LIN", "X 0") + response("LIN", "X 1", 4, 9) + "EXEC SPECTRE REPONSE 2, 7, 4\n",
       kSpectrumHead + "modal = m.modal_analysis()\nxi_resp = 0.05\nresp_base = {}\n" +
           "# NOTE: response 2 requested LIN modal combination; kestrane has no linear rule -- using SRSS.\n"
           "# NOTE: response 2 has no POND direction weight -- skipped.\n"
           "# NOTE: EXEC SPECTRE REPONSE 7 references an undefined response -- skipped.\n"
           "# NOTE: response 4 references undefined SPECTRE 9 -- skipped.\n"},
      {"LIN sums the directions; design, table and vertical spectra",
       "SPECTRE -1\nEUROCODE REDUIT\nHORIZONTAL X AG 2 Q 3 PERIODE 0.1 0.4 2.5\nFIN\n"
       "SPECTRE 5\nACCELERATION\nPOND 2\nPERIODE 0 AX 1 AY 0.5\nPERIODE 1 AZ 3\nFIN\n"
       "SPECTRE 6\nEUROCODE\nVERTICAL AG 2 S 1.5 ST 1.2 PERIODE 0.05 0.15 1 ETA 0.9\nFIN\n" +
           response("LIN", "X 1 Z 0.5", 2, -1) + response("", "Y 1 Z 1", 3, 5) + response("", "Z 1", 4, 6) +
           "EXEC SPECTRE REPONSE 2, 3, 4\n",
       kSpectrumHead + "modal = m.modal_analysis()\nxi_resp = 0.05\nresp_base = {}\n" +
           "# NOTE: response 2 requested LIN modal combination; kestrane has no linear rule -- using SRSS.\n"
           "spectrum_m1_0 = kestrane.Spectrum.ec8_design(ag=2, s=1, tb=0.1, tc=0.4, td=2.5, q=3, beta=0.2)\n"
           "_r0 = modal.response_spectrum(0, spectrum_m1_0, xi=xi_resp, rule=\"srss\")\n"
           "# NOTE: SPECTRE -1 declares no sub-spectrum for direction z; the POND z contribution of response 2 is "
           "skipped (a wrong-axis ordinate would be silently wrong).\n"
           "resp_base[2] = 1*_r0[0]\n"
           "print(\"response 2 base shear (spectre -1, srss):\", resp_base[2])\n"
           "spectrum_5_1 = kestrane.Spectrum.table([(0, 1), (1, 0)])\n"
           "_r1 = modal.response_spectrum(1, spectrum_5_1, xi=xi_resp)\n"
           "spectrum_5_2 = kestrane.Spectrum.table([(0, 0), (1, 6)])\n"
           "_r2 = modal.response_spectrum(2, spectrum_5_2, xi=xi_resp)\n"
           "resp_base[3] = ((1*_r1[0])**2 + (1*_r2[0])**2)**0.5\n"
           "print(\"response 3 base shear (spectre 5, default rule):\", resp_base[3])\n"
           "# NOTE: SPECTRE 6 dir z uses a non-default ALPHA / a 4th corner / the VERTICAL (alpha 3, no soil S) "
           "convention kestrane's ec8_* cannot represent exactly.\n"
           "spectrum_6_2 = kestrane.Spectrum.ec8_elastic(ag=2, s=1.2, tb=0.05, tc=0.15, td=1, eta=0.9)\n"
           "_r2 = modal.response_spectrum(2, spectrum_6_2, xi=xi_resp)\n"
           "resp_base[4] = ((1*_r2[0])**2)**0.5\n"
           "print(\"response 4 base shear (spectre 6, default rule):\", resp_base[4])\n",
       "spatiale"},
      {"a history in z only, undamped", "ACCELEROGRAMME 4\nPAS_TEMPS 0.01\nACCELERATION\nAZ 1\nAZ 2\nFIN\nEXEC HISTORIQUE 4\n",
       kHistoryHead + kUndamped + kColumnTranslations +
           "# accelerogram 4: dt=0.01, scheme=average, Rayleigh C = 0*M + 0*K\n"
           "_a2 = [1, 2]\n"
           "_f2 = m.seismic_force(2, _a2)\n"
           "force_4 = _f2\n"
           "_n = len(force_4[0])\n"
           "(u_4, v_4, a_4, e_4) = m.time_history(0.01, force_4, [0.0]*_n, [0.0]*_n, (0, 0), \"average\", 0)\n"
           "__ksn_solves__.append((\"time_history\", u_4))\n"
           "th_results[4] = max((abs(step[_i]) for step in u_4 for _i in _th_trans), default=0.0)\n"
           "print(\"accelerogram 4 peak |displacement|:\", th_results[4])\n"},
      {"a two-direction HHT history with Rayleigh damping",
       "AMORTISSEMENT 1\nENERGIE KSI 0.02\nFIN\nAMORTISSEMENT 2\nAUTOMATIQUE MASSE 0.3 RIGIDITE 0.001\nPOND 2\nFIN\n"
       "ACCELEROGRAMME -2\nPAS_TEMPS 0.02\nPOND 2\nMETHODE 3 ALPHA -0.05\nACCELERATION\nAX 0.1 AY 0.2\nAX 0.3\nFIN\n"
       "ACCELEROGRAMME 7\nMETHODE 2\nPAS_TEMPS 0.5\nACCELERATION\nAX 1\nFIN\nEXEC HISTORIQUE\n",
       kHistoryHead + kColumnTranslations +
           "# accelerogram -2: dt=0.02, scheme=hht, Rayleigh C = 0.6*M + 0.002*K\n"
           "_a0 = [0.2, 0.6]\n"
           "_f0 = m.seismic_force(0, _a0)\n"
           "_a1 = [0.4, 0]\n"
           "_f1 = m.seismic_force(1, _a1)\n"
           "force_m2 = [[sum(v) for v in zip(_f0[k], _f1[k])] for k in range(len(_f0))]\n"
           "_n = len(force_m2[0])\n"
           "(u_m2, v_m2, a_m2, e_m2) = m.time_history(0.02, force_m2, [0.0]*_n, [0.0]*_n, (0.6, 0.002), \"hht\", "
           "-0.05)\n"
           "__ksn_solves__.append((\"time_history\", u_m2))\n"
           "th_results[-2] = max((abs(step[_i]) for step in u_m2 for _i in _th_trans), default=0.0)\n"
           "print(\"accelerogram -2 peak |displacement|:\", th_results[-2])\n"
           "# accelerogram 7: dt=0.5, scheme=linear, Rayleigh C = 0.6*M + 0.002*K\n"
           "_a0 = [1]\n"
           "_f0 = m.seismic_force(0, _a0)\n"
           "force_7 = _f0\n"
           "_n = len(force_7[0])\n"
           "(u_7, v_7, a_7, e_7) = m.time_history(0.5, force_7, [0.0]*_n, [0.0]*_n, (0.6, 0.002), \"linear\", 0)\n"
           "__ksn_solves__.append((\"time_history\", u_7))\n"
           "th_results[7] = max((abs(step[_i]) for step in u_7 for _i in _th_trans), default=0.0)\n"
           "print(\"accelerogram 7 peak |displacement|:\", th_results[7])\n"},
      {"undefined accelerograms are noted once, the defined one still runs",
       "ACCELEROGRAMME 1\nACCELERATION\nAX 0\nFIN\nACCELEROGRAMME 2\nACCELERATION\nAY 1\nFIN\n"
       "EXEC HISTORIQUE 4, 1, 9, 2\n",
       kHistoryHead +
           "# NOTE: EXEC HISTORIQUE references undefined accelerogram(s) [4, 9] -- analysis skipped.\n" + kUndamped +
           "# NOTE: accelerogram 1 has an all-zero ground motion -- nothing to integrate.\n"
           "# NOTE: accelerogram 2 has no positive PAS_TEMPS (dt=0); the time history is not emitted (a zero step "
           "would freeze the response).\n"},
      {"no accelerogram at all", "EXEC HISTORIQUE\n", kHistoryHead},
      {"only undefined accelerograms", "EXEC HISTORIQUE 4, 9\n",
       kHistoryHead + "# NOTE: EXEC HISTORIQUE references undefined accelerogram(s) [4, 9] -- analysis skipped.\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(dynamics_of(c.deck, c.option), c.expected) << c.name;
}

TEST(EmitDynamics, SectionFollowsThePhasages) {
  const std::string script = emit_script(lenient_deck(kColumn + "PHASAGE 1\nFIN\nEXEC MODE\n")).value();
  const std::size_t phasage = script.find("# ===== PHASAGE 1");
  const std::size_t modal = script.find("# EXEC MODE");
  ASSERT_NE(phasage, std::string::npos);
  ASSERT_NE(modal, std::string::npos);
  EXPECT_LT(phasage, modal);
}

}  // namespace
