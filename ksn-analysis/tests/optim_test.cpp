// The norm optimiser: small cases by hand, closed forms on random weights, scaling laws, the
// simplex and working-set rules, and property tests over seeded random problems.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ksn/analysis/lp_simplex.hpp"
#include "ksn/analysis/optim.hpp"
#include "ksn/analysis/qp_working_set.hpp"

namespace ksn::analysis {
namespace {

using Kind = RowOrigin::Kind;
constexpr NormObjective kAll[] = {NormObjective::L1, NormObjective::L2, NormObjective::Linf};

ConstraintRow row(Kind kind, std::size_t index, std::vector<double> a, double b) {
  return {{kind, index}, std::move(a), b};
}

OptimSolution solve(const OptimProblem& p, NormObjective o) {
  auto r = minimize_norm(p, o);
  if (!r) throw std::runtime_error(r.error().message());
  return std::move(*r);
}

void expect_certified(const OptimSolution& s) {
  EXPECT_LE(s.kkt.stationarity, 1e-9);
  EXPECT_LE(s.kkt.primal, 1e-9);
  EXPECT_LE(s.kkt.dual, 1e-9);
  EXPECT_LE(s.kkt.complementarity, 1e-9);
}

TEST(Optim, SmallCases) {
  for (NormObjective o : kAll) {
    const OptimSolution none = solve({{1.0, 2.0}, {}, {}, 2}, o);
    EXPECT_EQ(none.factors, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(none.objective, 0.0);
    EXPECT_TRUE(none.equality_multipliers.empty() && none.inequality_multipliers.empty());
    EXPECT_EQ(none.kkt.stationarity + none.kkt.primal + none.kkt.dual + none.kkt.complementarity, 0.0);

    const OptimSolution fixed = solve({{2.0}, {row(Kind::TargetEquality, 0, {1.0}, 3.0)}, {}, 1}, o);
    EXPECT_NEAR(fixed.factors[0], 3.0, 1e-12);
    EXPECT_NEAR(fixed.objective, o == NormObjective::L2 ? 36.0 : 6.0, 1e-10);
    EXPECT_NEAR(fixed.equality_multipliers[0], o == NormObjective::L2 ? -24.0 : -2.0, 1e-9);

    const OptimProblem crossed{{1.0},
                               {},
                               {row(Kind::UnknownUpper, 0, {1.0}, 1.0), row(Kind::UnknownLower, 0, {-1.0}, -2.0)},
                               1};
    EXPECT_EQ(minimize_norm(crossed, o).error().message(),
              "infeasible constraint set; offending: unknown 0 (upper bound), unknown 0 (lower bound)");

    OptimProblem zero_row{{1.0, 1.0}, {row(Kind::TargetEquality, 0, {1.0, 1.0}, 1.0), row(Kind::TargetEquality, 3, {0.0, 0.0}, 1e-12)}, {}, 2};
    const OptimSolution dropped = solve(zero_row, o);
    EXPECT_EQ(dropped.equality_multipliers.size(), 2u);
    EXPECT_EQ(dropped.equality_multipliers[1], 0.0);
    zero_row.equalities[1].rhs = 1e-10;
    EXPECT_EQ(minimize_norm(zero_row, o).error().message(),
              "infeasible constraint set; offending: target 3 (equality)");
    OptimProblem zero_ineq{{1.0}, {}, {row(Kind::TargetUpper, 1, {0.0}, -1e-12)}, 1};
    EXPECT_TRUE(minimize_norm(zero_ineq, o));
    zero_ineq.inequalities[0].rhs = -1e-10;
    EXPECT_EQ(minimize_norm(zero_ineq, o).error().message(),
              "infeasible constraint set; offending: target 1 (upper range side)");
  }
}

TEST(Optim, ClosedFormsOfOneEquality) {
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> weight(0.2, 5.0), coef(-3.0, 3.0);
  for (int trial = 0; trial < 20; ++trial) {
    const std::size_t n = 2 + trial % 5;
    std::vector<double> w(n), a(n);
    for (std::size_t i = 0; i < n; ++i) {
      w[i] = weight(rng);
      a[i] = coef(rng);
    }
    const double b = coef(rng) * 4.0;
    const OptimProblem p{w, {row(Kind::TargetEquality, 0, a, b)}, {}, n};

    const OptimSolution l2 = solve(p, NormObjective::L2);
    double denom = 0.0;
    for (std::size_t i = 0; i < n; ++i) denom += a[i] * a[i] / (w[i] * w[i]);
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(l2.factors[i], b * (a[i] / (w[i] * w[i])) / denom, 1e-9);

    const OptimSolution l1 = solve(p, NormObjective::L1);
    std::size_t k = 0;
    for (std::size_t i = 1; i < n; ++i) {
      if (std::fabs(a[i]) / w[i] > std::fabs(a[k]) / w[k]) k = i;
    }
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(l1.factors[i], i == k ? b / a[k] : 0.0, 1e-9);
    EXPECT_NEAR(l1.objective, std::fabs(b) * w[k] / std::fabs(a[k]), 1e-9 * (1.0 + l1.objective));

    const OptimSolution linf = solve(p, NormObjective::Linf);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += std::fabs(a[i]) / w[i];
    const double t = std::fabs(b) / sum;
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(w[i] * std::fabs(linf.factors[i]), t, 1e-9);
    EXPECT_NEAR(linf.objective, t, 1e-9);
    for (const OptimSolution* s : {&l2, &l1, &linf}) expect_certified(*s);
  }
}

TEST(Optim, LinfTakesTheMinimiserOfLeastWeightedL2Norm) {
  // x0 = 1 sets the norm to 1 and leaves the other factors a face of minimisers: x1 + x2 = 0.5
  // under weights 2 and 0.5 (least Σ (w x)² at 1/34, 16/34, inside the face), and x3 + 0.1 x4 =
  // 1.05 (least at 1.0396, 0.1040, past |x3| <= 1: held at 1, 0.5).
  const std::vector<double> expected{1.0, 1.0 / 34.0, 16.0 / 34.0, 1.0, 0.5};
  const std::vector<double> w{1.0, 2.0, 0.5, 1.0, 1.0};
  const std::vector<std::vector<double>> a{
      {1.0, 0.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 1.0, 0.1}};
  const std::vector<double> b{1.0, 0.5, 1.05};
  // Every order of the unknowns, the goals as equalities or as one-sided ranges they hold.
  const std::vector<std::vector<std::size_t>> orders{{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {2, 4, 0, 3, 1}};
  for (const auto& order : orders) {
    for (const bool ranged : {false, true}) {
      OptimProblem p;
      p.unknown_count = 5;
      for (std::size_t j : order) p.weights.push_back(w[j]);
      for (std::size_t i = 0; i < a.size(); ++i) {
        std::vector<double> r;
        for (std::size_t j : order) r.push_back(ranged && i > 0 ? -a[i][j] : a[i][j]);
        if (ranged && i > 0) {
          p.inequalities.push_back(row(Kind::TargetLower, i, std::move(r), -b[i]));
        } else {
          p.equalities.push_back(row(Kind::TargetEquality, i, std::move(r), b[i]));
        }
      }
      const OptimSolution s = solve(p, NormObjective::Linf);
      for (std::size_t k = 0; k < order.size(); ++k) EXPECT_NEAR(s.factors[k], expected[order[k]], 1e-12);
      EXPECT_NEAR(s.objective, 1.0, 1e-12);
      expect_certified(s);
      const OptimSolution again = solve(p, NormObjective::Linf);
      EXPECT_EQ(again.factors, s.factors);
    }
  }
  // Nearest a given point instead of the origin: a minimiser comes back itself; from (0, 1, 1,
  // 0, 0) the least 4 (x1 - 1)² + 0.25 (x2 - 1)² on x1 + x2 = 0.5 lies past 2 |x1| <= 1, held there.
  OptimProblem p{w, {}, {}, 5};
  for (std::size_t i = 0; i < a.size(); ++i) p.equalities.push_back(row(Kind::TargetEquality, i, a[i], b[i]));
  const struct {
    std::vector<double> near, expected;
  } cases[] = {{{1.0, 0.4, 0.1, 1.0, 0.5}, {1.0, 0.4, 0.1, 1.0, 0.5}}, {{0.0, 1.0, 1.0, 0.0, 0.0}, {1.0, 0.5, 0.0, 1.0, 0.5}}};
  for (const auto& c : cases) {
    auto s = minimize_norm(p, NormObjective::Linf, {}, c.near);
    ASSERT_TRUE(s) << s.error().message();
    for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR(s->factors[k], c.expected[k], 1e-12);
    expect_certified(*s);
  }
}

// One equality, a target range binding on its upper side and an upper bound on an unknown.
OptimProblem three_factor_problem() {
  return {{1.0, 3.0, 2.0},
          {row(Kind::TargetEquality, 0, {1.0, 2.0, -1.0}, 4.0)},
          {row(Kind::TargetUpper, 1, {1.0, 0.0, 0.0}, 1.5), row(Kind::TargetLower, 1, {-1.0, 0.0, 0.0}, 3.0),
           row(Kind::UnknownUpper, 1, {0.0, 1.0, 0.0}, 5.0)},
          3};
}

TEST(Optim, ScalingLaws) {
  const OptimProblem base = three_factor_problem();
  for (NormObjective o : kAll) {
    const OptimSolution s = solve(base, o);
    OptimProblem heavy = base;
    for (double& w : heavy.weights) w *= 8.0;
    const OptimSolution h = solve(heavy, o);
    const double f = o == NormObjective::L2 ? 64.0 : 8.0;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(h.factors[i], s.factors[i], 1e-10);
    EXPECT_NEAR(h.objective, f * s.objective, 1e-9 * h.objective);
    EXPECT_NEAR(h.equality_multipliers[0], f * s.equality_multipliers[0], 1e-8 * f);
    for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(h.inequality_multipliers[j], f * s.inequality_multipliers[j], 1e-8 * f);

    OptimProblem wide = base;
    for (double& a : wide.inequalities[0].coefficients) a *= 4.0;
    wide.inequalities[0].rhs *= 4.0;
    const OptimSolution r = solve(wide, o);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(r.factors[i], s.factors[i], 1e-10);
    EXPECT_NEAR(r.inequality_multipliers[0], s.inequality_multipliers[0] / 4.0, 1e-9);

    // The upper side of the range binds: a positive multiplier there, none on the lower side.
    EXPECT_GT(s.inequality_multipliers[0], 1e-6);
    EXPECT_EQ(s.inequality_multipliers[1], 0.0);
  }
}

TEST(Optim, FactorsFarFromOneScaleWithTheRows) {
  // Every right-hand side times c: the factors scale by c, the objective by c (L1, Linf) or c²
  // (L2), the multipliers of L2 by c and those of L1 and Linf not at all, in any units.
  const OptimProblem base = three_factor_problem();
  for (NormObjective o : kAll) {
    const bool l2 = o == NormObjective::L2;
    const OptimSolution s = solve(base, o);
    for (const double c : {1e-150, 1e-13, 1e-9, 1e-4, 1e4, 1e9, 1e13, 1e150}) {
      SCOPED_TRACE(c);
      OptimProblem p = base;
      for (ConstraintRow& r : p.equalities) r.rhs *= c;
      for (ConstraintRow& r : p.inequalities) r.rhs *= c;
      const OptimSolution t = solve(p, o);
      for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(t.factors[i] / c, s.factors[i], 1e-12);
      EXPECT_NEAR(t.objective / (l2 ? c * c : c), s.objective, 1e-12 * s.objective);
      EXPECT_NEAR(t.equality_multipliers[0] / (l2 ? c : 1.0), s.equality_multipliers[0], 1e-10);
      for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_NEAR(t.inequality_multipliers[j] / (l2 ? c : 1.0), s.inequality_multipliers[j], 1e-10);
      }
      expect_certified(t);
    }
  }
  // x0 + 2 x1 = 3c with unit weights: L2 at c (0.6, 1.2), L1 at c (0, 1.5), Linf at c (1, 1).
  const std::vector<double> expected[] = {{0.0, 1.5}, {0.6, 1.2}, {1.0, 1.0}};
  for (const double c : {1e-300, 1e-13, 1.0, 1e13}) {
    for (std::size_t k = 0; k < 3; ++k) {
      const OptimProblem p{{1.0, 1.0}, {row(Kind::TargetEquality, 0, {1.0, 2.0}, 3.0 * c)}, {}, 2};
      const OptimSolution t = solve(p, kAll[k]);
      EXPECT_NEAR(t.factors[0] / c, expected[k][0], 1e-12) << c << " " << k;
      EXPECT_NEAR(t.factors[1] / c, expected[k][1], 1e-12) << c << " " << k;
    }
  }
}

TEST(Optim, L1WithCurvatureShrinksTowardsZeroBesideItsBound) {
  // min Σ w|x| + ½ Σ c (x − a)² is separable: x = sign(a) max(|a| − w/c, 0), then clipped by
  // its bound, whose multiplier balances w + c (x − a).
  const std::vector<double> w{1.0, 1.0, 2.0, 1.0}, c{1.0, 1.0, 1.0, 2.0}, a{3.0, 0.5, -4.0, 5.0};
  const OptimProblem p{w, {}, {row(Kind::UnknownUpper, 3, {0.0, 0.0, 0.0, 1.0}, 1.0)}, 4};
  QpCurvature curvature{std::vector<double>(16, 0.0), a};
  for (std::size_t j = 0; j < 4; ++j) curvature.matrix[5 * j] = c[j];
  auto s = minimize_norm(p, NormObjective::L1, curvature);
  ASSERT_TRUE(s) << s.error().message();
  const std::vector<double> expected{2.0, 0.0, -2.0, 1.0};
  for (std::size_t j = 0; j < 4; ++j) EXPECT_NEAR(s->factors[j], expected[j], 1e-12);
  EXPECT_NEAR(s->inequality_multipliers[0], 7.0, 1e-12);
  EXPECT_NEAR(s->objective, 7.0, 1e-12);
  expect_certified(*s);

  // Coupled by C and an equality: on x1 + x2 = 1 with both positive the norm is 1 and the
  // curvature about (1, 1) is t² − t + 1 at x1 = t, least at t = ½; λ = 1.5 − 1.
  const OptimProblem shared{{1.0, 1.0}, {row(Kind::TargetEquality, 0, {1.0, 1.0}, 1.0)}, {}, 2};
  auto t = minimize_norm(shared, NormObjective::L1, {{2.0, 1.0, 1.0, 2.0}, {1.0, 1.0}});
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_NEAR(t->factors[0], 0.5, 1e-12);
  EXPECT_NEAR(t->factors[1], 0.5, 1e-12);
  EXPECT_NEAR(t->equality_multipliers[0], 0.5, 1e-12);
  EXPECT_NEAR(t->objective, 1.0, 1e-12);
  expect_certified(*t);
}

TEST(Optim, LinfWithCurvatureBalancesTheNormAgainstIt) {
  // min max_j w_j |x_j| + ½ Σ (x_j − a_j)²: at the norm t each x_j = sign(a_j) min(|a_j|, t / w_j),
  // and t balances 1 = Σ over the clipped factors of w_j (|a_j| − t / w_j).
  const struct {
    std::vector<double> w, a, expected;
    double t;
  } cases[] = {{{1.0, 1.0, 1.0}, {3.0, 1.0, -0.5}, {2.0, 1.0, -0.5}, 2.0},
               {{1.0, 1.0, 1.0}, {3.0, 2.5, 0.0}, {2.25, 2.25, 0.0}, 2.25},
               {{1.0, 2.0, 1.0}, {3.0, 2.5, 0.0}, {2.6, 1.3, 0.0}, 2.6},
               {{1.0, 2.0, 1.0}, {-3.0, -2.5, 0.0}, {-2.6, -1.3, 0.0}, 2.6}};
  for (const auto& c : cases) {
    const OptimProblem p{c.w, {}, {}, 3};
    QpCurvature curvature{{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}, c.a};
    auto s = minimize_norm(p, NormObjective::Linf, curvature);
    ASSERT_TRUE(s) << s.error().message();
    for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(s->factors[j], c.expected[j], 1e-12);
    EXPECT_NEAR(s->objective, c.t, 1e-12);
    expect_certified(*s);
  }
  // x1 + x2 = 2 under weights 1 and a curvature of 0.1 about (3, 0): moving d from x2 to x1 the
  // curvature falls by 0.3 d at first, less than the norm's rise of d, so both stay at 1.
  const OptimProblem shared{{1.0, 1.0}, {row(Kind::TargetEquality, 0, {1.0, 1.0}, 2.0)}, {}, 2};
  auto t = minimize_norm(shared, NormObjective::Linf, {{0.1, 0.0, 0.0, 0.1}, {3.0, 0.0}});
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_NEAR(t->factors[0], 1.0, 1e-12);
  EXPECT_NEAR(t->factors[1], 1.0, 1e-12);
  EXPECT_NEAR(t->objective, 1.0, 1e-12);
  expect_certified(*t);
}

TEST(WorkingSet, BlockedStepAndMultipliers) {
  const std::vector<ConstraintRow> ineq{row(Kind::UnknownUpper, 0, {1.0}, -2.0)};
  auto r = solve_l2_working_set(1, std::vector<double>{1.0}, {}, ineq);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->x[0], -2.0);
  EXPECT_EQ(r->inequality_multipliers[0], 4.0);
  EXPECT_EQ(r->objective, 4.0);
  EXPECT_EQ(r->kkt.stationarity + r->kkt.primal + r->kkt.dual + r->kkt.complementarity, 0.0);

  EXPECT_FALSE(working_set_leaving(std::vector<double>{0.5, -1e-12}));
  EXPECT_EQ(working_set_leaving(std::vector<double>{0.5, -1e-10, -1e-10}), 1u);
  EXPECT_EQ(qp_iteration_cap(3, 2, 4), 500u);
  // Two identical working-set rows.
  std::vector<double> kkt{2, 1, 1, 1, 0, 0, 1, 0, 0};
  EXPECT_EQ(solve_dense_kkt(kkt, {0, 1, 1}, 3).error().message(),
            "singular KKT system in QP working-set KKT system");
  EXPECT_EQ(solve_dense_kkt(std::vector<double>(4, 0.0), {1, 1}, 2).error().message(),
            "singular KKT system in QP working-set KKT system");
  auto solved = solve_dense_kkt({0, 2, 4, 1}, {4, 6}, 2);
  ASSERT_TRUE(solved);
  EXPECT_EQ(*solved, (std::vector<double>{1.0, 2.0}));
}

TEST(WorkingSet, AKktSystemWithALargeCurvatureBesideUnitRowsSolves) {
  // min ½ c (x1² + x2²) s.t. x1 + 2 x2 = 1: x = (1, 2) / 5, λ = -c / 5. With the curvature
  // c = 1e16 beside the unit row, the row's pivot fell below 1e-14 of the largest entry and a
  // well-posed system read as singular.
  for (const double c : {1.0, 1e8, 1e16}) {
    auto x = solve_dense_kkt({c, 0, 1, 0, c, 2, 1, 2, 0}, {0, 0, 1}, 3);
    ASSERT_TRUE(x) << c;
    EXPECT_NEAR((*x)[0], 0.2, 1e-15) << c;
    EXPECT_NEAR((*x)[1], 0.4, 1e-15) << c;
    EXPECT_NEAR((*x)[2], -c / 5, 1e-15 * c) << c;
  }
}

TEST(Simplex, RedundancyDegeneracyCapsAndEncoding) {
  const std::vector<ConstraintRow> twice{row(Kind::TargetEquality, 0, {1.0, 1.0}, 2.0),
                                         row(Kind::TargetEquality, 1, {1.0, 1.0}, 2.0)};
  const StandardLp lp = encode_norm_lp(2, twice, {}, {LpObjective::Kind::L1, {1.0, 1.0}});
  auto r = solve_lp_two_phase(lp);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_NEAR(r->objective, 2.0, 1e-12);

  Tableau t;
  t.ncol = 2;
  t.rows = {{1.0, 0.0, 1.0, 0.0, 0.0, 0.0}, {2.0, 1.0, 0.0, 1.0, 0.0, 0.0}, {0.5, 0.0, 0.0, 0.0, 1.0, 3.0}};
  t.basis = {4, 1, 3};
  EXPECT_EQ(simplex_leaving_row(t, 0), 1u);
  t.basis = {0, 3, 2};
  EXPECT_EQ(simplex_leaving_row(t, 0), 0u);
  t.rows[1][1] = -1.0;
  EXPECT_FALSE(simplex_leaving_row(t, 1));

  EXPECT_EQ(simplex_pivot_cap(10, 3), 1800u);
  Tableau capped = Tableau::of(lp);
  const std::vector<double> phase1_cost{0.0, 0.0, 0.0, 0.0, 1.0, 1.0};
  EXPECT_EQ(simplex_phase(capped, phase1_cost, 6, false, "simplex phase 1", 1).error().message(),
            "simplex phase 1: pivot cap hit after 1 iterations");
  const std::vector<ConstraintRow> eq{row(Kind::TargetEquality, 0, {1.0, 0.0, 2.0}, 1.0)};
  const std::vector<ConstraintRow> ineq{row(Kind::TargetUpper, 0, {1.0, 1.0, 0.0}, -1.0),
                                        row(Kind::UnknownUpper, 2, {0.0, 0.0, 1.0}, 5.0)};
  const StandardLp linf = encode_norm_lp(3, eq, ineq, {LpObjective::Kind::Linf, {1.0, 0.5, 1.0}});
  EXPECT_EQ(linf.ncol, 4u * 3u + 1u + 2u);
  EXPECT_EQ(linf.rows.size(), 1u + 2u + 2u * 3u);
  EXPECT_EQ(linf.rhs[1], 1.0);
  EXPECT_EQ(linf.rows[1][0], -1.0);
  EXPECT_EQ(linf.origins[3], (RowOrigin{Kind::UnknownUpper, 0}));
  EXPECT_EQ(linf.origins[4], (RowOrigin{Kind::UnknownLower, 0}));
}

TEST(Simplex, DegenerateCyclingExampleEndsOnBlandsRule) {
  // Chvátal's cycling example: max 10 x1 − 57 x2 − 9 x3 − 24 x4 under three rows on their
  // slacks (columns 4-6). Most-negative pricing with lowest-basic ties cycles through six
  // degenerate bases; Bland's rule taking over after the run reaches the optimum 1 at x1 = x3 = 1.
  Tableau t;
  t.ncol = 7;
  t.rows = {{0.5, -5.5, -2.5, 9.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
            {0.5, -1.5, -0.5, 1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0},
            {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}};
  t.basis = {4, 5, 6};
  const std::vector<double> cost{-10.0, 57.0, 9.0, 24.0, 0.0, 0.0, 0.0};
  auto pivots = simplex_phase(t, cost, 7, true, "simplex phase 2", 1000);
  ASSERT_TRUE(pivots) << pivots.error().message();
  EXPECT_GT(*pivots, 50u);
  std::vector<double> x(7, 0.0);
  for (std::size_t r = 0; r < 3; ++r) x[t.basis[r]] = t.rows[r][t.rhs_index()];
  EXPECT_NEAR(x[0], 1.0, 1e-12);
  EXPECT_NEAR(x[2], 1.0, 1e-12);
  double z = 0.0;
  for (std::size_t j = 0; j < 7; ++j) z -= cost[j] * x[j];
  EXPECT_NEAR(z, 1.0, 1e-12);
}

TEST(Simplex, RowsThatHoldAtZeroStartOnTheirSlacks) {
  const std::vector<ConstraintRow> eq{row(Kind::TargetEquality, 0, {1.0, 1.0}, 1.0)};
  const std::vector<ConstraintRow> ineq{row(Kind::UnknownUpper, 0, {1.0, 0.0}, 3.0),
                                        row(Kind::TargetLower, 1, {-1.0, 0.5}, -0.5),
                                        row(Kind::UnknownLower, 1, {0.0, -1.0}, -0.0)};
  // Columns x+ 0-1, x− 2-3, slacks 4-6: the equality and the negated row keep their artificials.
  const Tableau t = Tableau::of(encode_norm_lp(2, eq, ineq, {LpObjective::Kind::L1, {1.0, 1.0}}));
  EXPECT_EQ(t.basis, (std::vector<std::size_t>{7, 4, 9, 6}));

  // Every row holds at x = 0, so phase 1 has nothing to do, also for the Linf rows w x <= t.
  const std::vector<ConstraintRow> slack_only{row(Kind::TargetUpper, 0, {1.0, -2.0}, 1.0),
                                              row(Kind::TargetLower, 0, {-1.0, 2.0}, 0.0),
                                              row(Kind::UnknownUpper, 1, {0.0, 1.0}, 4.0)};
  for (LpObjective::Kind kind : {LpObjective::Kind::Zero, LpObjective::Kind::L1, LpObjective::Kind::Linf}) {
    auto r = solve_lp_two_phase(encode_norm_lp(2, {}, slack_only, {kind, {1.0, 0.5}}));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->phase1_pivots, 0u);
    EXPECT_EQ(r->phase2_pivots, 0u);
    EXPECT_EQ(r->objective, 0.0);
  }
}

TEST(OptimError, Texts) {
  const auto text = [](OptimError::Variant v) { return OptimError{std::move(v)}.message(); };
  EXPECT_EQ(text(OptimError::KktViolated{1.234e-8, 1e-9, "dual feasibility"}),
            "KKT invariant violated at the candidate solution: dual feasibility residual 1.234e-8 > "
            "1.0e-9 (solver bug — hard error by construction)");
  EXPECT_EQ(text(OptimError::PivotCap{"simplex phase 1", 1800}),
            "simplex phase 1: pivot cap hit after 1800 iterations");
  EXPECT_EQ(text(OptimError::Infeasible{}), "infeasible constraint set; offending: ");
  const std::vector<RowOrigin> two{{Kind::TargetLower, 2}, {Kind::UnknownUpper, 1}};
  EXPECT_EQ(text(OptimError::Infeasible{two}),
            "infeasible constraint set; offending: target 2 (lower range side), unknown 1 (upper bound)");
  const std::vector<ConstraintRow> ineq{row(Kind::UnknownUpper, 0, {1.0}, 1.0)};
  const std::vector<double> x{0.0};
  auto bad = verify_kkt(x, std::vector<double>{1.234e-8}, {}, ineq, {}, std::vector<double>{-1.234e-8}, 0.0);
  EXPECT_EQ(bad.error().message(),
            "KKT invariant violated at the candidate solution: dual feasibility residual 1.234e-8 > "
            "1.0e-9 (solver bug — hard error by construction)");
  // A residual of exactly the tolerance passes.
  auto edge = verify_kkt(x, std::vector<double>{1e-9}, {}, ineq, {}, std::vector<double>{-1e-9}, 0.0);
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->dual, 1e-9);
}

/// A random problem around a known feasible point x0 (ranges and bounds contain it).
OptimProblem random_problem(std::mt19937_64& rng, bool feasible) {
  std::uniform_real_distribution<double> u(-1.0, 1.0), weight(0.1, 4.0), width(0.05, 2.0);
  std::uniform_int_distribution<std::size_t> count(1, 6);
  OptimProblem p;
  p.unknown_count = count(rng);
  const std::size_t n = p.unknown_count;
  std::vector<double> x0(n);
  for (std::size_t i = 0; i < n; ++i) {
    p.weights.push_back(weight(rng));
    x0[i] = 3.0 * u(rng);
  }
  const auto dot = [&](const std::vector<double>& a) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s += a[i] * x0[i];
    return s;
  };
  const std::size_t m_e = count(rng) % std::max<std::size_t>(n, 1);
  for (std::size_t k = 0; k < m_e; ++k) {
    std::vector<double> a(n);
    for (double& v : a) v = u(rng);
    p.equalities.push_back(row(Kind::TargetEquality, k, a, dot(a)));
  }
  const std::size_t ranges = count(rng);
  for (std::size_t k = 0; k < ranges; ++k) {
    std::vector<double> a(n), neg(n);
    for (std::size_t i = 0; i < n; ++i) neg[i] = -(a[i] = u(rng));
    const double v = dot(a);
    p.inequalities.push_back(row(Kind::TargetUpper, m_e + k, a, v + width(rng)));
    p.inequalities.push_back(row(Kind::TargetLower, m_e + k, neg, -(v - width(rng))));
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double> e(n, 0.0), ne(n, 0.0);
    e[i] = 1.0;
    ne[i] = -1.0;
    p.inequalities.push_back(row(Kind::UnknownUpper, i, e, x0[i] + width(rng)));
    p.inequalities.push_back(row(Kind::UnknownLower, i, ne, -(x0[i] - width(rng))));
  }
  if (!feasible) {
    // Bounds of unknown 0 crossed by a margin.
    p.inequalities.push_back(row(Kind::UnknownLower, 0, [&] { std::vector<double> e(n, 0.0); e[0] = -1.0; return e; }(),
                                 -(x0[0] + 10.0)));
  }
  return p;
}

TEST(Optim, PropertyRandomFeasibleAndInfeasible) {
  std::mt19937_64 rng(99);
  for (int trial = 0; trial < 150; ++trial) {
    const OptimProblem p = random_problem(rng, true);
    for (NormObjective o : kAll) {
      auto s = minimize_norm(p, o);
      ASSERT_TRUE(s) << trial << ": " << s.error().message();
      expect_certified(*s);
      // Feasible in the problem's own rows.
      for (const ConstraintRow& r : p.inequalities) {
        double v = 0.0;
        for (std::size_t i = 0; i < p.unknown_count; ++i) v += r.coefficients[i] * s->factors[i];
        EXPECT_LE(v, r.rhs + 1e-8);
      }
    }
    const OptimProblem bad = random_problem(rng, false);
    for (NormObjective o : kAll) {
      auto s = minimize_norm(bad, o);
      ASSERT_FALSE(s) << trial;
      EXPECT_TRUE(std::holds_alternative<OptimError::Infeasible>(s.error().value)) << s.error().message();
    }
  }
}

}  // namespace
}  // namespace ksn::analysis
