// Isolation bearings against their closed forms and the exact bilinear loop, and the JRA
// ductility and residual checks with their report rows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ksn/analysis/isolation_bearings.hpp"
#include "ksn/analysis/seismic_checks.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {
namespace {

// Compares the bearing models and the seismic checks with values that can be worked by hand.
// Bearings are built through checking constructors, then asked for equivalent stiffness, damping
// and cycle energy; the bilinear one also follows a displacement path and returns its forces and
// enclosed area. The seismic checks reduce a response history to one number, set it against a
// capacity and turn the outcome into report rows. Many inputs break several rules at once, so the
// exact message shows the order of the checks, and reordering them in the code fails these tests.
const double kNan = std::nan("");
constexpr double kInf = std::numeric_limits<double>::infinity();
// Common head of the bearing refusals; the tests append the text of the broken rule.
const std::string kDevice = "seismic-isolation device: required parameter ";

TEST(BilinearLrb, EquivalentLinearValues) {
  const BilinearLrb b = *new_bilinear_lrb(1e7, 1e6, 1e5);
  // The yield displacement is Qd / (k1 - k2), about 0.0111, where the hysteretic part has just
  // reached Qd.
  const double dy = 1e5 / 9e6;
  EXPECT_EQ(b.dy(), dy);
  EXPECT_EQ(b.fy(), dy * 1e7);
  // A cycle that only reaches yield encloses nothing; beyond it the energy grows as 4 * Qd * (D -
  // dy), that is 4e5 per metre here.
  EXPECT_EQ(*b.edc(dy), 0.0);
  EXPECT_NEAR(*b.edc(dy + 1e-3) / 1e-3, 4e5, 1e-6);
  // k2 + Qd / D = 1e6 + 1e5 / 0.1 = 2e6.
  EXPECT_EQ(*b.k_eff(0.1), 2e6);
  const double d = 0.05;
  // At D = 0.05 the energy is about 15556 and the stiffness 3e6, which makes the damping ratio
  // about 0.33.
  EXPECT_DOUBLE_EQ(*b.xi_eff(d), *b.edc(d) / (2.0 * M_PI * *b.k_eff(d) * d * d));
  EXPECT_EQ(b.edc(0.0).error().message(), kDevice + "D (cyclic amplitude) for EDC must be finite and > 0");
  EXPECT_EQ(b.k_eff(-1.0).error().message(), kDevice + "D (cyclic amplitude) for k_eff must be finite and > 0");
  // The damping ratio divides by the effective stiffness, and a bad amplitude is reported with the
  // text of k_eff.
  EXPECT_EQ(b.xi_eff(kNan).error().message(), kDevice + "D (cyclic amplitude) for k_eff must be finite and > 0");
}

TEST(BilinearLrb, ConstructionChecksInOrder) {
  // A flat post-yield branch is allowed, and negative zero counts as zero.
  EXPECT_TRUE(new_bilinear_lrb(1e6, 0.0, 5e3));
  EXPECT_TRUE(new_bilinear_lrb(1e6, -0.0, 5e3));
  // All three arguments are bad and k2 is named, so it is checked first.
  EXPECT_EQ(new_bilinear_lrb(kNan, -1.0, 0.0).error().message(),
            kDevice + "k2 (post-yield stiffness) must be finite and >= 0");
  // Equal stiffnesses are refused because the yield displacement divides by k1 - k2.
  EXPECT_EQ(new_bilinear_lrb(1e6, 1e6, 5e3).error().message(),
            kDevice + "k1 (elastic stiffness) must be finite and > k2");
  EXPECT_EQ(new_bilinear_lrb(1e6, 1e5, 0.0).error().message(),
            kDevice + "Qd (characteristic strength) must be finite and > 0");
  // The yield point gives k1 = 1e5 / 0.1 = 1e6 and Qd = Fy - k2 * dy = 1e5 - 1e4 = 9e4.
  const BilinearLrb y = *new_bilinear_lrb_from_yield(1e5, 1e5, 0.1);
  EXPECT_EQ(y.k1, 1e6);
  EXPECT_EQ(y.qd, 9e4);
  // Both dy and Fy are bad; dy, the divisor for k1, is reported.
  EXPECT_EQ(new_bilinear_lrb_from_yield(1e5, kNan, 0.0).error().message(),
            kDevice + "dy (yield displacement) must be finite and > 0");
  EXPECT_EQ(new_bilinear_lrb_from_yield(1e5, -1.0, 0.1).error().message(),
            kDevice + "Fy (yield force) must be finite and > 0");
  // Here k1 is derived as 1e6, below the given k2 of 2e6, so the rule on k1 also covers values the
  // caller did not pass.
  EXPECT_EQ(new_bilinear_lrb_from_yield(2e6, 1e5, 0.1).error().message(),
            kDevice + "k1 (elastic stiffness) must be finite and > k2");
}

TEST(BilinearLrb, ClosedLoopSweepsTheDissipatedEnergy) {
  const BilinearLrb b = *new_bilinear_lrb(1e7, 1e6, 1e5);
  const double d = 5.0 * b.dy();
  std::vector<double> path;
  const int n = 1000;
  // One full cycle from d to -d and back. The second loop starts at 1 so that -d is not entered
  // twice.
  for (int i = 0; i <= n; ++i) path.push_back(d - 2.0 * d * i / n);
  for (int i = 1; i <= n; ++i) path.push_back(-d + 2.0 * d * i / n);
  // Starting at q = Qd puts the path on the loop from its first sample; from rest the first branch
  // would not close.
  const HysteresisHistory h = *b.history(path, 1e5);
  double q_max = 0.0;
  for (double q : h.q) q_max = std::max(q_max, std::abs(q));
  // The hysteretic force is held at Qd exactly, so no rounding allowance is given.
  EXPECT_LE(q_max, 1e5);
  EXPECT_NEAR(h.area / (4.0 * 1e5 * (d - b.dy())), 1.0, 1e-12);
  // A start value above Qd is cut back to Qd before use, so the force is 1e6 * 0.3 + 1e5 = 4e5.
  EXPECT_EQ(b.history(std::vector<double>{0.3}, 2e5)->q, (std::vector<double>{1e5}));
  EXPECT_EQ(b.history(std::vector<double>{0.3}, 2e5)->forces, (std::vector<double>{1e6 * 0.3 + 1e5}));
  EXPECT_EQ(b.history({}, std::nullopt)->area, 0.0);
  // Monotonic loading from rest: q = (k1 - k2) x up to Qd, then Qd.
  const HysteresisHistory up = *b.history(std::vector<double>{0.0, 0.5 * b.dy(), 2.0 * b.dy()}, std::nullopt);
  EXPECT_DOUBLE_EQ(up.q[1], 9e6 * 0.5 * b.dy());
  EXPECT_EQ(up.q[2], 1e5);
}

TEST(BilinearLrb, LoopOfTurningPointsAloneIsTheCycleEnergy) {
  // The work along a path given only by its turning points, each step split at the yield point.
  const BilinearLrb b = *new_bilinear_lrb(40e6, 4e6, 500e3);
  // The end forces are 1.1e6 and -1.1e6, so a trapezoid over each whole step would give 0.
  // Splitting at yield gives 4 * 5e5 * (0.15 - 0.01389), about 272222.
  const double d = 0.15;
  EXPECT_NEAR(b.history(std::vector<double>{d, -d, d}, 500e3)->area, *b.edc(d), 1e-9 * *b.edc(d));
}

TEST(BilinearLrb, NonFiniteInputsClampOrFlowThrough) {
  const BilinearLrb b = *new_bilinear_lrb(1e7, 1e6, 1e5);
  const double inf = std::numeric_limits<double>::infinity();
  // An infinite start value is clamped to Qd with its sign, while a NaN cannot be clamped and
  // spreads to the forces and the area.
  EXPECT_EQ(b.history(std::vector<double>{0.0}, inf)->q, (std::vector<double>{1e5}));
  EXPECT_EQ(b.history(std::vector<double>{0.0}, -inf)->forces, (std::vector<double>{-1e5}));
  const HysteresisHistory nan_q0 = *b.history(std::vector<double>{0.0, 0.1}, kNan);
  EXPECT_TRUE(std::isnan(nan_q0.q[0]) && std::isnan(nan_q0.forces[1]) && std::isnan(nan_q0.area));
  // The hysteretic force carries over from sample to sample, so the NaN also spoils the finite 0.2
  // after it, while the forces before it stay valid.
  const HysteresisHistory nan_sample = *b.history(std::vector<double>{0.0, 0.1, kNan, 0.2}, std::nullopt);
  EXPECT_EQ(nan_sample.forces[1], 1e6 * 0.1 + 1e5);
  EXPECT_TRUE(std::isnan(nan_sample.forces[2]) && std::isnan(nan_sample.forces[3]) && std::isnan(nan_sample.area));
  // A finite path past the largest number is still refused, naming its sample.
  EXPECT_FALSE(b.history(std::vector<double>{0.0, 0.1, 1e300}, std::nullopt).has_value());
}

// Bearing of plan area 0.5 and rubber thickness 0.2; the rows hold strain, shear modulus and
// damping ratio.
Hdr hdr() {
  return *new_hdr_bearing(0.5, 0.2, {{0.5, 1e6, 0.2}, {1.0, 0.8e6, 0.15}, {2.0, 0.6e6, 0.12}});
}

TEST(Hdr, TableInterpolationWithoutExtrapolation) {
  const Hdr h = hdr();
  // Halfway between the rows at 0.5 and 1.0, so the mean of 1e6 and 0.8e6.
  EXPECT_EQ(*h.g_at(0.75), 9e5);
  EXPECT_EQ(*h.g_at(1.0), 8e5);
  EXPECT_EQ(*h.g_at(2.0), 6e5);
  // Strain is displacement over rubber thickness, 0.2 / 0.2 = 1, which lands on the middle row.
  // The stiffness is then G * A / Tr = 8e5 * 0.5 / 0.2 = 2e6.
  EXPECT_EQ(h.shear_strain(0.2), 1.0);
  EXPECT_EQ(*hdr_k_eff_at(h, 0.2), 2e6);
  EXPECT_EQ(*hdr_xi_eff_at(h, 0.2), 0.15);
  EXPECT_NEAR(*hdr_edc_at(h, 0.2), 2e6 * 0.15 * 2.0 * M_PI * 0.04, 1e-9);
  EXPECT_NEAR(*hdr_edc_at(h, 0.2), 75398.2, 0.05);
  // The text up to and including the braces is cut off below and replaced by the actual strain.
  // The cut is measured in bytes on the same literal, so the two-byte γ does no harm.
  const std::string range = "HDR strain γ={} is outside the supplied G(γ)/ξ(γ) table range [0.5, 2]: supply a table "
                            "covering the design strain (no silent extrapolation of a fitted rubber law)";
  EXPECT_EQ(h.g_at(0.4).error().message(), "HDR strain γ=0.4" + range.substr(std::string("HDR strain γ={}").size()));
  EXPECT_EQ(h.xi_at(2.5).error().message(), "HDR strain γ=2.5" + range.substr(std::string("HDR strain γ={}").size()));
  EXPECT_EQ(hdr_k_eff_at(h, 0.05).error().message(),
            "HDR strain γ=0.25" + range.substr(std::string("HDR strain γ={}").size()));
  // Zero displacement is also outside the table, but the rule on D answers before the range check.
  EXPECT_EQ(hdr_k_eff_at(h, 0.0).error().message(),
            kDevice + "D (design displacement) for HDR k_eff must be finite and > 0");
  EXPECT_EQ(hdr_xi_eff_at(h, -0.1).error().message(),
            kDevice + "D (design displacement) for HDR xi_eff must be finite and > 0");
  // A table of one row covers just its own strain, without any tolerance around it.
  const Hdr one = *new_hdr_bearing(1.0, 1.0, {{0.7, 1e6, 0.1}});
  EXPECT_EQ(*one.g_at(0.7), 1e6);
  EXPECT_FALSE(one.g_at(0.70000001));
}

TEST(Hdr, ConstructionChecksInOrder) {
  const struct {
    double area, tr;
    std::vector<HdrRow> table;
    const char* rule;
  } cases[] = {
      {0.0, kNan, {}, "A (bonded plan area) must be finite and > 0"},
      {1.0, kInf, {}, "Tr (total rubber thickness) must be finite and > 0"},
      {1.0, 1.0, {}, "G(γ)/ξ(γ) strain table is empty (supply manufacturer / EN 15129 points)"},
      {1.0, 1.0, {{-0.1, 1e6, 0.1}}, "strain table γ must be finite and >= 0"},
      {1.0, 1.0, {{0.5, 1e6, 0.1}, {0.5, 0.9e6, 0.12}}, "strain table γ must be strictly ascending"},
      {1.0, 1.0, {{0.5, 0.0, 0.1}}, "strain table G(γ) must be finite and > 0"},
      {1.0, 1.0, {{0.5, 1e6, 1.0}}, "strain table ξ(γ) must be finite and in [0, 1)"},
  };
  // The first two rows carry later faults as well, which pins the order of area, thickness and
  // table. The others isolate one table rule each, with the excluded bounds G = 0 and ξ = 1 as
  // inputs.
  for (const auto& c : cases) EXPECT_EQ(new_hdr_bearing(c.area, c.tr, c.table).error().message(), kDevice + c.rule);
  // The lower bounds are included: strain zero, even as -0.0, and damping zero are accepted.
  EXPECT_TRUE(new_hdr_bearing(1.0, 1.0, {{-0.0, 1e6, 0.0}}));
}

TEST(IsolationError, CouplingRefusalNamesTheDevice) {
  const std::string text = IsolationError{IsolationError::FullCouplingRejected{"LRB"}}.message();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("full nonlinear coupling of the LRB device tangent into the Newmark/Newton corrector", 0), 0u);
  EXPECT_NE(text.find("(BilinearLrb::history); use those."), std::string::npos);
}

TEST(SeismicChecks, DuctilityDemandAndCheck) {
  const std::vector<double> h = {1.0, -3.0, 3.0, 2.0};
  const DuctilityDemand d = *ductility_demand(h, 0.5, "displacement");
  // The peak is 3 / 0.5 = 6. Steps 1 and 2 tie in magnitude and the earlier one is reported.
  EXPECT_EQ(d.mu, 6.0);
  EXPECT_EQ(d.peak_abs, 3.0);
  EXPECT_EQ(d.peak_step, 1u);
  EXPECT_EQ(ductility_demand(std::vector<double>{0.0, 0.0}, 1.0, "displacement")->peak_step, 0u);
  // The NaN must be refused, not passed over, because comparisons with it are false and the 9.0
  // behind it would look like a sound peak.
  const std::vector<double> poisoned = {1.0, 2.0, kNan, 9.0};
  EXPECT_EQ(ductility_demand(poisoned, 1.0, "curvature").error().message(),
            "seismic check: non-finite curvature sample at step 2 - a poisoned response cannot be checked");
  // These three calls share an empty history and mend one fault at a time: the capacity is checked
  // first, then the yield value, then the history.
  EXPECT_EQ(ductility_check({}, 1.0, 0.0, "displacement").error().message(),
            "seismic check: capacity 'mu_a' must be a finite positive value (got 0) - the JRA Part V capacity "
            "primary datum is not held; supply it explicitly");
  EXPECT_EQ(ductility_check({}, -1.0, 2.0, "displacement").error().message(),
            "seismic check: displacement yield datum must be > 0 (got -1); mu = response/yield is undefined for a "
            "non-positive yield");
  EXPECT_EQ(ductility_check({}, 1.0, 2.0, "displacement").error().message(),
            "seismic check: empty displacement history - not a time-history result (a per-step check needs at "
            "least one response step)");
  // Demand equal to capacity passes. The margin is 1 - mu / mu_a, hence 0.
  const DuctilityCheck at = *ductility_check(h, 0.5, 6.0, "displacement");
  EXPECT_TRUE(at.ok);
  EXPECT_EQ(at.margin, 0.0);
  // Case is ignored and the symbol becomes the quantity name, but surrounding blanks are not
  // trimmed.
  EXPECT_EQ(parse_ductility_quantity("PHI"), "curvature");
  EXPECT_EQ(parse_ductility_quantity("Delta"), "displacement");
  EXPECT_FALSE(parse_ductility_quantity(" phi"));
}

TEST(SeismicChecks, ResidualAndSettled) {
  // The residual is the last sample with its sign, not the largest one.
  EXPECT_EQ(*residual_displacement(std::vector<double>{0.0, 0.5, -0.02}), -0.02);
  // A poisoned history is refused at its first bad sample, once its final one has passed.
  const std::string poisoned = "seismic check: non-finite displacement sample at step {} - a poisoned response "
                               "cannot be checked";
  EXPECT_EQ(residual_displacement(std::vector<double>{kNan, 0.5, -0.02}).error().message(),
            text::format(poisoned, 0));
  // Steps 1 and 2 are both bad; step 2 is named because the final sample is checked before the
  // rest.
  EXPECT_EQ(residual_displacement_check(std::vector<double>{0.0, kInf, kNan}, 0.01).error().message(),
            text::format(poisoned, 2));
  EXPECT_EQ(residual_displacement_check(std::vector<double>{0.0, -kInf, 0.001}, 0.01).error().message(),
            text::format(poisoned, 1));
  EXPECT_EQ(residual_displacement_settled(std::vector<double>{0.0, kNan, 0.05}, std::vector<double>{0.0, 0.0, 0.0},
                                          0.0)
                .error()
                .message(),
            text::format(poisoned, 1));
  // The margin uses the magnitude, 1 - 0.005 / 0.01 = 0.5, while the residual itself keeps its
  // sign.
  const ResidualCheck pass = *residual_displacement_check(std::vector<double>{0.0, -0.005}, 0.01);
  EXPECT_EQ(pass.residual, -0.005);
  EXPECT_EQ(pass.margin, 0.5);
  EXPECT_TRUE(pass.ok);
  const ResidualCheck fail = *residual_displacement_check(std::vector<double>{0.02}, 0.01);
  EXPECT_EQ(fail.margin, -1.0);
  EXPECT_FALSE(fail.ok);
  EXPECT_EQ(residual_displacement_check(std::vector<double>{0.0, kInf}, 0.01).error().message(),
            "seismic check: non-finite displacement sample at step 1 - a poisoned response cannot be checked");
  const std::vector<double> disp = {0.0, 0.1, 0.05};
  // The final speed is set against the peak magnitude, 0.1 / 2 = 0.05. That exceeds 0.02 but
  // passes below at a tolerance of exactly 0.05.
  EXPECT_EQ(residual_displacement_settled(disp, std::vector<double>{1.0, -2.0, 0.1}, 0.02).error().message(),
            "seismic check: residual displacement not settled - final speed is 0.050 of the peak (> tol 0.02); the "
            "history was truncated mid-oscillation, so the final offset is not the permanent residual (extend the "
            "history or relax tol)");
  EXPECT_EQ(*residual_displacement_settled(disp, std::vector<double>{1.0, -2.0, 0.1}, 0.05), 0.05);
  // With no motion at all the ratio would be 0 / 0; such a history counts as settled.
  EXPECT_EQ(*residual_displacement_settled(disp, std::vector<double>{0.0, 0.0, 0.0}, 0.0), 0.05);
  EXPECT_EQ(residual_displacement_settled(disp, std::vector<double>{1.0, 2.0}, 0.02).error().message(),
            "seismic check: displacement history (3) and velocity history (2) differ in length - they must be the "
            "paired output of one time integration");
  EXPECT_NE(residual_displacement_settled(disp, std::vector<double>{1, 2, 3}, -0.01).error().message().find(
                "capacity 'tol' must be a finite positive value (got -0.01)"),
            std::string::npos);
  // The lengths differ as well, so this shows that the empty history is reported first.
  EXPECT_NE(residual_displacement_settled({}, std::vector<double>{1.0}, 0.02).error().message().find(
                "empty displacement history"),
            std::string::npos);
}

TEST(SeismicChecks, ReportRows) {
  Report report{"R", {}};
  ReportSection section{"JRA", {}};
  const ResidualCheck pass = *residual_displacement_check(std::vector<double>{0.012}, 0.05);
  // Each check yields two rows, the response and then the capacity with note, verdict and margin;
  // 1 - 0.012 / 0.05 = 0.76.
  for (const ReportRow& row : residual_check_report_rows(pass, "pier P3", "m")) section.add_row(row);
  const ResidualCheck fail = *residual_displacement_check(std::vector<double>{-0.012}, 0.01);
  for (const ReportRow& row : residual_check_report_rows(fail, "", "m")) section.add_row(row);
  const std::vector<double> h = {0.0, 0.125};
  // The single peak sits at step 42 so that the step number in the row is clearly the sample
  // index; mu is 0.125 / 0.05 = 2.5.
  std::vector<double> long_history(43, 0.0);
  long_history[42] = 0.125;
  const DuctilityCheck duct = *ductility_check(long_history, 0.05, 3.0, "displacement");
  for (const ReportRow& row : ductility_check_report_rows(duct, "pier P3")) section.add_row(row);
  report.add_section(section);
  const std::string note(kJraNote);
  // The note is spliced into the expected report below, so a changed wording would pass there; its
  // length is pinned here.
  EXPECT_EQ(note.size(), 215u);
  EXPECT_EQ(report.render(), "===== R =====\n\n## JRA\n"
                             "  delta_R (residual displacement) = 0.012 m  [pier P3]\n"
                             "  delta_Ra (allowable) = 0.05 m  [pier P3]  (" + note + ")  -> OK (margin 0.76)\n"
                             "  delta_R (residual displacement) = -0.012 m  []\n"
                             "  delta_Ra (allowable) = 0.01 m  []  (" + note + ")  -> NOT OK (margin -0.2)\n"
                             "  mu (ductility demand) = 2.5  [pier P3, peak |delta| = 0.125 @ step 42]\n"
                             "  mu_a (capacity) = 3.0  [pier P3]  (" + note + ")  -> OK (margin 0.166667)\n");
  // An empty label leaves the separator in place, so the text begins with a comma.
  EXPECT_EQ(ductility_check_report_rows(duct, "")[0].entity, ", peak |delta| = 0.125 @ step 42");
  const DuctilityCheck whole = *ductility_check(std::vector<double>{2.0}, 1.0, 3.0, "phi");
  EXPECT_EQ(ductility_check_report_rows(whole, "c")[0].entity, "c, peak |delta| = 2.0 @ step 0");
}

}  // namespace
}  // namespace ksn::analysis
