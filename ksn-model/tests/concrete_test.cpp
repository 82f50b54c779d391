// Concrete ageing laws checked against values worked out from the code formulas
// (EN 1992-1-1, MC90, MC2010, B3, BPEL, the high-performance rules).
#include "ksn/model/concrete.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using ksn::model::CementClass;
using ksn::model::ConcreteCode;
using ksn::model::TimeDependentConcrete;

// Builds one concrete law per case, overrides a few fields and compares strength, modulus, creep,
// shrinkage, keyword parsing and the domain check with expected values. Most expectations are
// recomputed in the test body term by term, so a mismatch can be narrowed down to one factor. The
// helper sets just code, fck and cement; the other fields keep their defaults, and several
// expected numbers rest on these, such as drying from 7 days and a humidity of 80 %. Changing a
// default therefore breaks tests that do not mention the field. Exact equality is used where a
// branch must give a plain constant, and narrow tolerances elsewhere.
TimeDependentConcrete concrete(ConcreteCode code, double fck,
                               CementClass cement = CementClass::Normal) {
  TimeDependentConcrete c;
  c.code = code;
  c.fck = fck;
  c.cement = cement;
  return c;
}

// The sweeps over all families read this list, so a family added to the enum is covered by them
// once it is entered here too.
constexpr ConcreteCode kAllCodes[] = {
    ConcreteCode::Ec2,     ConcreteCode::Bpel91, ConcreteCode::Ceb90, ConcreteCode::BpelBl,
    ConcreteCode::Fib2010, ConcreteCode::AciB3,  ConcreteCode::Bhp1,  ConcreteCode::Bhp2,
    ConcreteCode::Ec2Bhp1, ConcreteCode::Ec2Bhp2};

// ---------------------------------------------------------------------------------------
// Strength and modulus
// ---------------------------------------------------------------------------------------

struct AgeCase {
  // Printed when an expectation fails, because all rows of a table share the same EXPECT line.
  const char* label;
  ConcreteCode code;
  double fck;
  CementClass cement;
  double t;
  // Holds a strength in one table and a modulus in the other, both in MPa.
  double expected;
};

TEST(ConcreteStrength, MeanStrengthPerFamily) {
  const double e7 = std::exp(0.25 * (1.0 - std::sqrt(28.0 / 7.0)));  // normal cement, 7 days
  // The EN-type rows start from fck + 8 and multiply by exp(s (1 - sqrt(28 / t))), with s 0.2,
  // 0.25 or 0.38 for rapid, normal or slow cement. The BPEL-type rows use fck t / (4.76 + 0.83 t),
  // or fck t / (1.40 + 0.95 t) for the stronger concretes. Both denominators equal 28 at 28 days,
  // so fck is reached exactly there and held afterwards. The B3 row takes fck + 8.3 and t / (4 +
  // 0.85 t).
  const std::vector<AgeCase> cases = {
      {"ec2 normal 7 d", ConcreteCode::Ec2, 30.0, CementClass::Normal, 7.0, 38.0 * e7},
      {"ceb90 slow 14 d", ConcreteCode::Ceb90, 30.0, CementClass::Slow, 14.0,
       38.0 * std::exp(0.38 * (1.0 - std::sqrt(2.0)))},
      // fcm 68 > 60: Model Code 2010 takes s = 0.2 whatever the cement.
      {"fib2010 high strength", ConcreteCode::Fib2010, 60.0, CementClass::Slow, 7.0,
       68.0 * std::exp(0.2 * (1.0 - 2.0))},
      {"fib2010 ordinary", ConcreteCode::Fib2010, 40.0, CementClass::Slow, 7.0,
       48.0 * std::exp(0.38 * (1.0 - 2.0))},
      {"ec2_bhp2 rapid 3 d", ConcreteCode::Ec2Bhp2, 60.0, CementClass::Rapid, 3.0,
       68.0 * std::exp(0.2 * (1.0 - std::sqrt(28.0 / 3.0)))},
      {"bpel91 7 d", ConcreteCode::Bpel91, 30.0, CementClass::Normal, 7.0, 30.0 * 7.0 / 10.57},
      {"bpel91 28 d", ConcreteCode::Bpel91, 30.0, CementClass::Normal, 28.0, 30.0},
      {"bpel91 capped later", ConcreteCode::Bpel91, 30.0, CementClass::Normal, 400.0, 30.0},
      {"bpel_bl high branch 7 d", ConcreteCode::BpelBl, 50.0, CementClass::Normal, 7.0,
       50.0 * 7.0 / (1.40 + 6.65)},
      {"bpel91 high branch 28 d", ConcreteCode::Bpel91, 50.0, CementClass::Normal, 28.0, 50.0},
      {"aci_b3 7 d", ConcreteCode::AciB3, 30.0, CementClass::Normal, 7.0,
       38.3 * 7.0 / (4.0 + 5.95)},
      {"bhp1 3 d", ConcreteCode::Bhp1, 60.0, CementClass::Normal, 3.0, 60.0 * 3.0 / (1.40 + 2.85)},
      {"bhp2 capped", ConcreteCode::Bhp2, 60.0, CementClass::Normal, 90.0, 60.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(concrete(c.code, c.fck, c.cement).strength(c.t), c.expected, 1e-10 * c.expected)
        << c.label;
  }
}

TEST(ConcreteStrength, AgeIsClampedAboveZero) {
  // Without the clamp an age of -5 would turn t / (4 + 0.85 t) into -5 / -0.25 = 20, a large
  // positive strength that looks like a valid result.
  const auto c = concrete(ConcreteCode::AciB3, 30.0);
  EXPECT_DOUBLE_EQ(c.strength(-5.0), c.strength(1e-6));
  EXPECT_GT(c.strength(-5.0), 0.0);
  // The modulus needs the clamp as well: an age of 0 would divide by zero in sqrt(28 / t).
  const auto e = concrete(ConcreteCode::Ec2, 30.0);
  EXPECT_DOUBLE_EQ(e.modulus(0.0), e.modulus(1e-6));
}

TEST(ConcreteModulus, ModulusPerFamily) {
  const double b7 = std::exp(0.25 * (1.0 - 2.0));
  // Each family ages its modulus in its own way: by the strength ratio to the power 0.3 for EN
  // 1992 and 0.5 for CEB and fib, through the cube root of the strength at that age for BPEL, and
  // through a square root for B3. At 28 days the EN ratio is 1, so the ec2_bhp1 row reduces to
  // 22000 * 6.8^0.3, about 39100 MPa.
  const std::vector<AgeCase> cases = {
      {"ec2", ConcreteCode::Ec2, 30.0, CementClass::Normal, 7.0,
       22000.0 * std::pow(3.8, 0.3) * std::pow(b7, 0.3)},
      {"ec2_bhp1 28 d", ConcreteCode::Ec2Bhp1, 60.0, CementClass::Normal, 28.0,
       22000.0 * std::pow(6.8, 0.3)},
      {"ceb90", ConcreteCode::Ceb90, 30.0, CementClass::Normal, 7.0,
       21500.0 * std::cbrt(3.8) * std::sqrt(b7)},
      {"fib2010 s = 0.2", ConcreteCode::Fib2010, 70.0, CementClass::Normal, 7.0,
       21500.0 * std::cbrt(7.8) * std::sqrt(std::exp(0.2 * (1.0 - 2.0)))},
      {"bpel91", ConcreteCode::Bpel91, 30.0, CementClass::Normal, 7.0,
       11000.0 * std::cbrt(30.0 * 7.0 / 10.57)},
      {"bhp2 28 d", ConcreteCode::Bhp2, 70.0, CementClass::Normal, 28.0, 11000.0 * std::cbrt(70.0)},
      {"aci_b3", ConcreteCode::AciB3, 30.0, CementClass::Normal, 7.0,
       4734.0 * std::sqrt(38.3) * std::sqrt(7.0 / 9.95)},
  };
  for (const auto& c : cases) {
    auto law = concrete(c.code, c.fck, c.cement);
    EXPECT_NEAR(law.modulus(c.t), c.expected, 1e-10 * c.expected) << c.label;
    // The first check ran with the default km, which must leave the modulus as it is; 1.2 must
    // then raise it by a fifth in every family of the table.
    law.km = 1.2;
    EXPECT_NEAR(law.modulus(c.t), 1.2 * c.expected, 1e-10 * c.expected) << c.label << " km";
  }
}

TEST(ConcreteModulus, CreepReferenceModulus) {
  for (const ConcreteCode code :
       {ConcreteCode::Ec2, ConcreteCode::Ec2Bhp1, ConcreteCode::Ec2Bhp2}) {
    auto c = concrete(code, 30.0);
    c.km = 0.9;
    // The EN 1992 families refer creep to the tangent modulus, 1.05 times the 28-day modulus. The
    // pair returns that larger modulus and the factor 1 / 1.05 that leads back, so the product of
    // the two is the 28-day modulus including km.
    const auto [ratio, ec] = c.creep_strain_ratio();
    EXPECT_NEAR(ratio, 1.0 / 1.05, 1e-12);
    EXPECT_NEAR(ec, 1.05 * 0.9 * 22000.0 * std::pow(3.8, 0.3), 1e-8);
  }
  auto b3 = concrete(ConcreteCode::AciB3, 30.0);
  b3.km = 0.9;
  EXPECT_EQ(b3.creep_strain_ratio().first, 1.0);
  // The B3 reference is the bare 4734 sqrt(fc). The ageing factor is left out, since at 28 days it
  // is 28 / 27.8 and not exactly 1.
  EXPECT_NEAR(b3.creep_strain_ratio().second, 0.9 * 4734.0 * std::sqrt(38.3), 1e-8);
  const auto mc90 = concrete(ConcreteCode::Ceb90, 30.0);
  EXPECT_EQ(mc90.creep_strain_ratio().first, 1.0);
  EXPECT_NEAR(mc90.creep_strain_ratio().second, 21500.0 * std::cbrt(3.8), 1e-8);
  const auto bpel = concrete(ConcreteCode::Bpel91, 30.0);
  EXPECT_NEAR(bpel.creep_strain_ratio().second, 11000.0 * std::cbrt(30.0), 1e-8);
}

TEST(ConcreteModulus, ReinforcementFactorBands) {
  struct Case {
    double fck, n, expected_n;
  };
  // A non-positive n asks for a ratio chosen by strength: 9 from 60 MPa up to but not including
  // 80, and 15 on either side. The rows at 60 and 80 pin both ends of the band. A positive n wins
  // over the band, as 6 does at 90 MPa.
  for (const Case c :
       {Case{50.0, 0.0, 15.0}, Case{60.0, 0.0, 9.0}, Case{70.0, 0.0, 9.0}, Case{80.0, 0.0, 15.0},
        Case{90.0, 0.0, 15.0}, Case{90.0, 6.0, 6.0}, Case{50.0, -1.0, 15.0}}) {
    auto law = concrete(ConcreteCode::Fib2010, c.fck);
    law.n = c.n;
    law.rho_s = 0.02;
    EXPECT_EQ(law.effective_modular_ratio(), c.expected_n) << c.fck << " " << c.n;
    // The steel holds back part of the deformation: with 2 % steel and a ratio of 15 the factor is
    // 1 / 1.3, about 0.77.
    EXPECT_NEAR(law.reinforcement_factor(), 1.0 / (1.0 + 0.02 * c.expected_n), 1e-15);
  }
}

// ---------------------------------------------------------------------------------------
// Creep coefficient
// ---------------------------------------------------------------------------------------

TEST(ConcreteCreep, ZeroUntilLoaded) {
  for (const ConcreteCode code : kAllCodes) {
    auto c = concrete(code, 40.0);
    // The B3 family needs its mix contents here, because its basic creep terms drop out when c is
    // 0.
    c.w = 180.0;
    c.c = 400.0;
    c.ag = 1800.0;
    // The age of loading itself and an earlier age must both give an exact zero; a negative
    // duration would otherwise end up under fractional powers and logarithms.
    EXPECT_EQ(c.creep_coefficient(28.0, 28.0), 0.0) << ksn::model::keyword(code);
    EXPECT_EQ(c.creep_coefficient(10.0, 28.0), 0.0) << ksn::model::keyword(code);
    EXPECT_GT(c.creep_coefficient(1000.0, 28.0), 0.0) << ksn::model::keyword(code);
  }
}

TEST(ConcreteCreep, Ec2ReferenceValues) {
  auto c = concrete(ConcreteCode::Ec2, 30.0);
  c.rh = 50.0;
  c.h0 = 150.0;
  // The expected values are given to three decimals, hence a tolerance of half a unit in the last
  // one. Here the notional coefficient 2.4728 times 0.9864 for the 9972 days under load gives
  // 2.439.
  EXPECT_NEAR(c.creep_coefficient(10000.0, 28.0), 2.439, 5e-4);
  c.fck = 40.0;  // fcm 48: the branch with the (35/fcm) factors
  EXPECT_NEAR(c.creep_coefficient(10000.0, 28.0), 1.926, 5e-4);
}

TEST(ConcreteCreep, Ec2SlowCementAdjustsLoadingAge) {
  auto c = concrete(ConcreteCode::Ec2, 30.0, CementClass::Slow);
  c.rh = 60.0;
  c.h0 = 300.0;
  // EN 1992-1-1 B.1 to B.9, fcm = 38 > 35 MPa, cement class S (alpha = -1).
  const double fcm = 38.0;
  const double a1 = std::pow(35.0 / fcm, 0.7);
  const double a2 = std::pow(35.0 / fcm, 0.2);
  const double a3 = std::pow(35.0 / fcm, 0.5);
  const double phi_rh = (1.0 + (1.0 - 0.60) / (0.1 * std::cbrt(300.0)) * a1) * a2;
  const double beta_fcm = 16.8 / std::sqrt(fcm);
  // The exponent -1 of slow cement turns the correction into a division: 7 days of age count as 7
  // / 1.73, about 4.05 days, and the lower age raises the creep.
  const double t0 = 7.0 / (9.0 / (2.0 + std::pow(7.0, 1.2)) + 1.0);
  const double beta_t0 = 1.0 / (0.1 + std::pow(t0, 0.2));
  const double beta_h =
      std::min(1.5 * (1.0 + std::pow(0.012 * 60.0, 18.0)) * 300.0 + 250.0 * a3, 1500.0 * a3);
  // The duration keeps the real ages, 1000 - 7 = 993 days; the adjusted age enters beta_t0 alone.
  const double beta_c = std::pow(993.0 / (beta_h + 993.0), 0.3);
  EXPECT_NEAR(c.creep_coefficient(1000.0, 7.0), phi_rh * beta_fcm * beta_t0 * beta_c, 1e-12);
  // The adjusted age never drops below half a day: loaded at 0.1 day it counts as 0.5.
  ASSERT_LT(0.1 / (9.0 / (2.0 + std::pow(0.1, 1.2)) + 1.0), 0.5);
  // The formula by itself would give 0.1 / 5.36, about 0.019 day, so the floor of 0.5 decides
  // beta_t0. The duration is still counted from the real loading age: 100.1 - 0.1 = 100 days.
  const double beta_h100 = std::pow(100.0 / (beta_h + 100.0), 0.3);
  EXPECT_NEAR(c.creep_coefficient(100.1, 0.1),
              phi_rh * beta_fcm / (0.1 + std::pow(0.5, 0.2)) * beta_h100, 1e-12);
}

TEST(ConcreteCreep, Ceb90) {
  // Rapid cement makes the absence of an age adjustment visible; with normal cement the exponent
  // is 0 and an adjustment would change nothing.
  auto c = concrete(ConcreteCode::Ceb90, 30.0, CementClass::Rapid);
  c.rh = 70.0;
  c.h0 = 200.0;
  // MC90 2.1.6.4: notional coefficient times the development function; no age adjustment.
  const double phi_rh = 1.0 + (1.0 - 0.7) / (0.46 * std::cbrt(2.0));
  const double beta_fcm = 5.3 / std::sqrt(3.8);
  const double beta_t0 = 1.0 / (0.1 + std::pow(14.0, 0.2));
  // The factor 2.0 is h0 / 100. The sum comes to about 563, so the cap of 1500 does not act in
  // this case.
  const double beta_h = std::min(150.0 * (1.0 + std::pow(1.2 * 0.7, 18.0)) * 2.0 + 250.0, 1500.0);
  const double expected = phi_rh * beta_fcm * beta_t0 * std::pow(486.0 / (beta_h + 486.0), 0.3);
  EXPECT_NEAR(c.creep_coefficient(500.0, 14.0), expected, 1e-12);
}

TEST(ConcreteCreep, Fib2010WithReinforcement) {
  auto c = concrete(ConcreteCode::Fib2010, 50.0, CementClass::Rapid);
  c.rh = 65.0;
  c.h0 = 250.0;
  c.rho_s = 0.02;
  c.n = 6.0;
  // MC2010 5.1.9.4.3: basic plus drying creep, loading age adjusted for class R (alpha = 1).
  const double fcm = 58.0;
  // Rapid cement has the exponent +1 and multiplies: 10 days count as 10 * 1.504, about 15 days.
  // The duration d below still starts from the real 10 days.
  const double t0 = 10.0 * (9.0 / (2.0 + std::pow(10.0, 1.2)) + 1.0);
  const double d = 1990.0;
  const double phi_bc =
      1.8 / std::pow(fcm, 0.7) * std::log(std::pow(30.0 / t0 + 0.035, 2.0) * d + 1.0);
  const double alpha_fcm = std::sqrt(35.0 / fcm);
  const double beta_h = std::min(1.5 * 250.0 + 250.0 * alpha_fcm, 1500.0 * alpha_fcm);
  // The exponent of the drying development depends on the adjusted loading age, here about 0.312,
  // where the EN 1992 and MC90 cases use a fixed 0.3.
  const double gamma = 1.0 / (2.3 + 3.5 / std::sqrt(t0));
  const double phi_dc = 412.0 / std::pow(fcm, 1.4) * (1.0 - 0.65) / std::cbrt(0.1 * 250.0 / 100.0) *
                        (1.0 / (0.1 + std::pow(t0, 0.2))) * std::pow(d / (beta_h + d), gamma);
  // The explicit n = 6 replaces the default of 15 for this strength, and the factor 1 / 1.12
  // reduces basic and drying creep alike.
  const double ks = 1.0 / (1.0 + 6.0 * 0.02);
  EXPECT_NEAR(c.creep_coefficient(2000.0, 10.0), ks * (phi_bc + phi_dc), 1e-12);
}

TEST(ConcreteCreep, AciB3) {
  auto c = concrete(ConcreteCode::AciB3, 35.0);
  c.rh = 70.0;
  c.h0 = 150.0;
  c.w = 180.0;
  c.c = 400.0;
  c.ag = 1800.0;
  // B3 model: basic creep q2..q4 and drying creep q5, in the compliance units of the
  // model, turned into a coefficient through the 28-day modulus 4734 sqrt(fc).
  const double fc = 43.3;
  const double t0 = 28.0, t = 365.0, d = t - t0;
  const double q2 = 185.4e-6 * std::sqrt(400.0) * std::pow(fc, -0.9);
  const double q3 = 0.29 * std::pow(180.0 / 400.0, 4.0) * q2;
  const double q4 = 20.3e-6 * std::pow(1800.0 / 400.0, -0.7);
  const double z = std::log(1.0 + std::pow(d, 0.1)) / std::sqrt(t0);
  const double r = 1.7 * std::pow(t0, 0.12) + 8.0;
  const double qf = 1.0 / (0.086 * std::pow(t0, 2.0 / 9.0) + 1.21 * std::pow(t0, 4.0 / 9.0));
  // A smooth minimum of qf and z: when one is much smaller, q approaches it, and when they are
  // close, q lies a little below both. Here qf = 0.182 and z = 0.194 give q = 0.175.
  const double q = qf / std::pow(1.0 + std::pow(qf / z, r), 1.0 / r);
  const double td = 7.0;  // jp = 0: max(ts, 1)
  const double tau_sh = 0.085 * std::pow(td, -0.08) * std::pow(fc, -0.25) * 150.0 * 150.0;
  const double e_s_inf = (0.019 * std::pow(180.0, 2.1) * std::pow(fc, -0.28) + 270.0) * 1e-6 *
                         1.0804720932191663 /
                         std::sqrt((tau_sh + td) / (0.85 * (tau_sh + td) + 4.0));
  const double q5 = 0.757 / fc * std::pow(e_s_inf * 1e6, -0.6);
  const double s_t = std::tanh(std::sqrt((t - td) / tau_sh));
  const double s_t0 = std::tanh(std::sqrt((t0 - td) / tau_sh));
  // The 0.3 is 1 - rh / 100. The mean humidity in the section falls as drying goes on, so h_t is
  // below h_t0 and the difference of exponentials under the root in cd is positive.
  const double h_t = 1.0 - 0.3 * s_t, h_t0 = 1.0 - 0.3 * s_t0;
  const double cd = q5 * std::sqrt(std::exp(-8.0 * h_t) - std::exp(-8.0 * h_t0));
  // This is the logarithmic creep term taken at a duration of 0.01 day, about 0.489. Subtracting
  // it with q2 and q3 counts the creep from that moment on, as the earlier part belongs to the
  // elastic strain.
  const double offset = std::log(1.0 + std::pow(0.01, 0.1));
  const double j = q2 * q + q3 * std::log(1.0 + std::pow(d, 0.1)) + q4 * std::log(t / t0) + cd -
                   offset * (q2 / std::sqrt(t0) + q3);
  EXPECT_NEAR(c.creep_coefficient(t, t0), 4734.0 * std::sqrt(fc) * j, 1e-12);
  // Without cement content only the drying creep and the offset terms remain.
  c.c = 0.0;
  // With q2, q3 and q4 at zero the offset vanishes too, being a multiple of q2 and q3. The zero
  // cement content must not reach the ratio w / c, because infinity times a zero q2 would make the
  // whole coefficient NaN.
  const double cd_only = 4734.0 * std::sqrt(fc) * cd;
  EXPECT_NEAR(c.creep_coefficient(t, t0), cd_only, 1e-12);
}

// The two flags select the expected formulas independently: ec2_strength the strength law and the
// form of the size term, silica_fume the creep constants. Stating them beside the code keeps the
// expectation apart from the way the law itself sorts its families.
struct HpCase {
  ConcreteCode code;
  bool ec2_strength;
  bool silica_fume;
};

TEST(ConcreteCreep, HighPerformanceFamilies) {
  // fck 60, RH 60 %, h0 200 mm (rm 10 cm), drying from 3 days, loaded at 7 days, 1 % steel
  // (n_eff 9 for 60 <= fck < 80), jb 2 days.
  const double fck = 60.0, rh = 60.0, h0 = 200.0, rm = 10.0, ts = 3.0, t0 = 7.0, t = 400.0;
  const double ks = 1.0 / (1.0 + 9.0 * 0.01);
  for (const HpCase hc :
       {HpCase{ConcreteCode::Bhp1, false, false}, HpCase{ConcreteCode::Bhp2, false, true},
        HpCase{ConcreteCode::Ec2Bhp1, true, false}, HpCase{ConcreteCode::Ec2Bhp2, true, true}}) {
    auto c = concrete(hc.code, fck);
    c.rh = rh;
    c.h0 = h0;
    c.ts = ts;
    c.rho_s = 0.01;
    c.jb = 2.0;
    const auto ec2_fcm = [](double age) {
      return 68.0 * std::exp(0.25 * (1.0 - std::sqrt(28.0 / age)));
    };
    // The strength at loading is about 53.0 MPa by the EN law and 60 * 7 / 8.05, about 52.2 MPa,
    // by the BPEL law.
    const double fc0 = hc.ec2_strength ? ec2_fcm(t0) : fck * t0 / (1.40 + 0.95 * t0);
    double b = 1.4, p = 0.4, h = 3.1;
    if (hc.silica_fume) {
      // With silica fume the final basic creep depends on a strength. The EN-based rules take it
      // jb = 2 days before loading, at 5 days of age, while the BPEL-based rules take it at
      // loading. The exponential in basic keeps fc0 in both cases.
      b = 3.6 / std::pow(hc.ec2_strength ? ec2_fcm(t0 - 2.0) : fc0, 0.37);
      p = 0.37;
      h = 2.8;
    }
    const double d = t - t0;
    const double basic = b * std::sqrt(d) / (p * std::exp(h * fc0 / fck) + std::sqrt(d));
    const double k = 30.0 - 0.21 * fck;  // fck above both thresholds (55 and 57)
    // The two forms agree because rm in cm is h0 in mm divided by 20: 0.021 * 200^2 and 8.4 * 10^2
    // are both 840, and with silica fume both are 280.
    const double size = hc.ec2_strength ? (hc.silica_fume ? 0.007 : 0.021) * h0 * h0
                                        : (hc.silica_fume ? 2.8 : 8.4) * rm * rm;
    const auto eps_d = [&](double x) {
      const double y = x - ts;
      return k * (72.0 * std::exp(-0.046 * fck) + 75.0 - rh) * 1e-6 * y / (y + size);
    };
    const double k_d = hc.silica_fume ? 1000.0 : 3200.0;
    // Drying creep is proportional to the drying shrinkage gained since loading, not to the total
    // since ts. It adds about 0.344 without silica fume and 0.195 with it, before the steel factor
    // is applied.
    const double expected = ks * (basic + k_d * (eps_d(t) - eps_d(t0)));
    EXPECT_NEAR(c.creep_coefficient(t, t0), expected, 1e-12) << ksn::model::keyword(hc.code);
  }
}

TEST(ConcreteCreep, HighPerformanceStrengthThresholdOfDryingFactor) {
  // Between 55 and 57 MPa the EN-based rules already use 30 - 0.21 fck, the BPEL-based 18.
  const double fck = 56.0;
  auto bhp = concrete(ConcreteCode::Bhp1, fck);
  auto ec2 = concrete(ConcreteCode::Ec2Bhp1, fck);
  // A radius of 12 cm matches h0 = 240 mm, so both laws have the same size term, about 1210, and
  // differ in the drying factor alone.
  bhp.rm = 12.0;
  ec2.h0 = 240.0;
  const auto drying = [&](const TimeDependentConcrete& c) {
    // Basic creep does not depend on the drying, so a change of RH isolates the drying part.
    auto wet = c;
    wet.rh = 72.0 * std::exp(-0.046 * fck) + 75.0;  // eps_d vanishes at this humidity
    return c.creep_coefficient(500.0, 28.0) - wet.creep_coefficient(500.0, 28.0);
  };
  const auto eps = [&](double k, double size, double x) {
    const double y = x - 7.0;
    return k * (72.0 * std::exp(-0.046 * fck) + 75.0 - 80.0) * 1e-6 * y / (y + size);
  };
  // The families differ by 18 against 18.24, little more than 1 %. As the drying part is about
  // 0.0075, choosing the wrong threshold shifts it by about 1e-4, which this tolerance still
  // catches easily.
  EXPECT_NEAR(drying(bhp), 3200.0 * (eps(18.0, 8.4 * 144.0, 500.0) - eps(18.0, 8.4 * 144.0, 28.0)),
              1e-12);
  const double k_ec2 = 30.0 - 0.21 * fck;
  EXPECT_NEAR(
      drying(ec2),
      3200.0 * (eps(k_ec2, 0.021 * 240.0 * 240.0, 500.0) - eps(k_ec2, 0.021 * 240.0 * 240.0, 28.0)),
      1e-12);
}

TEST(ConcreteCreep, Bpel) {
  // BPEL 91 art. 2.1,5: K_fl = (k_e + k_c k(t0)) f(t - t0), rm defaulting to h0 / 20.
  for (const auto& [code, ke] :
       {std::pair{ConcreteCode::Bpel91, 0.4}, std::pair{ConcreteCode::BpelBl, 0.2}}) {
    auto c = concrete(code, 35.0);
    c.rh = 70.0;
    c.h0 = 300.0;
    const double rm = 15.0;
    // For h0 = 300 mm this gives 1.667 + 0.571 = 2.238. With k_t0 = 0.781 and f = 0.617, the
    // Bpel91 coefficient becomes about 1.33.
    const double kc = (120.0 - 70.0) / 30.0 + 2.0 / 3.0 * (100.0 - 70.0) / (20.0 + rm);
    const double k_t0 = 100.0 / (100.0 + 28.0);
    const double f = std::sqrt(972.0) / (std::sqrt(972.0) + 5.0 * std::sqrt(rm));
    EXPECT_NEAR(c.creep_coefficient(1000.0, 28.0), (kc * k_t0 + ke) * f, 1e-12);
    c.rm = 9.0;  // an explicit mean radius wins over h0 / 20
    const double kc9 = (120.0 - 70.0) / 30.0 + 2.0 / 3.0 * 30.0 / 29.0;
    EXPECT_NEAR(c.creep_coefficient(1000.0, 28.0),
                (kc9 * k_t0 + ke) * std::sqrt(972.0) / (std::sqrt(972.0) + 15.0), 1e-12);
  }
}

// ---------------------------------------------------------------------------------------
// Creep strain increment
// ---------------------------------------------------------------------------------------

TEST(ConcreteCreep, StrainIncrementRefersToReferenceModulus) {
  auto c = concrete(ConcreteCode::Ec2, 30.0);
  const double ec = 1.05 * 22000.0 * std::pow(3.8, 0.3);
  // The increment is the stress times the growth of one coefficient between two ages, both for
  // loading at 28 days, divided by the tangent modulus and not by the 28-day one.
  const double dphi = c.creep_coefficient(1000.0, 28.0) - c.creep_coefficient(100.0, 28.0);
  EXPECT_NEAR(c.creep_strain_increment(100.0, 1000.0, 28.0, 10.0), 10.0 * dphi / ec, 1e-15);
  // Tension creeps like compression unless suppressed.
  EXPECT_NEAR(c.creep_strain_increment(100.0, 1000.0, 28.0, -1.0), -dphi / ec, 1e-15);
  c.tensile_creep = false;
  // Compression is positive here, so the switch must silence negative stresses completely and
  // leave the compression checked next unchanged.
  EXPECT_EQ(c.creep_strain_increment(100.0, 1000.0, 28.0, -1.0), 0.0);
  EXPECT_NEAR(c.creep_strain_increment(100.0, 1000.0, 28.0, 10.0), 10.0 * dphi / ec, 1e-15);
}

TEST(ConcreteCreep, NonlinearAmplificationAboveFortyFivePercent) {
  auto c = concrete(ConcreteCode::Ceb90, 30.0);
  const double f28 = 38.0;  // fcm(28) of every EN-type strength law
  const double linear_low = c.creep_strain_increment(60.0, 600.0, 28.0, 0.3 * f28);
  // Both reference values are taken while creep is still linear; after the switch they serve as
  // the base for the amplification.
  const double linear_high = c.creep_strain_increment(60.0, 600.0, 28.0, 0.6 * f28);
  c.linear_creep = false;
  EXPECT_NEAR(c.creep_strain_increment(60.0, 600.0, 28.0, 0.3 * f28), linear_low, 1e-18);
  // At 0.6 of the strength the excess over 0.45 is 0.15, and exp(1.5 * 0.15) = exp(0.225) raises
  // the increment by about 25 %. The stress at 0.3 stays below the threshold and must not change.
  EXPECT_NEAR(c.creep_strain_increment(60.0, 600.0, 28.0, 0.6 * f28), std::exp(0.225) * linear_high,
              1e-15);
}

// ---------------------------------------------------------------------------------------
// Shrinkage
// ---------------------------------------------------------------------------------------

TEST(ConcreteShrinkage, Ec2NotionalSizeCoefficient) {
  // EN 1992-1-1 3.1.4(6): drying plus autogenous, kh interpolated in Table 3.3.
  struct Case {
    double h0, kh;
  };
  // The size factor is 1 up to 100 mm, 0.85 at 200, 0.75 at 300 and 0.7 from 500 on, linear in
  // between: 150 mm gives (1 + 0.85) / 2 = 0.925. The sizes 80 and 600 check that it stays flat
  // beyond both ends.
  for (const Case k : {Case{80.0, 1.0}, Case{150.0, 0.925}, Case{250.0, 0.8}, Case{400.0, 0.725},
                       Case{600.0, 0.7}}) {
    auto c = concrete(ConcreteCode::Ec2, 30.0);
    c.rh = 50.0;
    c.h0 = k.h0;
    const double y = 993.0;
    const double beta_ds = y / (y + 0.04 * std::sqrt(k.h0 * k.h0 * k.h0));
    const double eps_cd0 =
        0.85 * (220.0 + 110.0 * 4.0) * std::exp(-0.12 * 3.8) * 1e-6 * 1.55 * (1.0 - 0.125);
    // Autogenous shrinkage runs from casting and takes the full 1000 days, while drying takes the
    // 993 days since ts.
    const double eps_ca = 2.5 * 20.0 * 1e-6 * (1.0 - std::exp(-0.2 * std::sqrt(1000.0)));
    EXPECT_NEAR(c.shrinkage(1000.0), beta_ds * k.kh * eps_cd0 + eps_ca, 1e-15) << k.h0;
  }
}

TEST(ConcreteShrinkage, Ec2AutogenousOnlyBeforeDrying) {
  auto c = concrete(ConcreteCode::Ec2, 40.0, CementClass::Rapid);
  c.ts = 7.0;
  EXPECT_NEAR(c.shrinkage(5.0), 2.5 * 30.0 * 1e-6 * (1.0 - std::exp(-0.2 * std::sqrt(5.0))), 1e-18);
  EXPECT_EQ(c.shrinkage(-3.0), 0.0);
  // The autogenous term is proportional to fck - 10. It is zero at 10 MPa, and at 8 MPa it must be
  // held at zero instead of turning negative.
  for (const double fck : {10.0, 8.0}) {
    auto low = concrete(ConcreteCode::Ec2, fck);
    EXPECT_EQ(low.shrinkage(5.0), 0.0) << fck;
  }
  // Rapid cement uses alpha_ds1 = 6 and alpha_ds2 = 0.11.
  c.rh = 80.0;
  c.h0 = 100.0;
  const double drying = 0.85 * (220.0 + 660.0) * std::exp(-0.11 * 4.8) * 1e-6 * 1.55 *
                        (1.0 - 0.512) * (93.0 / (93.0 + 0.04 * 1000.0));
  const double autogenous = 2.5 * 30.0 * 1e-6 * (1.0 - std::exp(-0.2 * std::sqrt(100.0)));
  EXPECT_NEAR(c.shrinkage(100.0), drying + autogenous, 1e-15);
}

TEST(ConcreteShrinkage, Ceb90DriesAndSwells) {
  auto c = concrete(ConcreteCode::Ceb90, 30.0, CementClass::Slow);
  c.rh = 70.0;
  c.h0 = 200.0;
  // MC90 2.1.6.4.4: eps_s(fcm) beta_RH beta_s(t - ts).
  const double eps_s = (160.0 + 10.0 * 4.0 * (9.0 - 3.8)) * 1e-6;
  const double beta_rh = 1.55 * (1.0 - 0.343);
  const double beta_s = std::sqrt(493.0 / (350.0 * 4.0 + 493.0));
  EXPECT_NEAR(c.shrinkage(500.0), eps_s * beta_rh * beta_s, 1e-15);
  // From 99 % on the concrete swells.
  for (const double rh : {99.0, 100.0}) {
    // Shrinkage counts as positive, so the factor -0.25 that replaces beta_rh stands for swelling,
    // at 99 % and in water alike.
    c.rh = rh;
    EXPECT_NEAR(c.shrinkage(500.0), eps_s * -0.25 * beta_s, 1e-15) << rh;
  }
  // Just under the limit the cubic formula still holds and gives a small shrinkage factor of about
  // 0.069, so the law changes sign in a jump at 99 %.
  c.rh = 98.5;
  EXPECT_NEAR(c.shrinkage(500.0), eps_s * 1.55 * (1.0 - std::pow(0.985, 3.0)) * beta_s, 1e-15);
  EXPECT_EQ(c.shrinkage(7.0), 0.0);
}

TEST(ConcreteShrinkage, Fib2010) {
  auto c = concrete(ConcreteCode::Fib2010, 40.0, CementClass::Slow);
  c.rh = 60.0;
  c.h0 = 200.0;
  c.ts = 5.0;
  c.rho_s = 0.01;  // n_eff 15
  // MC2010 5.1.9.4.4: autogenous with alpha_as 800, drying with alpha_ds1 3, alpha_ds2 0.013.
  const double fcm = 48.0;
  // The autogenous part uses the whole age of 300 days, while the drying part below uses the 295
  // days since ts = 5.
  const double eps_cbs = 800.0 * std::pow((fcm / 10.0) / (6.0 + fcm / 10.0), 2.5) * 1e-6 *
                         (1.0 - std::exp(-0.2 * std::sqrt(300.0)));
  const double eps_cds = (220.0 + 110.0 * 3.0) * std::exp(-0.013 * fcm) * 1e-6 * 1.55 *
                         (1.0 - 0.216) * std::sqrt(295.0 / (0.035 * 200.0 * 200.0 + 295.0));
  // One steel factor, 1 / (1 + 15 * 0.01), reduces autogenous and drying shrinkage together.
  EXPECT_NEAR(c.shrinkage(300.0), (eps_cbs + eps_cds) / 1.15, 1e-15);
}

TEST(ConcreteShrinkage, AciB3) {
  auto c = concrete(ConcreteCode::AciB3, 35.0, CementClass::Rapid);
  c.h0 = 150.0;
  c.w = 180.0;
  // A positive jp replaces ts as the onset of drying; it enters the half-time and the final value
  // as well as the elapsed time.
  c.jp = 10.0;
  const double fc = 43.3, td = 10.0;
  const double tau_sh = 0.085 * std::pow(td, -0.08) * std::pow(fc, -0.25) * 150.0 * 150.0;
  // The leading 1.1 belongs to rapid cement; the creep test with normal cement has no such factor.
  const double e_s_inf = 1.1 * (0.019 * std::pow(180.0, 2.1) * std::pow(fc, -0.28) + 270.0) * 1e-6 *
                         1.0804720932191663 /
                         std::sqrt((tau_sh + td) / (0.85 * (tau_sh + td) + 4.0));
  const double s = std::tanh(std::sqrt((400.0 - td) / tau_sh));
  struct Case {
    double rh, kh;
  };
  // The humidity factor is 1 - h^3 up to 98 % and a straight line beyond. Both give about 0.0588
  // at 98 %, so the law is continuous there. At 99 % the line is already at -0.0706, which means
  // swelling.
  for (const Case k : {Case{70.0, 1.0 - 0.343}, Case{98.0, 1.0 - 0.98 * 0.98 * 0.98},
                       Case{99.0, 12.7404 - 12.9404 * 0.99}}) {
    c.rh = k.rh;
    EXPECT_NEAR(c.shrinkage(400.0), e_s_inf * k.kh * s, 1e-15) << k.rh;
  }
  EXPECT_EQ(c.shrinkage(9.0), 0.0);  // before the onset of drying jp
}

TEST(ConcreteShrinkage, HighPerformanceAutogenousBranches) {
  // fck 60, jb 1 day; drying from 3 days at RH 60 %, rm 10 cm (BPEL-based) or h0 200 mm.
  const double fck = 60.0;
  const auto drying = [&](double k, double size, double t) {
    const double y = t - 3.0;
    return k * (72.0 * std::exp(-0.046 * fck) + 75.0 - 60.0) * 1e-6 * y / (y + size);
  };
  const double k = 30.0 - 0.21 * fck;
  for (const ConcreteCode code : {ConcreteCode::Bhp1, ConcreteCode::Ec2Bhp2}) {
    const bool ec2 = code == ConcreteCode::Ec2Bhp2;
    auto c = concrete(code, fck);
    c.rh = 60.0;
    c.h0 = 200.0;
    c.ts = 3.0;
    c.jb = 1.0;
    const double size = ec2 ? 0.007 * 200.0 * 200.0 : 8.4 * 100.0;
    const auto rel = [&](double x) {
      // The BPEL-based strength is capped at fck, so its ratio stops at 1. The EN-based one is a
      // mean strength and may exceed fck.
      return ec2 ? 68.0 * std::exp(0.25 * (1.0 - std::sqrt(28.0 / x))) / fck
                 : std::min(fck * x / (1.40 + 0.95 * x), fck) / fck;
    };
    // Young concrete: (2.2 f - 0.2)(fck - 20) with f the relative strength at t - jb.
    const double young = (2.2 * rel(9.0) - 0.2) * (fck - 20.0) * 1e-6;
    // At 10 days the strength is read at 10 - jb = 9 days. For Bhp1 the ratio is 0.905, and the
    // young formula gives (1.990 - 0.2) * 40, about 72 microstrain.
    EXPECT_NEAR(c.shrinkage(10.0), young + drying(k, size, 10.0), 1e-15)
        << ksn::model::keyword(code);
    // From 28 days on: (2.8 - 1.1 exp(-x / 96))(fck - 20).
    const double old = (2.8 - 1.1 * std::exp(-99.0 / 96.0)) * (fck - 20.0) * 1e-6;
    // The later formula needs the age past jb, 99 days, and fck but no strength ratio, so both
    // families share about 96 microstrain of autogenous shrinkage.
    EXPECT_NEAR(c.shrinkage(100.0), old + drying(k, size, 100.0), 1e-15)
        << ksn::model::keyword(code);
    // Below a tenth of fck nothing has shrunk yet.
    ASSERT_LT(rel(0.05), 0.1);
    // This is 0.05 day past jb, where the young formula would turn negative: for Bhp1, 2.2 * 0.035
    // - 0.2 is about -0.12. The cut-off makes it zero, and as drying starts at 3 days the total
    // must be exactly zero.
    EXPECT_EQ(c.shrinkage(1.05), 0.0) << ksn::model::keyword(code);
  }
  // Without a strength the relative strength of young concrete is undefined and propagates.
  auto empty = concrete(ConcreteCode::Bhp1, 0.0);
  // The ratio is 0 / 0 when fck is 0. The law lets the NaN through instead of hiding it;
  // check_concrete() is what refuses such a field.
  EXPECT_TRUE(std::isnan(empty.shrinkage(10.0)));
  // The autogenous term is negative below 20 MPa and stays so (no drying yet here).
  auto weak = concrete(ConcreteCode::Bhp2, 15.0);
  weak.ts = 1000.0;
  // With jb at its default of 0 the age past it is 200 days, and 2.66 * -5 gives about -13
  // microstrain. Unlike the EN 1992 term at 8 MPa, it is not held at zero.
  EXPECT_NEAR(weak.shrinkage(200.0), (2.8 - 1.1 * std::exp(-200.0 / 96.0)) * (15.0 - 20.0) * 1e-6,
              1e-18);
}

TEST(ConcreteShrinkage, Bpel) {
  auto c = concrete(ConcreteCode::Bpel91, 35.0);
  c.rh = 70.0;
  c.h0 = 300.0;  // rm 15 cm
  // BPEL 91 art. 2.1,6: eps_r r(t), r(t) = t / (t + 9 rm), counted from ts.
  const double eps_r = (100.0 - 70.0) * (6.0 + 80.0 / (10.0 + 45.0)) * 1e-6;
  // r(t) counts from casting, so the share reached at ts = 7 is subtracted: 0.426 - 0.049 = 0.376
  // of the final 224 microstrain.
  const double r = 100.0 / (100.0 + 135.0) - 7.0 / (7.0 + 135.0);
  EXPECT_NEAR(c.shrinkage(100.0), eps_r * r, 1e-18);
  EXPECT_EQ(c.shrinkage(5.0), 0.0);
  // Changing the code alone must give the same result, because both BPEL variants use one
  // shrinkage law.
  c.code = ConcreteCode::BpelBl;
  EXPECT_NEAR(c.shrinkage(100.0), eps_r * r, 1e-18);
}

TEST(ConcreteKeywords, RoundTripAndCase) {
  for (const ConcreteCode code : kAllCodes) {
    EXPECT_EQ(ksn::model::concrete_code_from_keyword(ksn::model::keyword(code)), code);
  }
  EXPECT_EQ(ksn::model::concrete_code_from_keyword("EC2_BHP2"), ConcreteCode::Ec2Bhp2);
  // Case is ignored but other spellings are not guessed: a word outside the accepted list gives
  // nullopt, not a default family.
  EXPECT_EQ(ksn::model::concrete_code_from_keyword("bpel-bl"), std::nullopt);
  EXPECT_EQ(ksn::model::cement_class_from_keyword("Rapid"), CementClass::Rapid);
  EXPECT_EQ(ksn::model::keyword(CementClass::Slow), "slow");
  EXPECT_EQ(ksn::model::cement_class_from_keyword("fast"), std::nullopt);
}

TEST(ConcreteKeywords, AliasesSelectTheirFamilyAndPrintTheCanonicalWord) {
  // Several words may lead to one family, but the way back is unique: b3, aci and acib3 are all
  // printed as aci_b3.
  const std::vector<std::pair<const char*, ConcreteCode>> codes = {
      {"En1992", ConcreteCode::Ec2},    {"BPEL", ConcreteCode::Bpel91},    {"ceb", ConcreteCode::Ceb90},
      {"MC90", ConcreteCode::Ceb90},    {"bpelbl", ConcreteCode::BpelBl},  {"Fib", ConcreteCode::Fib2010},
      {"b3", ConcreteCode::AciB3},      {"ACI", ConcreteCode::AciB3},      {"acib3", ConcreteCode::AciB3},
      {"ec2bhp1", ConcreteCode::Ec2Bhp1}, {"EC2BHP2", ConcreteCode::Ec2Bhp2}};
  for (const auto& [word, code] : codes) {
    EXPECT_EQ(ksn::model::concrete_code_from_keyword(word), code) << word;
  }
  EXPECT_EQ(ksn::model::keyword(ConcreteCode::AciB3), "aci_b3");
  EXPECT_EQ(ksn::model::cement_class_from_keyword("S"), CementClass::Slow);
  EXPECT_EQ(ksn::model::cement_class_from_keyword("n"), CementClass::Normal);
  EXPECT_EQ(ksn::model::cement_class_from_keyword("R"), CementClass::Rapid);
  EXPECT_EQ(ksn::model::cement_class_from_keyword(""), std::nullopt);
}

TEST(ConcreteNonlinearCreep, FactorIsOneUpToAThresholdThenExponential) {
  EXPECT_EQ(ksn::model::nonlinear_creep_factor(10.0, 40.0), 1.0);
  // 18 / 40 is exactly 0.45, and the threshold itself still counts as linear.
  EXPECT_EQ(ksn::model::nonlinear_creep_factor(18.0, 40.0), 1.0);
  // A strength of zero must give the neutral factor 1 instead of a division by zero.
  EXPECT_EQ(ksn::model::nonlinear_creep_factor(24.0, 0.0), 1.0);
  EXPECT_NEAR(ksn::model::nonlinear_creep_factor(24.0, 40.0), std::exp(1.5 * 0.15), 1e-15);
}

// The domain check takes the limits of each field and refuses just past them, naming the field.
TEST(Concrete, DomainCheckNamesTheFieldOutsideItsDomain) {
  const auto text = [](TimeDependentConcrete c) {
    const auto ok = ksn::model::check_concrete(c);
    return ok ? std::string("accepted") : ok.error().message();
  };
  for (const ConcreteCode code : kAllCodes) {
    TimeDependentConcrete c = concrete(code, 40.0);
    EXPECT_EQ(text(c), "accepted");
    c.rh = 100.0;
    EXPECT_EQ(text(c), "accepted");
    c.rh = 0.0;
    EXPECT_EQ(text(c), "accepted");
    // The next double above 100 shows that the upper limit is included with no margin, and the
    // message prints enough digits to tell the two apart.
    c.rh = std::nextafter(100.0, 200.0);
    EXPECT_EQ(text(c), "concrete law: rh = 100.00000000000001 is outside [0, 100] % (a relative humidity)");
    c.rh = 80.0;
    c.fck = 0.0;
    EXPECT_EQ(text(c), "concrete law: fck = 0 is not > 0");
    // Each field is put back before the next one is spoilt, so one field at a time is outside its
    // domain and the message must name that one.
    c.fck = 40.0;
    c.h0 = -1.0;
    EXPECT_EQ(text(c), "concrete law: h0 = -1 is not > 0");
    c.h0 = 200.0;
    c.theta_max = NAN;
    EXPECT_EQ(text(c), "concrete law: theta_max = NaN is not finite");
    c.theta_max = 20.0;
    c.rm = -5.0;  // a non-positive radius selects h0 / 20
    EXPECT_EQ(text(c), "accepted");
  }
}

}  // namespace
