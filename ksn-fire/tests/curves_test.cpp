// Exposure curves: the standard values, the limits of the exponential curves, tables and the
// order of the construction checks.
#include <gtest/gtest.h>

#include <cmath>

#include "ksn/fire/curves.hpp"

namespace {

using namespace ksn::fire;
using Kind = ExposureCurve::Kind;

TEST(ExposureCurve, StandardCurveValues) {
  const ExposureCurve iso = ExposureCurve::of_kind(Kind::Standard);
  EXPECT_EQ(iso.gas_temperature(0), 20.0);
  // Times before the start, and NaN, read as the initial 20 °C instead of reaching the logarithm,
  // which has no value at 8·(−5) + 1 = −39.
  EXPECT_EQ(iso.gas_temperature(-5), 20.0);
  EXPECT_EQ(iso.gas_temperature(NAN), 20.0);
  // 20 + 345·log10(8·30 + 1) = 20 + 345·2.38202 ≈ 841.796. The exact comparison pins the last bit
  // too, so reordering the arithmetic can fail here.
  EXPECT_EQ(iso.gas_temperature(30), 841.7958796883296);
  EXPECT_EQ(iso.gas_temperature(60), 945.340051348972);
  EXPECT_EQ(iso.gas_temperature(90), 1005.987666328203);
  EXPECT_EQ(iso.gas_temperature(120), 1049.039568745648);
  EXPECT_EQ(ExposureCurve::of_kind(Kind::Hydrocarbon).gas_temperature(60), 1099.9843801662266);
}

TEST(ExposureCurve, ExponentialCurvesStartAtTwentyAndLevelOff) {
  const struct {
    Kind kind;
    double limit;
    double alpha;
  } cases[] = {{Kind::External, 680, 25}, {Kind::Hydrocarbon, 1100, 50}, {Kind::ModifiedHydrocarbon, 1300, 50}};
  for (const auto& c : cases) {
    const ExposureCurve curve = ExposureCurve::of_kind(c.kind);
    // Near, not equal: at time 0 the curve's terms have to cancel, which may leave a rounding
    // error.
    EXPECT_NEAR(curve.gas_temperature(0), 20.0, 1e-12);
    EXPECT_NEAR(curve.gas_temperature(1e4), c.limit, 1e-9);
    EXPECT_EQ(curve.alpha_conv(), c.alpha);
  }
  EXPECT_EQ(ExposureCurve::of_kind(Kind::Standard).alpha_conv(), 25.0);
}

TEST(ExposureCurve, ConstantAndTable) {
  // Absolute zero is taken as −273, not −273.15, and the bound is strict: −272.9 passes and −273
  // is refused.
  EXPECT_EQ(ExposureCurve::constant(-272.9)->gas_temperature(10), -272.9);
  EXPECT_EQ(ExposureCurve::constant(500)->alpha_conv(), 25.0);
  EXPECT_EQ(ExposureCurve::constant(-273).error().message(),
            "constant temperature -273 must be finite and above absolute zero");
  EXPECT_EQ(ExposureCurve::constant(NAN).error().message(),
            "constant temperature NaN must be finite and above absolute zero");
  const ExposureCurve table = *ExposureCurve::from_table({{0, 20}, {10, 500}}, 35);
  EXPECT_EQ(table.gas_temperature(-5), 20.0);
  // Halfway between the knots: 20 + 480·5/10 = 260. Outside the knots the end values hold, 20
  // before the first and 500 after the last.
  EXPECT_EQ(table.gas_temperature(5), 260.0);
  EXPECT_EQ(table.gas_temperature(10), 500.0);
  EXPECT_EQ(table.gas_temperature(60), 500.0);
  EXPECT_EQ(table.alpha_conv(), 35.0);
  EXPECT_EQ(ExposureCurve::from_table({{0, 20}, {10, 120}}, 25)->gas_temperature(2.5), 45.0);
  // A single knot acts as a constant at any time, and a zero convection coefficient is allowed.
  EXPECT_EQ(ExposureCurve::from_table({{3, 400}}, 0)->gas_temperature(100), 400.0);
}

TEST(ExposureCurve, TableChecksInOrder) {
  // Reads the error without testing for one, so it may be called with refused tables only.
  const auto text = [](std::vector<ExposureKnot> knots, double alpha) {
    return ExposureCurve::from_table(std::move(knots), alpha).error().message();
  };
  // Each case with several faults pins which one is reported first: the empty table, then the
  // coefficient, then the knots.
  EXPECT_EQ(text({}, -1), "a user exposure table needs at least one knot");
  EXPECT_EQ(text({{0, NAN}}, -1), "convection coefficient -1 must be finite and >= 0");
  EXPECT_EQ(text({{0, 20}}, INFINITY), "convection coefficient inf must be finite and >= 0");
  EXPECT_EQ(text({{0, -273}}, 25), "exposure table knot 0 is non-finite");
  EXPECT_EQ(text({{0, 20}, {NAN, 30}}, 25), "exposure table knot 1 is non-finite");
  EXPECT_EQ(text({{0, 20}, {0, 30}}, 25), "exposure table time at knot 1 is not strictly increasing");
  // Knot 2 both steps back in time and holds NaN; its finiteness is tested before its order.
  EXPECT_EQ(text({{0, 20}, {5, 30}, {4, NAN}}, 25), "exposure table knot 2 is non-finite");
  EXPECT_TRUE(ExposureCurve::from_table({{0, 20}}, -0.0));
}

}  // namespace
