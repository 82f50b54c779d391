// Capacity along a ray, utilisation and verdict against closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ksn/rc/state.hpp"
#include "rc_sections.hpp"

namespace {

using namespace ksn::rc;
using namespace ksn::rc::testing;

// Finds the force triple where a demand's ray from the origin meets the section's limit, and
// compares it with hand-derived values. Sections and bars come from the shared helpers;
// rc_capacity gives the limit point, rc_utilization the demand as a fraction of it, and
// rc_uls_verdict wraps that fraction in a row with margin and failure flag. Compression is
// negative throughout, and only a demand's direction matters to rc_capacity.
TEST(RcCapacity, PureAxialOfADoublySymmetricSection) {
  const RcConcreteSection c = concrete(0.3, 0.5, 30, 50);
  const auto bars = corner_bars(5e-4);
  const double as = 4 * 5e-4;
  const double ac = 0.15;
  const RcForces compression = *rc_capacity(c, bars, {-1.0, 0.0, 0.0});
  // A uniform strain of 0.002 brings the concrete to fcd but the bars only to 400 MPa, short of
  // their 435 MPa yield: 3.0e6 + 0.8e6 gives N = -3.8e6.
  EXPECT_NEAR(compression.n, -kFcd * ac - std::min(kEs * 0.002, kFyk) * as, 1e-6);
  EXPECT_NEAR(compression.my, 0.0, 1e-6);
  const RcForces tension = *rc_capacity(c, bars, {1.0, 0.0, 0.0});
  // In tension the concrete adds nothing and the bars have yielded, so N = 435e6 * 2e-3 = 8.7e5.
  EXPECT_NEAR(tension.n, std::min(kEs * 0.045, kFyk) * as, 1e-6);
  // Moments below 1e-12·|N| leave the demand axial: the same uniform plane, bit for bit.
  const WorkingSection w = working_section(c, bars);
  EXPECT_EQ(*rc_capacity(c, bars, {-5.0, 3e-12, -3e-12}), section_resultants(w, -0.002, 0.0, 0.0));
  EXPECT_EQ(compression, section_resultants(w, -0.002, 0.0, 0.0));
}

TEST(RcCapacity, SinglyReinforcedBeamMatchesTheStressBlock) {
  const RcConcreteSection c = concrete(0.3, 0.5, 30, 50);
  const auto bars = bottom_bars();
  const double b = 0.3, d = 0.45, as = 1.5e-3;
  // Force balance between the yielded bars and the concrete block gives x = 652500 / 4.857e6,
  // about 0.134 m. The factor 17/21 is the mean stress over the compressed depth for exponent 2
  // and strains 0.002 and 0.0035; 99/238 places its resultant below the top edge. Steel strain is
  // then about 0.0082, well past yield at 0.0022, as the formula assumes.
  const double x = as * kFyk / ((17.0 / 21.0) * b * kFcd);
  const double m_r = as * kFyk * (d - (99.0 / 238.0) * x);
  EXPECT_NEAR(m_r, 257.16e3, 10.0);
  // Sagging about y puts the -z bars in tension: My < 0.
  const RcForces cap = *rc_capacity(c, bars, {0.0, -1.0, 0.0});
  EXPECT_NEAR(cap.n, 0.0, 1e-6 * kFcd * 0.15);
  EXPECT_NEAR(cap.mz, 0.0, 1e-9);
  EXPECT_NEAR(std::abs(cap.my) / m_r, 1.0, 0.01);
  // Half the closed-form moment must use half the capacity; the 0.005 tolerance is the 1 % allowed
  // on the moment above, halved.
  const double half = *rc_utilization(c, bars, {0.0, -m_r / 2, 0.0});
  EXPECT_NEAR(half, 0.5, 0.005);
  const UlsCheckRow row = *rc_uls_verdict(c, bars, {0.0, -m_r / 2, 0.0});
  EXPECT_EQ(row.value, half);
  EXPECT_EQ(row.margin, 1.0 - half);
  EXPECT_FALSE(row.failed);
  EXPECT_EQ(row.quantity, "ULS interaction utilization (N,My,Mz)");
  EXPECT_EQ(row.unit, "");
  EXPECT_EQ(row.citation, "EN 1992-1-1 §6.1");
}

// A skew demand: the capacity's N and both moments keep the demand's ratios.
TEST(RcCapacity, SkewDirectionKeepsTheDemandsRatios) {
  const RcConcreteSection c = concrete(0.3, 0.5, 15, 25);
  const auto bars = corner_bars(5e-4);
  const RcForces demand{-1e6, 5e4, -3e4};
  const RcForces cap = *rc_capacity(c, bars, demand);
  // The scale is taken from N alone, so the two moments test it independently; a positive k rules
  // out the point on the opposite side of the origin.
  const double k = cap.n / demand.n;
  EXPECT_GT(k, 0.0);
  EXPECT_NEAR(cap.my, k * demand.my, 1e-9 * std::abs(cap.n));
  EXPECT_NEAR(cap.mz, k * demand.mz, 1e-9 * std::abs(cap.n));
}

// The uniform plane of the singly reinforced beam bends about y, so the zero-moment
// capacity under pure compression lies below that plane's axial force.
TEST(RcCapacity, UnsymmetricSectionUnderPureCompressionSearchesTheAxialRay) {
  const RcConcreteSection c = concrete(0.3, 0.5, 30, 50);
  const auto bars = bottom_bars();
  const RcForces uniform = section_resultants(working_section(c, bars), -0.002, 0.0, 0.0);
  EXPECT_NEAR(uniform.n, -3.6e6, 1e-3);
  // The single bar carries -6e5 N at z = -0.2, which gives My = +1.2e5: moments are force times
  // lever arm, with the sign of z.
  EXPECT_NEAR(uniform.my, 1.2e5, 1e-6);
  const RcForces cap = *rc_capacity(c, bars, {-1.0, 0.0, 0.0});
  EXPECT_LT(std::abs(cap.my), 1e-6 * std::abs(cap.n) * 0.5);
  EXPECT_LT(std::abs(cap.mz), 1e-6 * std::abs(cap.n) * 0.5);
  EXPECT_NEAR(cap.n / (0.825 * -3.6e6), 1.0, 0.01);
  // This demand of 3.528e6 is below the uniform plane's 3.6e6 yet above the zero-moment capacity
  // of about 2.97e6, so it must fail: 3.528 / 2.97 is about 1.19.
  const UlsCheckRow row = *rc_uls_verdict(c, bars, {-0.98 * 3.6e6, 0.0, 0.0});
  EXPECT_NEAR(row.value, 1.19, 0.01);
  EXPECT_TRUE(row.failed);
}

TEST(RcVerdict, ZeroDemandAndTheBoundary) {
  RcConcreteSection bilinear{Bilinear{30e9, 20e6}, rectangle_fibres(0.3, 0.5, 3, 5), kEs};
  // A zero demand has no direction to search along, so it yields utilisation 0 even for a law
  // without an ultimate strain; the nonzero demand below is refused for the same section.
  const UlsCheckRow zero = *rc_uls_verdict(bilinear, {}, {0.0, 0.0, 0.0});
  EXPECT_EQ(zero.value, 0.0);
  EXPECT_EQ(zero.margin, 1.0);
  EXPECT_FALSE(zero.failed);
  EXPECT_EQ(rc_uls_verdict(bilinear, {}, {1.0, 0.0, 0.0}).error().message(),
            "capacity requested on a concrete law with no ultimate strain (need a parabola-rectangle law with "
            "eps_cu2/eps_c2)");

  const RcConcreteSection c = concrete(0.3, 0.5, 6, 10);
  const auto bars = corner_bars(5e-4);
  const RcForces cap = *rc_capacity(c, bars, {-1.0, 0.0, 0.0});
  // Feeding the capacity back as the demand must give exactly 1.0, and that still passes: failure
  // starts strictly above 1.
  const UlsCheckRow at = *rc_uls_verdict(c, bars, cap);
  EXPECT_EQ(at.value, 1.0);
  EXPECT_FALSE(at.failed);
  const UlsCheckRow beyond = *rc_uls_verdict(c, bars, {cap.n * 1.000001, 0.0, 0.0});
  EXPECT_GT(beyond.value, 1.0);
  EXPECT_TRUE(beyond.failed);
}

TEST(RcCapacity, EvaluationsStayWithinScanAndBisection) {
  const RcConcreteSection c = concrete(0.3, 0.5, 6, 10);
  RcEvaluationCount count;
  // Asserted rather than expected, because the plane counts below mean something only if the
  // search succeeded.
  ASSERT_TRUE(rc_capacity(c, bottom_bars(), {0.0, -1.0, 0.0}, count).has_value());
  EXPECT_GT(count.planes, 80u);
  EXPECT_LE(count.planes, 513u + 80u);
}

}  // namespace
