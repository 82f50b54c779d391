// E-weighted composite sections: closed forms, the check order of the fibre inputs and the
// integration of a meshed section at its cell temperatures.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "ksn/fiber/composite.hpp"

namespace {

using namespace ksn::fiber;
using Fibers = std::vector<CompositeFiber>;

// Folds success and refusal into one string, so a fibre set that is accepted by mistake shows up
// as "integrated" in the comparison.
std::string error_text(const Fibers& fibers) {
  auto s = integrate_composite_section(fibers);
  return s ? std::string("integrated") : s.error().message();
}

TEST(CompositeSection, ClosedForms) {
  // Each fibre is {y, z, area, modulus, thermal strain}. ES = 2 · 0.01 · 30e9 = 6e8, and with both
  // fibres 0.1 off the centre EI_yy = 6e8 · 0.1² = 6e6.
  const auto two = integrate_composite_section(Fibers{{0, 0.1, 0.01, 30e9, 0}, {0, -0.1, 0.01, 30e9, 0}});
  ASSERT_TRUE(two);
  EXPECT_DOUBLE_EQ(two->es, 6e8);
  EXPECT_DOUBLE_EQ(two->ei_yy, 6e6);
  EXPECT_EQ(two->ei_zz, 0.0);
  EXPECT_EQ(two->ei_yz, 0.0);
  EXPECT_EQ(two->yc, 0.0);
  EXPECT_EQ(two->beta, 0.0);

  // Moments are taken about the weighted centre yc = 0.5, not the origin: the heated fibre sits at
  // y - yc = -0.5, so its thermal force 0.001 gives m_th_z = -0.0005.
  const auto pair = integrate_composite_section(Fibers{{0, 0, 1, 1, 0.001}, {1, 0, 1, 1, 0}});
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->yc, 0.5);
  EXPECT_EQ(pair->ei_zz, 0.5);
  EXPECT_EQ(pair->n_th, 0.001);
  EXPECT_EQ(pair->m_th_z, -0.0005);

  // Both inertias and the product term equal 2 here, so the principal axis is the line through the
  // two fibres, at π/4.
  const auto diagonal = integrate_composite_section(Fibers{{1, 1, 1, 1, 0}, {-1, -1, 1, 1, 0}});
  ASSERT_TRUE(diagonal);
  EXPECT_DOUBLE_EQ(diagonal->beta, std::numbers::pi / 4);

  // A uniform thermal strain over a symmetric section gives no thermal moment; a dead fibre
  // is ignored.
  const auto uniform = integrate_composite_section(
      Fibers{{-1, -1, 1, 2, 0.002}, {1, -1, 1, 2, 0.002}, {1, 1, 1, 2, 0.002}, {-1, 1, 1, 2, 0.002}, {5, 5, 1, 0, 1}});
  ASSERT_TRUE(uniform);
  EXPECT_EQ(uniform->m_th_z, 0.0);
  EXPECT_EQ(uniform->m_th_y, 0.0);
  EXPECT_DOUBLE_EQ(uniform->n_th, uniform->es * 0.002);
  EXPECT_EQ(uniform->es, 8.0);
}

TEST(CompositeSection, FibreChecksInOrder) {
  EXPECT_EQ(error_text({}), "composite section needs at least one fiber");
  // Fibres are checked one after another, so fibre 1's modulus is reported before fibre 2's area.
  EXPECT_EQ(error_text({{0, 0, 1, 1, 0}, {0, 0, 1, -1, 0}, {0, 0, -1, 1, 0}}), "fiber 1 has a negative modulus");
  EXPECT_EQ(error_text({{0, 0, 1, 1, 0}, {0, 0, 1, 1, 0}, {0, 0, 1, -1, 0}, {0, 0, -1, 1, 0}}),
            "fiber 2 has a negative modulus");
  // Within one fibre the area is checked before the modulus.
  EXPECT_EQ(error_text({{0, 0, -1, -1, 0}}), "fiber 0 has a negative area");
  EXPECT_EQ(error_text({{0, 0, -1, 1, 0}, {0, NAN, 1, 1, 0}}), "fiber 0 has a negative area");
  EXPECT_EQ(error_text({{0, 0, 1, 1, 0}, {0, 0, 1, 1, INFINITY}}),
            "fiber 1 has a non-finite input or a temperature at or below absolute zero");
  // A zero modulus passes the per-fibre checks; the refusal comes from the sum ES, once all fibres
  // are read.
  EXPECT_EQ(error_text({{0, 0, 1, 0, 0}, {1, 0, 1, 0, 0}}), "ES <= 0: every fiber is dead, the neutral fiber is undefined");
}

TEST(CompositeSection, FromAMesh) {
  // The two seeds split the unit square at y = 0.5 into cells of area 0.5 with centroids at y =
  // 0.25 and 0.75.
  const FiberMesh mesh = *voronoi_fiber_mesh(std::vector<MeshPoint>{{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                             std::vector<MeshPoint>{{0.25, 0.5}, {0.75, 0.5}}, 0.0);
  const FireMaterial m{1.5, 2400, 30e9, 30e6, Aggregate::Siliceous, ConductivityLimit::Lower};
  const auto text = [&](std::vector<double> t) {
    auto s = composite_from_mesh(mesh, m, t);
    return s ? std::string("integrated") : s.error().message();
  };
  EXPECT_EQ(text({20}), "temperature field has 1 entries for a mesh of 2 fibers");
  EXPECT_EQ(text({20, -273}), "fiber 1 has a non-finite input or a temperature at or below absolute zero");
  EXPECT_EQ(text({NAN, 20}), "fiber 0 has a non-finite input or a temperature at or below absolute zero");
  EXPECT_EQ(text({1200, 1200}), "ES <= 0: every fiber is dead, the neutral fiber is undefined");
  // −272.9 °C is accepted and read as 20 °C.
  const auto cold = composite_from_mesh(mesh, m, std::vector<double>{-272.9, 500});
  ASSERT_TRUE(cold);
  // At 500 °C the modulus keeps a tenth of its cold value, so yc = (0.25 · 30 + 0.75 · 3) / 33 ≈
  // 0.295, pulled towards the cold cell.
  const double e1 = 30e9, e2 = 30e9 * 0.1;
  EXPECT_DOUBLE_EQ(cold->es, 0.5 * (e1 + e2));
  EXPECT_DOUBLE_EQ(cold->yc, (0.25 * e1 + 0.75 * e2) / (e1 + e2));
  EXPECT_DOUBLE_EQ(cold->n_th,
                   0.5 * e1 * concrete_thermal_strain(Aggregate::Siliceous, 20) +
                       0.5 * e2 * concrete_thermal_strain(Aggregate::Siliceous, 500));
}

}  // namespace
