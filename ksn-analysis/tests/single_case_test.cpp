// Single-case solves against a prepared system: agreement with the multi-case solve, the
// spring correction of imposed displacements, and the refusal of non-finite results.
#include "ksn/analysis/single_case.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "frame_fixture.hpp"
#include "ksn/analysis/static_solve.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

double max_abs(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

TEST(SingleCase, AgreesWithTheMultiCaseSolve) {
  const model::Model m = grid_frame(2, 2, 2);
  const PreparedSystem sys = prepare(m);
  const auto all = solve_all_cases(sys, m, m.load_cases);
  ASSERT_TRUE(all.has_value()) << all.error().message();
  for (std::size_t c = 0; c < m.load_cases.size(); ++c) {
    SCOPED_TRACE(c);
    auto solved = solve_single_case(sys, m.load_cases[c]);
    ASSERT_TRUE(solved.has_value()) << solved.error().message();
    const std::vector<double> u = solved->u_full;
    const auto rec = recover_single_case(sys, m, m.load_cases[c], std::move(*solved));
    ASSERT_TRUE(rec.has_value()) << rec.error().message();
    // Recovery derives the displacements again from the same column.
    EXPECT_EQ(rec->u_full, u);
    const CaseResults& ref = (*all)[c];
    EXPECT_EQ(rec->case_id, ref.case_id);
    const double us = max_abs(ref.u_full), rs = max_abs(ref.reactions);
    for (std::size_t i = 0; i < u.size(); ++i) {
      EXPECT_NEAR(rec->u_full[i], ref.u_full[i], 1e-10 * us);
      EXPECT_NEAR(rec->reactions[i], ref.reactions[i], 1e-9 * rs);
    }
    ASSERT_EQ(rec->bar_forces.size(), ref.bar_forces.size());
    for (std::size_t b = 0; b < ref.bar_forces.size(); ++b) {
      EXPECT_EQ(rec->bar_forces[b].span_load, ref.bar_forces[b].span_load);
      for (std::size_t k = 0; k < 12; ++k) {
        EXPECT_NEAR(rec->bar_forces[b].f_local[k], ref.bar_forces[b].f_local[k], 1e-9 * rs);
      }
    }
    if (m.load_cases[c].loads.empty()) {
      EXPECT_EQ(max_abs(u), 0.0);
    }
  }
}

TEST(SingleCase, ImposedDisplacementIsCorrectedThroughACoupledSpring) {
  // Bar along X fixed at node 1; node 2 has dz blocked and a full elastic support whose
  // dx-dz coupling carries an imposed dz into the free dx equation.
  constexpr double kxx = 1e6, kxz = 4e5, kzz = 1e6, settle = -0.01;
  model::Model m = straight_beam(4.0, 1);
  add_support(m, 1, kFixed);
  model::ElasticFull spring;
  spring.k[0] = kxx;
  spring.k[2] = kxz;
  spring.k[11] = kzz;
  m.supports.push_back(model::Support{2, {false, false, true, false, false, false}, spring, std::nullopt});
  model::SupportDisp d;
  d.node = 2;
  d.dz = settle;
  add_case(m, 3, {d});
  const PreparedSystem sys = prepare(m);

  auto solved = solve_single_case(sys, m.load_cases[0]);
  ASSERT_TRUE(solved.has_value()) << solved.error().message();
  const double axial = kE * kA / 4.0;
  EXPECT_NEAR(solved->u_full[6 + 0], -kxz * settle / (axial + kxx), 1e-12);
  EXPECT_DOUBLE_EQ(solved->u_full[6 + 2], settle);

  const auto all = solve_all_cases(sys, m, m.load_cases);
  ASSERT_TRUE(all.has_value()) << all.error().message();
  EXPECT_NEAR((*all)[0].u_full[6 + 0], solved->u_full[6 + 0], 1e-15);
}

TEST(SingleCase, NonFiniteResultsNameTheCaseBySignedId) {
  // Cantilever beside a stub between two fixed nodes: a settlement of the stub moves no free
  // DOF. 1e305 m stays finite in the displacements but overflows the stub's reaction; an
  // infinite settlement is non-finite in the displacements already.
  model::Model m = straight_beam(4.0, 2);
  add_support(m, 1, kFixed);
  add_node(m, 10, 0.0, 5.0, 0.0);
  add_node(m, 11, 4.0, 5.0, 0.0);
  add_bar(m, 10, 10, 11);
  add_support(m, 10, kFixed);
  add_support(m, 11, kFixed);
  const auto settle = [](double dx) {
    model::SupportDisp d;
    d.node = 11;
    d.dx = dx;
    return d;
  };
  add_case(m, -7, {settle(1e305)});
  const PreparedSystem sys = prepare(m);
  // Validation refuses the infinity naming the case; the solve still catches it behind that.
  add_case(m, -8, {settle(std::numeric_limits<double>::infinity())});
  EXPECT_EQ(m.validate().error().message(),
            "load case -8 load 1 (support displacement at node 11) dx is not finite (got inf)");
  const std::string tail =
      "); the system is near-singular or an input is degenerate/infinite";

  auto overflowing = solve_single_case(sys, m.load_cases[0]);
  ASSERT_TRUE(overflowing.has_value()) << overflowing.error().message();
  const auto reactions = recover_single_case(sys, m, m.load_cases[0], std::move(*overflowing));
  ASSERT_FALSE(reactions.has_value());
  EXPECT_EQ(reactions.error().message(), "solve error: non-finite solution (load case -7" + tail);

  const auto infinite = solve_single_case(sys, m.load_cases[1]);
  ASSERT_FALSE(infinite.has_value());
  EXPECT_EQ(infinite.error().message(), "solve error: non-finite solution (load case -8" + tail);
}

}  // namespace
}  // namespace ksn::analysis
