// The ambient fibre laws: constructors, branch values and admissible ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ksn/fiber/material.hpp"

namespace {

using namespace ksn::fiber;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(AmbientLaws, ParabolaRectangle) {
  // The characteristic strength 30 MPa picks the strains and the exponent, the design strength 20
  // MPa scales the stress.
  const AmbientLaw law = *ec2_parabola_rectangle_law(3e7, 2e7);
  EXPECT_EQ(law, (AmbientLaw{Ec2ParabolaRectangle{2e7, 0.002, 0.0035, 2.0}}));
  EXPECT_EQ(eps_min(law), -0.0035);
  EXPECT_FALSE(eps_max(law).has_value());
  // The steepest slope is the parabola's at its origin: n·fcd / eps_c2 = 2 · 2e7 / 0.002.
  EXPECT_EQ(tangent_sup(law), 2e10);
  EXPECT_EQ(stress(law, -0.002), -2e7);
  EXPECT_EQ(tangent(law, -0.002), 0.0);
  EXPECT_EQ(stress(law, -0.003), -2e7);
  // The limit strain itself still carries the full stress; only beyond it does the fibre drop to
  // zero.
  EXPECT_EQ(stress(law, -0.0035), -2e7);
  EXPECT_EQ(stress(law, -0.004), 0.0);
  EXPECT_EQ(stress(law, 0.001), 0.0);
  // Zero strain counts as the tension side and has no stiffness, while the smallest compression
  // already meets nearly the full initial slope.
  EXPECT_EQ(tangent(law, 0.0), 0.0);
  EXPECT_EQ(tangent(law, -1e-12), 2e10 * std::pow(1.0 - 1e-12 / 0.002, 1.0));
  // Half-way to the peak strain the parabola gives 1 − (1 − 0.5)² = 0.75 of the strength.
  EXPECT_EQ(stress(law, -0.001), -2e7 * 0.75);

  // 90 MPa is the last admissible strength, where the terms in (90 − f_ck) vanish and leave n =
  // 1.4 and eps_cu2 = 0.0026.
  const AmbientLaw high_law = *ec2_parabola_rectangle_law(9e7, 5e7);
  const auto& high = std::get<Ec2ParabolaRectangle>(high_law);
  EXPECT_DOUBLE_EQ(high.n, 1.4);
  EXPECT_DOUBLE_EQ(high.eps_cu2, 0.0026);
  EXPECT_DOUBLE_EQ(high.eps_c2, 0.002 + 0.000085 * std::pow(40.0, 0.53));
  EXPECT_EQ(std::get<Ec2ParabolaRectangle>(*ec2_parabola_rectangle_law(5e7, 1)).eps_cu2, 0.0035);
}

TEST(AmbientLaws, SteelLaws) {
  const AmbientLaw plain = *ec3_bilinear_law(2e11, 4e8, std::nullopt);
  EXPECT_FALSE(eps_min(plain) || eps_max(plain));
  EXPECT_FALSE(strain_limited(plain));
  EXPECT_EQ(tangent_sup(plain), 2e11);
  EXPECT_EQ(stress(plain, 0.002), 4e8);
  // The yield strain belongs to the plateau, so its tangent is 0 and not E.
  EXPECT_EQ(tangent(plain, 0.002), 0.0);
  EXPECT_EQ(stress(plain, -0.002), -4e8);
  const AmbientLaw bounded = *ec3_bilinear_law(2e11, 4e8, 0.01);
  EXPECT_EQ(eps_min(bounded), -0.01);
  EXPECT_EQ(eps_max(bounded), 0.01);
  // The strain limit is reported through eps_min and eps_max but does not cut the stress, which
  // stays at yield beyond it.
  EXPECT_EQ(stress(bounded, 0.05), 4e8);

  const AmbientLaw hard = *ec2_strain_hardening_law(2e11, 5e8, 1.08, 0.05, 0.045);
  // The hardening slope: (1.08 − 1) · 5e8 = 4e7 gained between the yield strain 0.0025 and eps_uk
  // = 0.05.
  const double e_h = 4e7 / 0.0475;
  EXPECT_DOUBLE_EQ(std::get<Ec2StrainHardening>(hard).e_h, e_h);
  EXPECT_EQ(eps_max(hard), 0.045);
  EXPECT_EQ(eps_min(hard), -0.045);
  const double f_ud = stress(hard, 0.045);
  EXPECT_DOUBLE_EQ(f_ud, 5e8 + e_h * (0.045 - 0.0025));
  // Past eps_ud = 0.045 the stress is frozen at about 535.8 MPa and the tangent is 0, although the
  // slope was computed up to eps_uk.
  EXPECT_EQ(stress(hard, 0.2), f_ud);
  EXPECT_EQ(stress(hard, -0.2), -f_ud);
  EXPECT_EQ(tangent(hard, 0.01), std::get<Ec2StrainHardening>(hard).e_h);
  EXPECT_EQ(tangent(hard, 0.05), 0.0);
  EXPECT_EQ(tangent_sup(hard), 2e11);
}

TEST(AmbientLaws, ConcreteWithTensionAndSargin) {
  const AmbientLaw soft = *tension_softening_law(2e7, 0.002, 0.0035, 2, 3e10, 3e6, 100, 0.1);
  // Cracking starts at 3e6 / 3e10 = 1e-4. The softening triangle then spends the fracture energy
  // 100 over the length 0.1, which puts its end at about 7.67e-4.
  const double eps_tu = 1e-4 + 2 * 100 / (3e6 * 0.1);
  EXPECT_DOUBLE_EQ(std::get<TensionSoftening>(soft).eps_tu, eps_tu);
  EXPECT_DOUBLE_EQ(stress(soft, 1e-4), 3e6);
  EXPECT_EQ(tangent(soft, 1e-4), 3e10);
  const double mid = (1e-4 + eps_tu) / 2;
  EXPECT_NEAR(stress(soft, mid), 1.5e6, 1e-6);
  EXPECT_NEAR(tangent(soft, mid), -3e6 / (eps_tu - 1e-4), 1e-3);
  EXPECT_EQ(stress(soft, eps_tu), 0.0);
  EXPECT_EQ(stress(soft, -0.002), -2e7);
  // The tensile modulus governs, since the compression parabola starts at only 2e10.
  EXPECT_EQ(tangent_sup(soft), 3e10);
  EXPECT_EQ(eps_min(soft), -0.0035);

  const AmbientLaw sargin = *ec2_sargin_law(3.8e7, 3.3e10, 0.0022, 0.0035);
  EXPECT_DOUBLE_EQ(tangent_sup(sargin), 1.05 * 3.3e10);
  // A strain this close to zero gives the limit of the tangent, 1.05 times the modulus.
  EXPECT_DOUBLE_EQ(tangent(sargin, -1e-300), 1.05 * 3.3e10);
  EXPECT_DOUBLE_EQ(stress(sargin, -0.0022), -3.8e7);
  EXPECT_EQ(stress(sargin, 0.001), 0.0);
  EXPECT_EQ(stress(sargin, -0.0036), 0.0);
  EXPECT_EQ(eps_min(sargin), -0.0035);
  // Equal peak and ultimate strains are allowed; only the reverse order is refused.
  EXPECT_TRUE(ec2_sargin_law(3.8e7, 3.3e10, 0.0035, 0.0035).has_value());
}

TEST(AmbientLaws, Refusals) {
  struct Case {
    const char* name;
    std::expected<AmbientLaw, FiberLawError> result;
    std::string text;
  };
  // Some cases break two rules at once to pin which is reported first. In the softening law a
  // negative eps_c2 is named before the NaN eps_cu2 after it, while the hardening law names a NaN
  // k before a negative modulus. The strength just above the limit must print all its digits, or
  // the text would show the admissible 90 MPa.
  const Case cases[] = {
      {"fck NaN before fcd", ec2_parabola_rectangle_law(nan, nan), "fck must be finite"},
      {"fcd zero", ec2_parabola_rectangle_law(3e7, 0), "fcd must be > 0"},
      {"fck zero", ec2_parabola_rectangle_law(0, 2e7), "f_ck = 0 Pa is outside the EN 1992-1-1 Table 3.1 range (0, 90 MPa]"},
      {"fck high", ec2_parabola_rectangle_law(9.1e7, 2e7),
       "f_ck = 91000000 Pa is outside the EN 1992-1-1 Table 3.1 range (0, 90 MPa]"},
      {"fck just above", ec2_parabola_rectangle_law(90.000001e6, 2e7),
       "f_ck = 90000001 Pa is outside the EN 1992-1-1 Table 3.1 range (0, 90 MPa]"},
      {"eps_u at yield", ec3_bilinear_law(2e11, 4e8, 0.002), "eps_u must exceed the yield strain f_y/E"},
      {"eps_u NaN", ec3_bilinear_law(2e11, 4e8, nan), "eps_u must be finite"},
      {"negative zero", ec3_bilinear_law(-0.0, 4e8, std::nullopt), "e must be > 0"},
      {"softening order", tension_softening_law(2e7, 0.004, 0.0035, 2, 3e10, 3e6, 100, 0.1),
       "eps_cu2 must not be below eps_c2"},
      {"softening lc", tension_softening_law(2e7, 0.002, 0.0035, 2, 3e10, 3e6, 100, -1), "lc must be > 0"},
      {"softening finite then positive", tension_softening_law(2e7, -1, nan, 2, 3e10, 3e6, 100, 0.1),
       "eps_c2 must be > 0"},
      {"hardening k", ec2_strain_hardening_law(2e11, 5e8, 1.0, 0.05, 0.045), "hardening ratio k = f_t/f_y must be > 1"},
      {"hardening k finite first", ec2_strain_hardening_law(-1, 5e8, nan, 0.05, 0.045), "k must be finite"},
      {"hardening eps_uk", ec2_strain_hardening_law(2e11, 5e8, 1.08, 0.002, 0.001),
       "eps_u must exceed the yield strain f_y/E"},
      {"hardening eps_ud", ec2_strain_hardening_law(2e11, 5e8, 1.08, 0.05, 0.06),
       "eps_ud must not exceed eps_uk (the inclined branch ends at eps_uk)"},
      {"sargin order", ec2_sargin_law(3.8e7, 3.3e10, 0.0036, 0.0035), "eps_cu1 must not be below eps_c1"},
  };
  for (const Case& c : cases) {
    // Must stop the test here: reading error() from a result that holds a value is undefined.
    ASSERT_FALSE(c.result.has_value()) << c.name;
    EXPECT_EQ(c.result.error().message(), c.text) << c.name;
  }
}

}  // namespace
