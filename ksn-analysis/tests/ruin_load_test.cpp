// Ruin-load bracketing: the perfect column's critical load certified by the bracket, the
// rules of growth, bisection and probe substeps, and the set-up refusals with their texts.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "ksn/analysis/ruin_load.hpp"
#include "path_following_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

// With the default options the load multiplier doubles from 1 until a probe fails, then the gap
// between the last certified and the first failing multiplier is halved. The finite-element
// critical load has to lie inside the final bracket, so the test needs no exact value for either
// end.
TEST(RuinLoad, CertifiesTheColumnCriticalLoad) {
  const double p_cr = column_fe_critical_load();
  TangentFactor held;
  const auto r = ruin_load(column(-1.0), RuinLoadOptions{}, held);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  // The caller's factor is reused by all the probes: the symbolic analysis runs once and later
  // tangents only refactorize numerically.
  EXPECT_EQ(held.symbolic_analyses, 1u);
  EXPECT_LE(r->lambda_lower, p_cr);
  EXPECT_GE(r->lambda_upper, p_cr);
  EXPECT_LE(r->lambda_upper - r->lambda_lower, 1e-6 * r->lambda_upper);
  const auto* oracle = std::get_if<RuinOracle::TangentIndefinite>(&r->oracle.value);
  ASSERT_NE(oracle, nullptr);
  EXPECT_EQ(oracle->n_neg, 1u);
  // Exact equality holds because the upper end is the very multiplier at which the indefinite
  // tangent was found, not a value computed from it.
  EXPECT_EQ(oracle->lambda, r->lambda_upper);
  // The near-limit state is the straight column shortened by N L / E A.
  const double ea = kCantileverE * 1e-2;
  // Six freedoms per node, so this index is the third translation of the column's last node. It is
  // read at the lower end, the last state that was certified.
  EXPECT_NEAR(r->u_full[6 * kColumnBars + 2], -r->lambda_lower * kColumnL / ea, 1e-12);
  EXPECT_EQ(r->node_ids.size(), kColumnBars + 1);
  // Growth 1, 2, ..., 2^17 stable; 2^18 fails; then bisection.
  EXPECT_GT(r->probes, 19u);
}

TEST(RuinLoad, TensionIsStableUpToTheCap) {
  const auto r = ruin_load(column(1.0), RuinLoadOptions{});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "ruin-load: stable at every certified multiplier up to lambda_max = 1.000e12 — this "
            "load direction does not fail below the cap");
  // Starting at the cap leaves no room for growth. The column is in compression but a multiplier
  // of 1 is far below its critical load, so the single probe is stable and the same refusal
  // results.
  RuinLoadOptions capped;
  capped.lambda_init = 1.0;
  capped.lambda_max = 1.0;
  EXPECT_EQ(ruin_load(column(-1.0), capped).error().message(),
            "ruin-load: stable at every certified multiplier up to lambda_max = 1.000e0 — this "
            "load direction does not fail below the cap");
}

TEST(RuinLoad, BracketRules) {
  const double p_cr = column_fe_critical_load();
  // Substeps of 4: the third (1.071 P_cr) fails, the second (0.714 P_cr) is certified.
  RuinLoadOptions o;
  o.lambda_init = p_cr / 0.7;
  // The first bracket has a relative width of (0.75 - 0.5) / 0.75 = 0.33, already under 0.9, so no
  // bisection follows.
  o.lambda_tol_rel = 0.9;
  const auto first = ruin_load(column(-1.0), o);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(first->lambda_lower, 0.5 * o.lambda_init);
  EXPECT_EQ(first->lambda_upper, 0.75 * o.lambda_init);
  EXPECT_EQ(first->probes, 1u);
  EXPECT_EQ(first->oracle.lambda(), 0.75 * o.lambda_init);

  // One bisection: the midpoint (0.893 P_cr) is stable, so the oracle stays.
  o.lambda_tol_rel = 0.2;
  // Now 0.33 exceeds 0.2, so the midpoint 0.625 lambda_init is probed. It becomes the lower end,
  // and the new width 0.125 / 0.75 = 0.17 ends the search after two probes.
  const auto second = ruin_load(column(-1.0), o);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->probes, 2u);
  EXPECT_EQ(second->lambda_lower, 0.5 * (0.5 + 0.75) * o.lambda_init);
  EXPECT_EQ(second->lambda_upper, 0.75 * o.lambda_init);
  EXPECT_EQ(second->oracle.tag(), first->oracle.tag());

  // A probe that fails in its first substep carries no certified state.
  CorotModel cm = corot_model_build(column(-1.0)).value();
  CorotWorkspace ws(cm.n_free, cm.n_full);
  // The starting state is the unloaded column: zero displacements, with element states computed
  // from them so that the two agree.
  ProbeState rest{std::vector<double>(cm.n_free, 0.0), std::vector<double>(cm.n_full, 0.0), {}};
  rest.states = corot_element_states(cm, rest.u, rest.full).value();
  TangentFactor held;
  // The factor must hold the tangent of the state the probe starts from, here the one at rest.
  ASSERT_TRUE(factorize_tangent(held, corot_tangent(cm, rest.states).value()));
  // Four substeps up to 6 P_cr are 1.5 P_cr each, so the first one already passes the critical
  // load.
  const ProbeOutcome outcome = ruin_load_probe(cm, held, rest, ws, 0.0, 6.0 * p_cr, RuinLoadOptions{});
  const auto* evidence = std::get_if<ProbeOutcome::Evidence>(&outcome.value);
  ASSERT_NE(evidence, nullptr);
  EXPECT_EQ(evidence->oracle.lambda(), 1.5 * p_cr);
  EXPECT_FALSE(evidence->certified.has_value());
  // The same rest state, factor and workspace serve again after the failed probe; substeps of
  // 0.125 P_cr all stay below critical.
  const ProbeOutcome stable = ruin_load_probe(cm, held, rest, ws, 0.0, 0.5 * p_cr, RuinLoadOptions{});
  ASSERT_TRUE(std::holds_alternative<ProbeOutcome::Stable>(stable.value));
}

// The error is built directly, without a solve, so this pins only the wording and the six-decimal
// form of the multiplier.
TEST(RuinLoad, ABracketOnANewtonFailureAloneIsRefused) {
  EXPECT_EQ(RuinLoadError(RuinLoadError::NoRuinLoad{3.0891}).message(),
            "ruin-load: no ruin load found: the solve diverges at lambda = 3.089100e0 without a "
            "limit point or an indefinite tangent");
}

// Multipliers print with twelve decimals and the residual with three. Exponents carry no plus sign
// or padding (e12, e0, e-1), unlike printf's e+12.
TEST(RuinLoad, OracleTags) {
  EXPECT_EQ((RuinOracle{RuinOracle::TangentIndefinite{1e12, 1}}.tag()),
            "tangent_indefinite(lambda=1.000000000000e12, n_neg=1)");
  EXPECT_EQ((RuinOracle{RuinOracle::SingularTangent{2.5}}.tag()),
            "singular_tangent(lambda=2.500000000000e0)");
  EXPECT_EQ((RuinOracle{RuinOracle::Diverged{0.125, 30, 1e-10}}.tag()),
            "diverged(lambda=1.250000000000e-1, iters=30, residual=1.000e-10)");
}

TEST(RuinLoad, SetUpRefusalsInOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    std::function<void(RuinLoadOptions&)> change;
    const char* reason;
  };
  // Rows that also set growth to 1.0 break two rules at once and show which is reported first:
  // max_iterations and lambda_init both come before growth.
  const Row rows[] = {
      {[](RuinLoadOptions& o) { o.corot.max_iterations = 0; o.growth = 1.0; }, "max_iterations must be >= 1"},
      {[](RuinLoadOptions& o) { o.corot.substeps = 0; }, "substeps must be >= 1"},
      {[](RuinLoadOptions& o) { o.corot.max_backtracks = 0; }, "max_backtracks must be >= 1"},
      {[](RuinLoadOptions& o) { o.corot.tol_rel = 0.0; }, "tol_rel must be finite, > 0 and < 1"},
      {[](RuinLoadOptions& o) { o.corot.tol_abs = -1.0; }, "tol_abs must be finite and >= 0"},
      {[&](RuinLoadOptions& o) { o.corot.tol_energy_rel = nan; }, "tol_energy_rel must be finite, > 0 and < 1"},
      {[](RuinLoadOptions& o) { o.corot.tol_energy_abs = -1.0; }, "tol_energy_abs must be finite and >= 0"},
      {[](RuinLoadOptions& o) { o.lambda_init = 0.0; o.growth = 1.0; }, "lambda_init must be finite and > 0"},
      {[](RuinLoadOptions& o) { o.growth = 1.0; }, "growth must be finite and > 1"},
      {[](RuinLoadOptions& o) { o.lambda_max = 0.5; }, "lambda_max must be finite and >= lambda_init"},
      {[](RuinLoadOptions& o) { o.lambda_tol_rel = 1.0; }, "lambda_tol_rel must be finite, > 0 and < 1"},
  };
  for (const Row& row : rows) {
    // Fresh options for each row keep one row's bad value from masking the next.
    RuinLoadOptions o;
    row.change(o);
    EXPECT_EQ(ruin_load(column(-1.0), o).error().message(),
              std::string("bad ruin-load options: ") + row.reason);
  }
  model::Model no_case = column(-1.0);
  no_case.load_cases.clear();
  EXPECT_EQ(ruin_load(no_case, RuinLoadOptions{}).error().message(),
            "ruin-load (corot surface): co-rotational analysis is nonlinear: exactly one load "
            "case is required (got 0; no superposition)");
  // Here a load case exists but its loads are zero, so the refusal comes from the assembled vector
  // and not from the case count.
  EXPECT_EQ(ruin_load(column(0.0), RuinLoadOptions{}).error().message(),
            "ruin-load: the load case assembles to a zero free-DOF vector — there is no load "
            "direction to scale");
  // Freeing one support direction leaves the truss without stiffness against some motion. The
  // tangent is then singular rather than indefinite, hence zero negative pivots in the message.
  model::Model loose = snap_truss();
  loose.supports[2].blocked[1] = false;
  EXPECT_EQ(ruin_load(loose, RuinLoadOptions{}).error().message(),
            "ruin-load: the tangent at zero load is not positive-definite (0 negative pivots) — "
            "the unloaded structure is already unstable");
}

}  // namespace
}  // namespace ksn::analysis
