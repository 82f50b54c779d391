// The multi-column solve: residual test, the single refinement step, and how the first
// failing case is reported.
#include "ksn/analysis/multi_case_solve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "frame_fixture.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

// Cantilever fixed at node 1; case 4 pulls the tip down, case 9 pushes it sideways.
model::Model cantilever_cases() {
  model::Model m = straight_beam(4.0, 4);
  add_support(m, 1, kFixed);
  add_case(m, 4, {model::Nodal{5, 0.0, 0.0, -1e4}});
  add_case(m, 9, {model::Nodal{5, 0.0, 2e4, 0.0, 3e3, 0.0, 0.0}});
  return m;
}

std::vector<std::vector<double>> right_hand_sides(const PreparedSystem& sys,
                                                  std::span<const model::LoadCase> cases) {
  std::vector<std::vector<double>> out;
  for (auto& loads : par_case_load_vectors(sys, cases)) out.push_back(loads.value().free);
  return out;
}

// Replaces the factor by that of s·K, so that each solve misses by the factor 1/s.
void skew_factor(PreparedSystem& sys, double s) {
  solver::CscMatrix scaled = sys.stiffness;
  for (double& v : scaled.values_mut()) v *= s;
  sys.factor = solver::SparseLlt::factorize(scaled).value();
}

TEST(MultiCaseSolve, RefinementStepReplacesAnInaccurateSolution) {
  const model::Model m = cantilever_cases();
  const PreparedSystem exact = prepare(m);
  PreparedSystem skewed = prepare(m);
  // First solution off by 1e-3 (rejected); after one step off by about 1e-6 (accepted).
  skew_factor(skewed, 1.001);
  const auto rhs = right_hand_sides(exact, m.load_cases);
  const auto reference = solve_packed_cases(exact, m.load_cases, rhs);
  const auto refined = solve_packed_cases(skewed, m.load_cases, rhs);
  ASSERT_TRUE(reference.has_value()) << reference.error().message();
  ASSERT_TRUE(refined.has_value()) << refined.error().message();
  ASSERT_EQ(refined->cols(), 2);
  const double err = (*refined - *reference).cwiseAbs().maxCoeff();
  EXPECT_LT(err, 1e-5 * reference->cwiseAbs().maxCoeff());
}

TEST(MultiCaseSolve, OneRefinementStepOnlyThenFirstFailingCaseIsNamed) {
  const model::Model m = cantilever_cases();
  PreparedSystem sys = prepare(m);
  // Each step keeps 1/11 of the error: after one step the residual is 0.01/1.21.
  skew_factor(sys, 1.1);
  const auto rhs = right_hand_sides(sys, m.load_cases);
  for (std::size_t threads : {std::size_t{1}, std::size_t{8}}) {
    const auto r = pool::with_threads(threads, [&] { return solve_packed_cases(sys, m.load_cases, rhs); });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(),
              "solve error: near-singular system (load case 4: backward error \u2016D(K\u00b7u \u2212 "
              "F)\u2016/(\u2016DKD\u2016\u2016D\u207b\u00b9u\u2016 + \u2016DF\u2016) = 1.00e-5 with D = "
              "diag(K)^-1/2 (after one refinement step); the "
              "model is near-singular \u2014 check for a near-mechanism or under-restrained DOF); "
              "the model is under-restrained (a near-mechanism) and the solution is unreliable, largest residual "
              "at node 5, dz");
  }
}

TEST(MultiCaseSolve, AllZeroRightHandSideIsAcceptedUntested) {
  model::Model m = straight_beam(4.0, 2);
  add_support(m, 1, kFixed);
  add_case(m, 2, {});
  PreparedSystem sys = prepare(m);
  // A residual test of the zero column would divide 0 by 0; with a skewed factor it would
  // also go on to refine.
  skew_factor(sys, 1.1);
  const auto rhs = right_hand_sides(sys, m.load_cases);
  const auto r = solve_packed_cases(sys, m.load_cases, rhs);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->cwiseAbs().maxCoeff(), 0.0);
}

TEST(MultiCaseSolve, NoCaseGivesOneZeroColumn) {
  const PreparedSystem sys = prepare(cantilever_cases());
  const auto r = solve_packed_cases(sys, {}, {});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->rows(), static_cast<Eigen::Index>(sys.dof_map.n_free));
  EXPECT_EQ(r->cols(), 1);
  EXPECT_EQ(r->cwiseAbs().maxCoeff(), 0.0);
}

TEST(MultiCaseSolve, NanSolutionFailsTheResidualTest) {
  const model::Model m = cantilever_cases();
  const PreparedSystem sys = prepare(m);
  const auto rhs = right_hand_sides(sys, m.load_cases);
  std::vector<double> x(sys.dof_map.n_free, 0.0);
  x[3] = std::numeric_limits<double>::quiet_NaN();
  const auto r = check_case_residual(sys, m.load_cases[1], rhs[1], x);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message().find("(load case 9: backward error \u2016D(K\u00b7u \u2212 F)\u2016/"
                                     "(\u2016DKD\u2016\u2016D\u207b\u00b9u\u2016 + \u2016DF\u2016) = NaN "
                                     "with D = diag(K)^-1/2 (after one refinement step)"),
            std::string::npos)
      << r.error().message();
}

TEST(ApplyImposedDisplacements, SpringCouplingsMoveToTheRightHandSide) {
  // Index 0 and 1 are free (equations 0, 1); 2 and 3 are blocked. Index 2 is imposed twice.
  const std::vector<std::optional<std::size_t>> eq{0, 1, std::nullopt, std::nullopt};
  const std::vector<solver::Triplet> springs{
      {0, 2, 5.0},   // free row, imposed column: −5 · (last value 2)
      {1, 2, 0.0},   // zero stiffness: skipped
      {2, 2, 7.0},   // blocked row: nothing
      {1, 3, 4.0},   // column without imposed value: nothing
      {1, 2, -1.5},  // +1.5 · 2
  };
  const std::vector<std::pair<std::size_t, double>> imposed{{2, 1.0}, {2, 2.0}};
  std::vector<double> free{10.0, 20.0};
  apply_imposed_displacements(springs, eq, imposed, free);
  EXPECT_EQ(free, (std::vector<double>{0.0, 23.0}));

  std::vector<double> untouched{10.0, 20.0};
  apply_imposed_displacements(springs, eq, {}, untouched);
  EXPECT_EQ(untouched, (std::vector<double>{10.0, 20.0}));
}

}  // namespace
}  // namespace ksn::analysis
