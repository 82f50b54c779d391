// Section states next to the plastic capacity of a 24 × 24 steel square: targets just past
// the capacity surface are refused within a few iterations, targets just inside are solved.
// The surface points are built here by hand: a vertex (every fibre at ±fy by the sign of a
// strain plane) and a face point (one fibre row on the neutral axis at an intermediate stress).
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "fiber_sections.hpp"
#include "ksn/fiber/engine.hpp"

namespace {

using namespace ksn::fiber;
using namespace ksn::fiber::testing;

constexpr double kFy = 2.5e8;
constexpr double kSide = 0.15;
constexpr int kMesh = 24;

std::vector<AmbientLaw> steel() { return {Ec3Bilinear{2e11, kFy, std::nullopt}}; }

// Resultants with every fibre at ±fy by the sign of eps0 + theta_z·y + theta_y·z (the fibres
// on the plane's neutral axis at `on_axis`·fy).
Resultants plastic_resultants(const std::vector<Fiber>& fibers, const StrainPlane& d, double on_axis) {
  Resultants r;
  for (const Fiber& f : fibers) {
    const double eps = d.eps0 + d.theta_z * f.y + d.theta_y * f.z;
    const double force = (eps > 0.0 ? kFy : eps < 0.0 ? -kFy : on_axis * kFy) * f.area;
    r.n += force;
    r.mz += force * f.y;
    r.my += force * f.z;
  }
  return r;
}

struct SurfacePoint {
  const char* name;  // a test-name fragment
  StrainPlane d;
  double on_axis;
  bool row_face;  // d's neutral axis moved onto the fibre row just above the centre
};

// A skew vertex, the pure plastic moment, and a face: the row just above the centre on the
// neutral axis at 0.3·fy.
const SurfacePoint kSurface[] = {
    {"SkewVertex", {1e-3, 20.0, 30.0}, 0.0, false},
    {"PlasticMoment", {0.0, 1.0, 0.0}, 0.0, false},
    {"RowFace", {0.0, 1.0, 0.0}, 0.3, true},
};

struct Scaled {
  SurfacePoint point;
  double factor;
  bool beyond;
};

class NearCapacity : public ::testing::TestWithParam<Scaled> {};

TEST_P(NearCapacity, RefusedExactlyWhenBeyond) {
  const Scaled c = GetParam();
  const std::vector<Fiber> fibers = rectangle(kSide, kSide, kMesh, kMesh);
  StrainPlane d = c.point.d;
  if (c.point.row_face) {
    double row = kSide;
    for (const Fiber& f : fibers) {
      if (f.z > 0.0 && f.z < row) row = f.z;
    }
    d.eps0 = -row;
  }
  const Resultants s = plastic_resultants(fibers, d, c.point.on_axis);
  // The capacity is symmetric about the origin and convex, so scaling a surface point by
  // more than 1 leaves it and by less than 1 stays inside.
  const Resultants target{s.n * c.factor, s.mz * c.factor, s.my * c.factor};
  SectionSolveOptions few;
  few.max_iterations = 3;
  const auto state = solve_section_state(fibers, steel(), target, std::nullopt, c.beyond ? few : SectionSolveOptions{});
  if (c.beyond) {
    ASSERT_FALSE(state.has_value()) << c.point.name;
    EXPECT_TRUE(std::holds_alternative<FiberEngineError::BeyondCapacity>(state.error().value))
        << c.point.name << ": " << state.error().message();
  } else {
    ASSERT_TRUE(state.has_value()) << c.point.name << ": " << state.error().message();
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, NearCapacity,
                         ::testing::Values(Scaled{kSurface[0], 1 + 1e-9, true}, Scaled{kSurface[1], 1 + 1e-9, true},
                                           Scaled{kSurface[2], 1 + 1e-9, true}, Scaled{kSurface[0], 1 - 1e-6, false},
                                           Scaled{kSurface[1], 1 - 1e-6, false},
                                           Scaled{kSurface[2], 1 - 1e-6, false}),
                         [](const ::testing::TestParamInfo<Scaled>& info) {
                           return std::string(info.param.point.name) + (info.param.beyond ? "Beyond" : "Inside");
                         });

}  // namespace
