// Hot steel and concrete laws: every row of the transcribed reduction tables, the clamping and
// interpolation between rows, the four-branch steel curve and the hot concrete law.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "ksn/fiber/fire_tables.hpp"
#include "ksn/fiber/hot_material.hpp"

namespace {

using namespace ksn::fiber;

// The 13 rows of each table, written from EN 1992-1-2 Tables 3.1, 3.2a, 3.2b, 3.3 and
// EN 1993-1-2 Table 3.1 (1200 °C concrete strains repeat 1100 °C).
struct Row {
  double theta;
  // Fractions of the 20 °C strength, then strains as positive magnitudes, though the hot concrete
  // functions below take compression as negative.
  double kc_sil, kc_cal, eps_c1, eps_cu1;
  // Each triple is positional: strength, proportional limit, modulus. At 500 °C the hot-rolled
  // {0.78, 0.36, 0.60} leaves 78 % of the yield stress but 60 % of the modulus.
  SteelReductionFactors hot, cold, x, cw_a, cw_b, qt, carbon;
  double eps_pt, eps_pu;
};

// Rows must stay in ascending temperature, because the midpoint checks pair each row with the one
// before it. The first interval is 80 °C wide, the others 100 °C.
const Row kRows[] = {
    {20, 1.00, 1.00, 0.0025, 0.0200, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 0.05, 0.10},
    {100, 1.00, 1.00, 0.0040, 0.0225, {1, 1, 1}, {1, 0.96, 1}, {1, 1, 1}, {1, 0.68, 0.98}, {0.99, 0.68, 0.98},
     {0.98, 0.77, 0.76}, {1, 1, 1}, 0.05, 0.10},
    {200, 0.95, 0.97, 0.0055, 0.0250, {1, 0.81, 0.90}, {1, 0.92, 0.87}, {1, 0.87, 0.95}, {0.87, 0.51, 0.95},
     {0.87, 0.51, 0.95}, {0.92, 0.62, 0.61}, {1, 0.807, 0.9}, 0.05, 0.10},
    {300, 0.85, 0.91, 0.0070, 0.0275, {1, 0.61, 0.80}, {1, 0.81, 0.72}, {1, 0.74, 0.90}, {0.70, 0.32, 0.88},
     {0.72, 0.32, 0.88}, {0.86, 0.58, 0.52}, {1, 0.613, 0.8}, 0.055, 0.105},
    {400, 0.75, 0.85, 0.0100, 0.0300, {1, 0.42, 0.70}, {0.94, 0.63, 0.56}, {0.90, 0.70, 0.75}, {0.50, 0.13, 0.81},
     {0.46, 0.13, 0.81}, {0.69, 0.52, 0.41}, {1, 0.42, 0.7}, 0.06, 0.11},
    {500, 0.60, 0.74, 0.0150, 0.0325, {0.78, 0.36, 0.60}, {0.67, 0.44, 0.40}, {0.70, 0.51, 0.60}, {0.30, 0.07, 0.54},
     {0.22, 0.07, 0.54}, {0.26, 0.14, 0.20}, {0.78, 0.36, 0.6}, 0.065, 0.115},
    {600, 0.45, 0.60, 0.0250, 0.0350, {0.47, 0.18, 0.31}, {0.40, 0.26, 0.24}, {0.47, 0.18, 0.31}, {0.14, 0.05, 0.41},
     {0.10, 0.05, 0.41}, {0.21, 0.11, 0.15}, {0.47, 0.18, 0.31}, 0.07, 0.12},
    {700, 0.30, 0.43, 0.0250, 0.0375, {0.23, 0.07, 0.13}, {0.12, 0.08, 0.08}, {0.23, 0.07, 0.13}, {0.06, 0.03, 0.10},
     {0.08, 0.03, 0.10}, {0.15, 0.09, 0.10}, {0.23, 0.075, 0.13}, 0.075, 0.125},
    {800, 0.15, 0.27, 0.0250, 0.0400, {0.11, 0.05, 0.09}, {0.11, 0.06, 0.06}, {0.11, 0.05, 0.09}, {0.04, 0.02, 0.07},
     {0.05, 0.02, 0.07}, {0.09, 0.06, 0.06}, {0.11, 0.05, 0.09}, 0.08, 0.13},
    {900, 0.08, 0.15, 0.0250, 0.0425, {0.06, 0.04, 0.07}, {0.08, 0.05, 0.05}, {0.06, 0.04, 0.07}, {0.02, 0.01, 0.03},
     {0.03, 0.01, 0.03}, {0.04, 0.03, 0.03}, {0.06, 0.0375, 0.0675}, 0.085, 0.135},
    {1000, 0.04, 0.06, 0.0250, 0.0450, {0.04, 0.02, 0.04}, {0.05, 0.03, 0.03}, {0.04, 0.02, 0.04}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0.04, 0.025, 0.045}, 0.09, 0.14},
    {1100, 0.01, 0.02, 0.0250, 0.0475, {0.02, 0.01, 0.02}, {0.03, 0.02, 0.02}, {0.02, 0.01, 0.02}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0.02, 0.0125, 0.0225}, 0.095, 0.145},
    {1200, 0, 0, 0.0250, 0.0475, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.10, 0.15},
};

void expect_factors(SteelReductionFactors got, SteelReductionFactors want) {
  EXPECT_DOUBLE_EQ(got.k_strength, want.k_strength);
  EXPECT_DOUBLE_EQ(got.k_proportional, want.k_proportional);
  EXPECT_DOUBLE_EQ(got.k_e, want.k_e);
}

// Linear interpolation at the middle of an interval is the plain mean whatever the interval's
// width, so this serves the 20–100 °C step too. The braces rely on the member order of
// SteelReductionFactors.
SteelReductionFactors mean(SteelReductionFactors a, SteelReductionFactors b) {
  return {(a.k_strength + b.k_strength) / 2, (a.k_proportional + b.k_proportional) / 2, (a.k_e + b.k_e) / 2};
}

TEST(FireTables, EveryRowAndTheMidpoints) {
  for (std::size_t r = 0; r < std::size(kRows); ++r) {
    const Row& w = kRows[r];
    // Puts the temperature in every failure message; without it the failing row could not be told,
    // since all rows share the same lines.
    SCOPED_TRACE(w.theta);
    EXPECT_DOUBLE_EQ(concrete_strength_factor(Aggregate::Siliceous, w.theta), w.kc_sil);
    EXPECT_DOUBLE_EQ(concrete_strength_factor(Aggregate::Calcareous, w.theta), w.kc_cal);
    EXPECT_DOUBLE_EQ(concrete_peak_strain(w.theta), w.eps_c1);
    EXPECT_DOUBLE_EQ(concrete_ultimate_strain(w.theta), w.eps_cu1);
    expect_factors(rebar_reduction_factors(RebarClass::HotRolled, w.theta), w.hot);
    expect_factors(rebar_reduction_factors(RebarClass::ColdWorked, w.theta), w.cold);
    expect_factors(rebar_reduction_factors(RebarClass::X, w.theta), w.x);
    expect_factors(prestress_reduction_factors(PrestressClass::ColdWorkedA, w.theta), w.cw_a);
    expect_factors(prestress_reduction_factors(PrestressClass::ColdWorkedB, w.theta), w.cw_b);
    expect_factors(prestress_reduction_factors(PrestressClass::QuenchedTempered, w.theta), w.qt);
    expect_factors(carbon_steel_reduction_factors(w.theta), w.carbon);
    EXPECT_DOUBLE_EQ(fire_table_value(fire_table::prestress_eps_t, w.theta), w.eps_pt);
    EXPECT_DOUBLE_EQ(fire_table_value(fire_table::prestress_eps_u, w.theta), w.eps_pu);
    if (r == 0) continue;
    // Half-way between two rows every value is their mean.
    const Row& v = kRows[r - 1];
    // Between 500 and 600 °C this is 550 °C, where the siliceous factor must be (0.60 + 0.45) / 2
    // = 0.525.
    const double mid = (v.theta + w.theta) / 2;
    EXPECT_DOUBLE_EQ(concrete_strength_factor(Aggregate::Siliceous, mid), (v.kc_sil + w.kc_sil) / 2);
    EXPECT_DOUBLE_EQ(concrete_peak_strain(mid), (v.eps_c1 + w.eps_c1) / 2);
    expect_factors(rebar_reduction_factors(RebarClass::HotRolled, mid), mean(v.hot, w.hot));
    expect_factors(prestress_reduction_factors(PrestressClass::QuenchedTempered, mid), mean(v.qt, w.qt));
    expect_factors(carbon_steel_reduction_factors(mid), mean(v.carbon, w.carbon));
  }
}

TEST(FireTables, ClampingAndAnchors) {
  // Temperatures outside the table take its end rows: −50 °C reads the 20 °C row and 5000 °C the
  // 1200 °C row.
  EXPECT_EQ(concrete_strength_factor(Aggregate::Siliceous, -50), 1.0);
  EXPECT_EQ(concrete_strength_factor(Aggregate::Siliceous, 5000), 0.0);
  // Infinite temperatures clamp to the end rows as well, whereas a NaN must come through and not
  // be mistaken for either end.
  EXPECT_EQ(concrete_peak_strain(-INFINITY), 0.0025);
  EXPECT_EQ(concrete_ultimate_strain(INFINITY), 0.0475);
  EXPECT_TRUE(std::isnan(concrete_peak_strain(NAN)));
  // The modulus factor is the strength factor times 0.0025 / eps_c1: here 1.00 · 0.0025 / 0.0040 =
  // 0.625.
  EXPECT_DOUBLE_EQ(concrete_modulus_factor(Aggregate::Calcareous, 100), 0.625);
  EXPECT_DOUBLE_EQ(concrete_modulus_factor(Aggregate::Siliceous, 500), 0.1);
  // Strength and peak strain are interpolated first and divided afterwards: 0.525 · 0.0025 / 0.02
  // = 0.065625. The mean of the factors at 500 and 600 °C, 0.1 and 0.045, would give 0.0725
  // instead.
  EXPECT_DOUBLE_EQ(concrete_modulus_factor(Aggregate::Siliceous, 550), 0.065625);
  EXPECT_EQ(concrete_modulus_factor(Aggregate::Siliceous, 20), 1.0);
  EXPECT_EQ(concrete_modulus_factor(Aggregate::Siliceous, 1200), 0.0);
  EXPECT_DOUBLE_EQ(concrete_peak_strain(550), 0.02);
  EXPECT_DOUBLE_EQ(concrete_ultimate_strain(550), 0.03375);
  EXPECT_DOUBLE_EQ(concrete_peak_strain(1150), 0.025);
  EXPECT_DOUBLE_EQ(concrete_ultimate_strain(1150), 0.0475);
}

// Stresses are in Pa; 0.15 is the strain where the yield plateau ends and 0.20 the one where the
// stress has fallen to zero.
SteelFireMaterial structural() { return {210e9, 355e6, 0.15, 0.20, SteelFireKind::Structural, 0, false, false}; }

SteelFireMaterial prestressing(PrestressClass c) {
  // The prestressing class travels as its enum value in a byte. The limits 0.05 and 0.10 are the
  // 20 °C ones, which the law replaces by the table's values when hot.
  return {195e9, 1860e6, 0.05, 0.10, SteelFireKind::Prestressing, static_cast<std::uint8_t>(c), true, true};
}

TEST(HotSteel, StructuralAtTwentyDegrees) {
  // All factors are 1 here, so the proportional limit equals the yield stress and the ellipse
  // joining them collapses: c and b vanish, and the curve is elastic, then flat.
  const SteelFireLaw l = steel_fire_law_at(structural(), 20);
  EXPECT_EQ(l.c, 0.0);
  EXPECT_EQ(l.b, 0.0);
  EXPECT_NEAR(l.eps_p, 355e6 / 210e9, 1e-18);
  EXPECT_DOUBLE_EQ(l.stress(0.001), 210e6);
  EXPECT_EQ(l.stress(-0.001), -l.stress(0.001));
  // Just past eps_p ≈ 0.00169 the strain is on the elliptic branch, which with b = c = 0 must
  // already give the full yield stress.
  EXPECT_DOUBLE_EQ(l.stress(0.0018), 355e6);
  EXPECT_DOUBLE_EQ(l.stress(0.15), 355e6);
  // Half-way down the last branch, from 0.15 to 0.20, half of 355 MPa is left; its slope is −355e6
  // / 0.05 = −7.1e9.
  EXPECT_DOUBLE_EQ(l.stress(0.175), 177.5e6);
  EXPECT_EQ(l.stress(0.20), 0.0);
  EXPECT_DOUBLE_EQ(l.tangent(0.17), -7.1e9);
  EXPECT_EQ(l.tangent(0.25), 0.0);
  // At zero strain stress over strain is 0/0, so the secant has to return the modulus there.
  EXPECT_EQ(l.secant(0.0), 210e9);
  EXPECT_EQ(l.secant(0.2), 0.0);
}

TEST(HotSteel, StructuralAtFiveHundredDegrees) {
  const SteelFireLaw l = steel_fire_law_at(structural(), 500);
  // The 500 °C factors 0.60, 0.78 and 0.36 applied to 210 GPa and twice to 355 MPa.
  EXPECT_DOUBLE_EQ(l.e, 126e9);
  EXPECT_DOUBLE_EQ(l.f_y, 276.9e6);
  EXPECT_DOUBLE_EQ(l.f_p, 127.8e6);
  EXPECT_NEAR(l.eps_p, 0.0010143, 1e-7);
  // The ellipse between eps_p and 0.02: c = (f_y − f_p)² / ((0.02 − eps_p)·E − 2·(f_y − f_p)),
  // that is 149.1e6² / (2.3922e9 − 2.982e8) ≈ 1.0616e7. The half axes a and b follow from c.
  EXPECT_NEAR(l.c, 1.06164e7, 1e2);
  EXPECT_NEAR(l.a, 0.0190278, 1e-7);
  EXPECT_NEAR(l.b, 1.59716e8, 1e3);
  // On the ellipse: f_p − c + (b/a)·√(a² − (0.02 − 0.01)²) ≈ 117.18 MPa + 135.88 MPa.
  EXPECT_NEAR(l.stress(0.01), 2.53065e8, 1e3);
  EXPECT_NEAR(l.tangent(0.01), 5.18517e9, 1e4);
  // At 0.02 the ellipse meets the plateau with a horizontal tangent, so the slope has no jump
  // there.
  EXPECT_DOUBLE_EQ(l.stress(0.02), 2.769e8);
  EXPECT_EQ(l.tangent(0.02), 0.0);
  EXPECT_EQ(l.secant(0.0), l.e);
  // No branch holds a NaN strain: it comes back NaN, never as the 0 past the ultimate strain.
  EXPECT_TRUE(std::isnan(l.stress(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(l.tangent(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(l.secant(std::numeric_limits<double>::quiet_NaN())));
  // Stress is odd in the strain and the tangent even: tension and compression follow the same
  // curve.
  EXPECT_EQ(l.stress(-0.01), -l.stress(0.01));
  EXPECT_EQ(l.tangent(-0.01), l.tangent(0.01));
  EXPECT_DOUBLE_EQ(l.secant(0.01), l.stress(0.01) / 0.01);
}

TEST(HotSteel, PrestressingLimitsAndDeadSteel) {
  // Prestressing limits are interpolated like the factors: 250 °C lies midway between 0.050 and
  // 0.055 for eps_t, and between 0.100 and 0.105 for eps_u.
  const SteelFireLaw at250 = steel_fire_law_at(prestressing(PrestressClass::ColdWorkedA), 250);
  EXPECT_DOUBLE_EQ(at250.eps_t, 0.0525);
  EXPECT_DOUBLE_EQ(at250.eps_u, 0.1025);
  EXPECT_DOUBLE_EQ(steel_fire_law_at(prestressing(PrestressClass::ColdWorkedB), 350).eps_t, 0.0575);
  // From 1000 °C on this class has zero strength and zero modulus, and 3000 °C clamps to the last
  // row. f_p / E would be 0/0, so eps_p has to take the finite value 0.02 and no NaN may reach the
  // three results.
  for (const double theta : {1000.0, 1100.0, 1200.0, 3000.0}) {
    const SteelFireLaw l = steel_fire_law_at(prestressing(PrestressClass::QuenchedTempered), theta);
    EXPECT_EQ(l.e, 0.0);
    EXPECT_EQ(l.eps_p, 0.02);
    EXPECT_EQ(l.a + l.b + l.c, 0.0);
    // These strains reach the different branches: up to 0.02, the plateau, the descent (0.12 lies
    // between the limits at each of these temperatures) and, with −0.3, past the ultimate strain.
    for (const double eps : {-0.3, -0.01, 0.0, 0.005, 0.03, 0.12}) {
      EXPECT_EQ(l.stress(eps), 0.0);
      EXPECT_EQ(l.secant(eps), 0.0);
      EXPECT_EQ(l.tangent(eps), 0.0);
    }
  }
  // Reinforcing bars keep the limits given in the material at any temperature, unlike prestressing
  // steel.
  const SteelFireMaterial rebar{200e9, 500e6, 0.15, 0.20, SteelFireKind::Reinforcing, 0, false, false};
  EXPECT_EQ(steel_fire_law_at(rebar, 900).eps_t, 0.15);
  EXPECT_EQ(steel_fire_law_at(rebar, 900).eps_u, 0.20);
}

TEST(HotSteel, ThermalStrain) {
  const SteelFireMaterial rebar{200e9, 500e6, 0.15, 0.20, SteelFireKind::Reinforcing, 0, false, false};
  EXPECT_NEAR(steel_thermal_strain(rebar, 20), 0.0, 1e-18);
  // Elongation stands still at 0.011 from 750 to 860 °C, while the steel changes phase, then grows
  // again: at 900 °C it is 2e-5 · 900 − 6.2e-3 = 0.0118.
  EXPECT_EQ(steel_thermal_strain(rebar, 800), 0.011);
  EXPECT_EQ(steel_thermal_strain(rebar, 860), 0.011);
  EXPECT_DOUBLE_EQ(steel_thermal_strain(structural(), 900), 0.0118);
  // Prestressing steel has one parabola without a plateau: −2.016e-4 + 1e-5·500 + 0.4e-8·500² =
  // 0.0057984. Above 1200 °C the value of 1200 °C is kept.
  EXPECT_DOUBLE_EQ(steel_thermal_strain(prestressing(PrestressClass::ColdWorkedA), 500), 0.0057984);
  EXPECT_DOUBLE_EQ(steel_thermal_strain(prestressing(PrestressClass::ColdWorkedA), 1000), 0.0137984);
  EXPECT_EQ(steel_thermal_strain(prestressing(PrestressClass::ColdWorkedA), 1500),
            steel_thermal_strain(prestressing(PrestressClass::ColdWorkedA), 1200));
}

TEST(HotConcrete, StressSecantTangent) {
  // The strength is 30 MPa and the concrete stresses come out in MPa, whereas the steel law works
  // in Pa. The 30e9 modulus does not enter the slope at zero strain: 3·30 / (2·0.0025) = 18000
  // MPa.
  const FireMaterial m{1.5, 2400, 30e9, 30, Aggregate::Siliceous, ConductivityLimit::Lower};
  EXPECT_EQ(hot_concrete_stress(m, 20, -0.0025), -30.0);
  EXPECT_EQ(hot_concrete_secant(m, 20, 0.0), 18000.0);
  EXPECT_EQ(hot_concrete_tangent(m, 20, 0.0), 18000.0);
  EXPECT_EQ(hot_concrete_tangent(m, 20, -0.0025), 0.0);
  EXPECT_EQ(hot_concrete_stress(m, 20, -0.02), 0.0);
  EXPECT_EQ(hot_concrete_stress(m, 20, -0.03), 0.0);
  // Midway between the peak at 0.0025 and the end at 0.02 the linear descent leaves half the
  // strength.
  EXPECT_DOUBLE_EQ(hot_concrete_stress(m, 20, -0.01125), -15.0);
  EXPECT_DOUBLE_EQ(hot_concrete_secant(m, 20, -0.01125), 15.0 / 0.01125);
  // The tangent is reported as 0 on the descending branch, not as its negative slope; the steel
  // law above does return the negative one.
  EXPECT_EQ(hot_concrete_tangent(m, 20, -0.01125), 0.0);
  for (const double eps : {0.001, 1.0}) {
    EXPECT_EQ(hot_concrete_stress(m, 20, eps), 0.0);
    EXPECT_EQ(hot_concrete_secant(m, 20, eps), 0.0);
    EXPECT_EQ(hot_concrete_tangent(m, 20, eps), 0.0);
  }
  // Ascending branch at 500 °C: σ = 3·ε·fc/(ε_c1·(2 + (|ε|/ε_c1)³)).
  const double fc = 0.6 * 30, e1 = 0.015, eps = -0.006, u = 0.4;
  // With u = 0.006 / 0.015 = 0.4 the denominator is 0.015 · 2.064, giving about −10.47 MPa.
  EXPECT_DOUBLE_EQ(hot_concrete_stress(m, 500, eps), 3 * eps * fc / (e1 * (2 + u * u * u)));
  EXPECT_DOUBLE_EQ(hot_concrete_stress(m, 500, -e1), -fc);
  EXPECT_EQ(hot_concrete_stress(m, 1200, -0.01), 0.0);
}

TEST(HotConcrete, ThermalProperties) {
  const FireMaterial m{1.5, 2400, 30e9, 30, Aggregate::Siliceous, ConductivityLimit::Lower};
  EXPECT_NEAR(concrete_thermal_strain(Aggregate::Siliceous, 700), 0.014009, 1e-12);
  // The cubic ends at 0.014009 and the constant 0.014 takes over above 700 °C, so the strain steps
  // back slightly.
  EXPECT_EQ(concrete_thermal_strain(Aggregate::Siliceous, 700.5), 0.014);
  EXPECT_EQ(concrete_thermal_strain(Aggregate::Calcareous, 806), 0.012);
  EXPECT_NEAR(concrete_thermal_strain(Aggregate::Siliceous, 20), 1.84e-7, 1e-15);
  // Density falls linearly between breakpoints: 300 °C is midway between 0.98 at 200 °C and 0.95
  // at 400 °C.
  EXPECT_DOUBLE_EQ(concrete_density(m, 300), 0.965 * 2400);
  EXPECT_DOUBLE_EQ(concrete_density(m, 1200), 0.88 * 2400);
  EXPECT_DOUBLE_EQ(concrete_conductivity(ConductivityLimit::Lower, 20), 1.333028);
  EXPECT_DOUBLE_EQ(concrete_conductivity(ConductivityLimit::Upper, 20), 2 - 0.2451 * 0.2 + 0.0107 * 0.04);
  EXPECT_EQ(concrete_specific_heat(1.5, 110), 1470.0);
  // The moisture peak is held from 100 to 115 °C, then falls linearly to 1000 at 200 °C: 1470 −
  // 470·35/85 ≈ 1276.47.
  EXPECT_NEAR(concrete_specific_heat(1.5, 150), 1276.470588235294, 1e-9);
  // Dry concrete has no peak and follows 900 + (θ − 100) here.
  EXPECT_EQ(concrete_specific_heat(0.0, 150), 950.0);
  EXPECT_EQ(concrete_specific_heat(0.0, 115), 915.0);
  EXPECT_EQ(concrete_specific_heat(0.0, 200), 1000.0);
  EXPECT_EQ(concrete_specific_heat(3.0, 101), 2020.0);
  EXPECT_EQ(concrete_specific_heat(3.0, 200), 1000.0);
  EXPECT_EQ(concrete_specific_heat(3.0, 300), 1050.0);
  EXPECT_EQ(concrete_specific_heat(3.0, 900), 1100.0);
  // Moisture above the 3 % peak is refused rather than extrapolated, and so is NaN, which ordinary
  // range comparisons can let through.
  EXPECT_THROW((void)concrete_specific_heat(3.5, 20), std::logic_error);
  EXPECT_THROW((void)concrete_specific_heat(NAN, 20), std::logic_error);
}

}  // namespace
