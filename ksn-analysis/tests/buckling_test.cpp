// Linear buckling and lateral-torsional buckling: the crest normalisation, the cable refusal
// before validation, thread-count independence and the uniform-moment closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "frame_fixture.hpp"
#include "ksn/analysis/buckling.hpp"
#include "ksn/analysis/ltb.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

TEST(Buckling, CrestNormalisationAndEigenvalueFilter) {
  assembly::DofMap dofs;
  dofs.n_nodes = 1;
  // The free equations 0, 1 and 2 sit in slots 1, 2 and 4 of the node; blocked slots must come
  // back as 0 when a mode is expanded.
  dofs.eq = {std::nullopt, 0, 1, std::nullopt, 2, std::nullopt};
  dofs.n_free = 3;
  // Equal magnitudes: the lowest index is the crest, and the sign of the whole vector follows it.
  const std::vector<double> v{-2.0, 2.0, 1.0};
  // Dividing by the crest -2 turns (-2, 2, 1) into (1, -1, -0.5), which land in slots 1, 2 and 4.
  EXPECT_EQ(normalize_mode_to_crest(v, dofs), (std::vector<double>{0.0, 1.0, -1.0, 0.0, -0.5, 0.0}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A factor is the reciprocal of its eigenvalue: 0.5 gives 2 and 0.25 gives 4. The negative
  // value, the NaN and 1e-9, whose reciprocal would be 1e9, are dropped, and the survivors keep
  // their input order.
  EXPECT_EQ(buckling_factors(std::vector<double>{-1.0, 1e-9, nan, 0.5, 0.25}), (std::vector<double>{2.0, 4.0}));
  Eigen::MatrixXd vectors = Eigen::MatrixXd::Identity(3, 3);
  // Four values meet three columns, so 9.0 has no partner. The 0.0 is dropped together with its
  // own column, which leaves 0.5 with column 1; that unit vector fills equation 1 and therefore
  // slot 2.
  const auto modes = collect_buckling_modes(std::vector<double>{0.0, 0.5, 0.25, 9.0}, vectors, dofs);
  ASSERT_EQ(modes.size(), 2u);  // the pairs stop at the shorter list
  EXPECT_EQ(modes[0].factor, 2.0);
  EXPECT_EQ(modes[0].shape, (std::vector<double>{0.0, 0.0, 1.0, 0.0, 0.0, 0.0}));
  EXPECT_FALSE(modes[1].warping_admitted);
}

TEST(Buckling, CablesAreRefusedBeforeValidation) {
  model::Model m = straight_beam(4.0, 2);
  // Both calls must return the cable text although the bar now points at section 77, so the cable
  // check has to stay ahead of anything that resolves sections.
  m.bars[0].section = 77;
  m.cables.push_back(model::CableElement{1, 1, 2, 1.0, 1e6, 10.0});
  const std::string text =
      "model carries cable elements, which the linear buckling pencil (K, KG) cannot represent (an exact "
      "catenary is a geometric nonlinearity; cables are consumed only by solve_cable_static). Lifted by: a "
      "cable-aware geometric stiffness on a converged solve_cable_static state";
  EXPECT_EQ(buckling_loads(m, 0).error().message(), text);
  EXPECT_EQ(buckling_modes(m, std::nullopt, 0).error().message(), text);
}

TEST(Buckling, BitIdenticalAcrossThreadCounts) {
  const model::Model m = grid_frame(2, 1, 2);
  const auto one = pool::with_threads(1, [&] { return buckling_modes(m, 6, 7); });
  const auto all = buckling_modes(m, 6, 7);
  ASSERT_TRUE(one && all);
  ASSERT_FALSE(one->empty());
  ASSERT_EQ(one->size(), all->size());
  for (std::size_t i = 0; i < one->size(); ++i) {
    // Exact equality on doubles: a sum whose order depended on the thread count would show in the
    // last bits.
    EXPECT_EQ((*one)[i].factor, (*all)[i].factor);
    EXPECT_EQ((*one)[i].shape, (*all)[i].shape);
  }
  const auto loads_one = pool::with_threads(1, [&] { return buckling_loads(m, 7); });
  EXPECT_EQ(loads_one.value(), buckling_loads(m, 7).value());
}

TEST(LateralTorsionalBuckling, UniformMomentConvergesToTheClosedForm) {
  const double ei = 1e6, gj = 5e4, eiw = 2e4, l = 6.0;
  const double pi = std::numbers::pi;
  // Closed form for ends held against lateral movement and twist but free to warp; here it gives
  // about 1.233e5.
  const double mcr = pi / l * std::sqrt(ei * gj) * std::sqrt(1.0 + pi * pi * eiw / (l * l * gj));
  double last_error = std::numeric_limits<double>::infinity();
  for (std::uint64_t n : {2u, 5u, 10u, 20u}) {
    const auto r = ltb_uniform_moment_member(ei, gj, eiw, 0.0, l, n);
    ASSERT_TRUE(r);
    const double error = std::abs(r->critical_multiplier - mcr);
    // The error has to shrink at each refinement, not just end small; the infinite start lets n =
    // 2 pass.
    EXPECT_LT(error, last_error) << n;
    last_error = error;
    ASSERT_EQ(r->mode.size(), 4 * (n + 1));
    EXPECT_EQ(r->mode[0], 0.0);
    EXPECT_EQ(r->mode[2], 0.0);
    EXPECT_EQ(r->mode[4 * n], 0.0);
    EXPECT_EQ(r->mode[4 * n + 2], 0.0);
    double crest = 0.0;
    // The strict comparison keeps the first of equal magnitudes and its sign, so a crest of -1
    // would fail.
    for (double x : r->mode) crest = std::abs(x) > std::abs(crest) ? x : crest;
    EXPECT_EQ(crest, 1.0);
  }
  EXPECT_LT(last_error, 1e-3 * mcr);
}

TEST(LateralTorsionalBuckling, UniformMomentNamesANumberThatIsNotFinite) {
  // The rigidity test comes first; then a number that is not finite is named, where the pencil
  // would have said the member does not buckle or blamed the restraints.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string prefix = "assembly error: unsupported: LTB: ";
  // NaN fails a > 0 test, so gj is refused here before the NaN in beta_x is looked at.
  EXPECT_EQ(ltb_uniform_moment_member(1e6, nan, 2e4, nan, 6.0, 20).error().message(),
            prefix + "ei_weak, gj, ei_w and l must all be > 0");
  EXPECT_EQ(ltb_uniform_moment_member(1e6, 5e4, 2e4, nan, 6.0, 20).error().message(),
            prefix + "beta_x must be finite, got NaN");
  EXPECT_EQ(ltb_uniform_moment_member(1e6, 5e4, 2e4, -inf, 6.0, 20).error().message(),
            prefix + "beta_x must be finite, got -inf");
  // Infinity passes the > 0 test. Both ei_weak and l are infinite, and ei_weak is named first.
  EXPECT_EQ(ltb_uniform_moment_member(inf, 5e4, 2e4, 0.0, inf, 20).error().message(),
            prefix + "ei_weak must be finite, got inf");
  EXPECT_EQ(ltb_uniform_moment_member(1e6, 5e4, 2e4, 0.0, inf, 20).error().message(),
            prefix + "l must be finite, got inf");
}

}  // namespace
}  // namespace ksn::analysis
