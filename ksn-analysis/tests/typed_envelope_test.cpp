// Typed envelopes: concomitant extremes per node and bar end, ENV COMB factor choice,
// nested combinations and envelopes, refusals, and independence from the thread count.
#include "ksn/analysis/typed_envelope.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis {
namespace {

using Vec6 = std::array<double, 6>;
using Family = PrivilegedComponent::Family;

std::vector<model::Node> nodes_with_ids(std::vector<std::int64_t> ids) {
  std::vector<model::Node> out;
  for (std::int64_t id : ids) out.push_back(model::Node{id, {0.0, 0.0, 0.0}});
  return out;
}

// A state whose u_full entry (node position p, DOF d) is disp(p, d) and whose reaction is
// 1000 + that value; `bars` bars with ids 100, 101, … and zero forces.
CaseResults state(std::uint64_t id, std::size_t n_nodes, std::size_t bars,
                  const std::function<double(std::size_t, std::size_t)>& disp) {
  CaseResults s;
  for (std::size_t p = 0; p < n_nodes; ++p) {
    for (std::size_t d = 0; d < 6; ++d) {
      s.u_full.push_back(disp(p, d));
      s.reactions.push_back(1000.0 + disp(p, d));
    }
  }
  for (std::size_t b = 0; b < bars; ++b) {
    BarForces bf;
    bf.bar = 100 + static_cast<std::int64_t>(b);
    bf.length = 1.0;
    s.bar_forces.push_back(bf);
  }
  s.case_id = id;
  return s;
}

Envelope env_of(EnvelopeKind kind, Family family, std::size_t index,
                std::vector<EnvelopeTerm> terms) {
  Envelope e;
  e.id = 77;
  e.kind = kind;
  e.terms = std::move(terms);
  e.privileged = PrivilegedComponent{family, index};
  return e;
}

Vec6 row(const CaseResults& s, std::size_t p, double scale = 1.0) {
  Vec6 v{};
  for (std::size_t d = 0; d < 6; ++d) v[d] = scale * s.u_full[6 * p + d];
  return v;
}

TEST(TypedEnvelope, EnvKeepsTheWholeVectorOfTheExtremeStateInNodeOrder) {
  // Privileged uz: case 1 and case 3 tie on the maximum; case 2 is the minimum.
  const Results r(
      {state(1, 3, 0,
             [](std::size_t p, std::size_t d) { return d == 2 ? 1.0 + p : 10.0 * (d + 1); }),
       state(2, 3, 0, [](std::size_t, std::size_t d) { return d == 2 ? -3.0 : 100.0 * (d + 1); }),
       state(3, 3, 0,
             [](std::size_t p, std::size_t d) { return d == 2 ? 1.0 + p : -7.0 * (d + 1); })},
      nodes_with_ids({30, 10, 20}));
  const EnvelopeSources sources(r);
  // cfmax plays no part in a plain ENV.
  const Envelope e = env_of(EnvelopeKind::Env, Family::Depla, 2,
                            {{SourceKind::Case, 1, 1.0, 5.0},
                             {SourceKind::Case, 2, 2.0, -9.0},
                             {SourceKind::Case, 3, 1.0, 1.0}});
  const auto out = evaluate_node_envelope(r, e, sources, {}, {}, 0);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->id, 77);
  ASSERT_EQ(out->entries.size(), 3u);
  const std::array<std::int64_t, 3> ids{30, 10, 20};
  for (std::size_t p = 0; p < 3; ++p) {
    EXPECT_EQ(out->entries[p].node, ids[p]);
    EXPECT_EQ(out->entries[p].max, row(r.cases[0], p)) << "earlier of two tied states stays";
    EXPECT_EQ(out->entries[p].min, row(r.cases[1], p, 2.0));
  }
  // The reaction family reads the reactions.
  Envelope on_reactions = e;
  on_reactions.privileged = PrivilegedComponent{Family::Reaction, 2};
  const auto reac = evaluate_node_envelope(r, on_reactions, sources, {}, {}, 0);
  ASSERT_TRUE(reac.has_value());
  // Doubled, case 2's reaction 997 outweighs case 1's 1002 at node 10.
  EXPECT_EQ(reac->entries[1].max[0], 2.0 * 1100.0);
  EXPECT_EQ(reac->entries[1].min[0], 1010.0);
  EXPECT_EQ(reac->entries[1].min[2], 1002.0);
}

TEST(TypedEnvelope, EnvCombFactorsEachSourceToDriveThePrivilegedValue) {
  const std::vector<Vec6> v{{2, 1, 1, 1, 1, 1}, {-4, 3, 3, 3, 3, 3}, {0, 5, 5, 5, 5, 5}};
  std::vector<CaseResults> cases;
  for (std::size_t k = 0; k < 3; ++k) {
    cases.push_back(state(k + 1, 1, 0, [&, k](std::size_t, std::size_t d) { return v[k][d]; }));
  }
  const Results r(std::move(cases), nodes_with_ids({4}));
  const EnvelopeSources sources(r);
  const Envelope e = env_of(EnvelopeKind::Comb, Family::Depla, 0,
                            {{SourceKind::Case, 1, 1.0, 1.35},
                             {SourceKind::Case, 2, 0.0, 1.5},
                             {SourceKind::Case, 3, 0.5, 2.0}});
  const auto out = evaluate_node_envelope(r, e, sources, {}, {}, 0);
  ASSERT_TRUE(out.has_value());
  // Maximum: 1.35 × case 1, 0 × case 2; minimum: 1 × case 1, 1.5 × case 2; case 3 has x = 0
  // and enters both at cfmax.
  Vec6 want_max{}, want_min{};
  for (std::size_t d = 0; d < 6; ++d) {
    want_max[d] = 0.0 + 1.35 * v[0][d] + 0.0 * v[1][d] + 2.0 * v[2][d];
    want_min[d] = 0.0 + 1.0 * v[0][d] + 1.5 * v[1][d] + 2.0 * v[2][d];
  }
  EXPECT_EQ(out->entries[0].max, want_max);
  EXPECT_EQ(out->entries[0].min, want_min);
}

TEST(TypedEnvelope, NanPrivilegedValuesNeverWinAndTakeCfmin) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Privileged dx: NaN in case 1, +5 in case 2, −5 in case 3; the other values tell the
  // states apart (1, 2, 3).
  const std::vector<double> dx{nan, 5.0, -5.0};
  std::vector<CaseResults> cases;
  for (std::size_t k = 0; k < 3; ++k) {
    cases.push_back(state(k + 1, 1, 0, [&, k](std::size_t, std::size_t d) {
      return d == 0 ? dx[k] : 1.0 + k;
    }));
  }
  const Results r(std::move(cases), nodes_with_ids({4}));
  const EnvelopeSources sources(r);
  const struct {
    const char* what;
    std::vector<std::int64_t> order;
    double min_tag;
    double max_tag;
  } env_cases[] = {
      {"a NaN first candidate is never replaced", {1, 2, 3}, 1.0, 1.0},
      {"a later NaN never replaces a number", {2, 1, 3}, 3.0, 2.0},
  };
  for (const auto& c : env_cases) {
    std::vector<EnvelopeTerm> terms;
    for (std::int64_t id : c.order) terms.push_back({SourceKind::Case, id, 1.0, 1.0});
    const auto out =
        evaluate_node_envelope(r, env_of(EnvelopeKind::Env, Family::Depla, 0, terms), sources,
                               {}, {}, 0);
    ASSERT_TRUE(out.has_value()) << c.what;
    EXPECT_EQ(out->entries[0].min[1], c.min_tag) << c.what;
    EXPECT_EQ(out->entries[0].max[1], c.max_tag) << c.what;
  }
  // ENV COMB: a NaN product compares false both ways, so both extremes take cfmin.
  const auto comb = evaluate_node_envelope(
      r, env_of(EnvelopeKind::Comb, Family::Depla, 0, {{SourceKind::Case, 1, 2.0, 3.0}}),
      sources, {}, {}, 0);
  ASSERT_TRUE(comb.has_value());
  EXPECT_EQ(comb->entries[0].min[1], 2.0);
  EXPECT_EQ(comb->entries[0].max[1], 2.0);
  EXPECT_TRUE(std::isnan(comb->entries[0].max[0]));
}

TEST(TypedEnvelope, EffortEndsAreTensionPositiveAndEnvelopedIndependently) {
  CaseResults a = state(1, 1, 1, [](std::size_t, std::size_t) { return 0.0; });
  CaseResults b = a;
  b.case_id = 2;
  for (std::size_t k = 0; k < 12; ++k) {
    a.bar_forces[0].f_local[k] = 10.0 + k;
    b.bar_forces[0].f_local[k] = 20.0 + k;
  }
  a.bar_forces[0].f_local[0] = -5.0;  // origin in tension
  a.bar_forces[0].f_local[6] = 5.0;
  b.bar_forces[0].f_local[0] = -8.0;
  b.bar_forces[0].f_local[6] = 2.0;
  const Results r({a, b}, nodes_with_ids({1}));
  const EnvelopeSources sources(r);
  const Envelope e = env_of(EnvelopeKind::Env, Family::Effort, 0,
                            {{SourceKind::Case, 1, 1.0, 1.0}, {SourceKind::Case, 2, 1.0, 1.0}});
  const auto out = evaluate_effort_envelope(r, e, sources, {}, {}, 0);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->comp, ForceComponent::N);
  ASSERT_EQ(out->entries.size(), 1u);
  const EffortEnvelopeEntry& en = out->entries[0];
  EXPECT_EQ(en.bar, 100);
  EXPECT_EQ(en.max[0], (Vec6{8, -21, -22, -23, -24, -25}));  // origin: case 2, negated
  EXPECT_EQ(en.min[0], (Vec6{5, -11, -12, -13, -14, -15}));
  EXPECT_EQ(en.max[1], (Vec6{5, 17, 18, 19, 20, 21}));  // extremity: case 1, as stored
  EXPECT_EQ(en.min[1], (Vec6{2, 27, 28, 29, 30, 31}));
}

// Case 1, superposable, and case 9, flagged as a nonlinear driver's state; two nodes, one bar.
Results linear_and_nonlinear() {
  CaseResults nonlinear = state(9, 2, 1, [](std::size_t, std::size_t) { return 1.0; });
  nonlinear.non_superposable = true;
  return Results(
      {state(1, 2, 1, [](std::size_t p, std::size_t d) { return 1.0 * p + d; }), nonlinear},
      nodes_with_ids({1, 2}));
}

TEST(TypedEnvelope, RefusalsGiveNothing) {
  const Results r = linear_and_nonlinear();
  const EnvelopeSources sources(r);
  const std::vector<EnvelopeTerm> case1{{SourceKind::Case, 1, 1.0, 1.0}};
  struct Case {
    const char* what;
    Envelope env;
    bool effort;
  };
  Envelope no_component = env_of(EnvelopeKind::Env, Family::Depla, 0, case1);
  no_component.privileged.reset();
  const std::vector<Case> refused{
      {"node envelope without privileged component", no_component, false},
      {"effort envelope without privileged component", no_component, true},
      {"node envelope on an effort component", env_of(EnvelopeKind::Env, Family::Effort, 0, case1),
       false},
      {"effort envelope on a displacement", env_of(EnvelopeKind::Env, Family::Depla, 0, case1),
       true},
      {"DOF 6", env_of(EnvelopeKind::Env, Family::Depla, 6, case1), false},
      {"unknown case id",
       env_of(EnvelopeKind::Env, Family::Depla, 0, {{SourceKind::Case, 5, 1.0, 1.0}}), false},
      {"etat reference",
       env_of(EnvelopeKind::Env, Family::Depla, 0, {{SourceKind::Etat, 1, 1.0, 1.0}}), false},
      {"combination not defined",
       env_of(EnvelopeKind::Env, Family::Depla, 0, {{SourceKind::Comb, 1, 1.0, 1.0}}), false},
      {"nested envelope not defined",
       env_of(EnvelopeKind::Env, Family::Depla, 0, {{SourceKind::Env, 3, 1.0, 1.0}}), false},
      {"no terms over existing nodes", env_of(EnvelopeKind::Env, Family::Depla, 0, {}), false},
      {"no terms over existing bars", env_of(EnvelopeKind::Comb, Family::Effort, 0, {}), true},
      {"non-superposable state at cfmin 2",
       env_of(EnvelopeKind::Env, Family::Depla, 0, {{SourceKind::Case, 9, 2.0, 1.0}}), false},
      {"non-superposable state at cfmin NaN",
       env_of(EnvelopeKind::Env, Family::Depla, 0,
              {{SourceKind::Case, 9, std::numeric_limits<double>::quiet_NaN(), 1.0}}),
       false},
      {"non-superposable state in ENV COMB",
       env_of(EnvelopeKind::Comb, Family::Depla, 0, {{SourceKind::Case, 9, 1.0, 1.0}}), false},
  };
  for (const Case& c : refused) {
    if (c.effort) {
      EXPECT_FALSE(evaluate_effort_envelope(r, c.env, sources, {}, {}, 0).has_value()) << c.what;
    } else {
      EXPECT_FALSE(evaluate_node_envelope(r, c.env, sources, {}, {}, 0).has_value()) << c.what;
    }
  }
  const Envelope plain =
      env_of(EnvelopeKind::Env, Family::Depla, 0, {{SourceKind::Case, 9, 1.0, 3.0}});
  EXPECT_TRUE(evaluate_node_envelope(r, plain, sources, {}, {}, 0).has_value())
      << "a non-superposable state enters a plain ENV at coefficient 1";
}

TEST(TypedEnvelope, RefusalsNameTheTermThatIsNotSuperposableOrNotFinite) {
  using Refusal = TypedEnvelopeRefusal;
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const Results r = linear_and_nonlinear();
  const EnvelopeSources sources(r);
  // Combination 4 names combination 5, whose second coefficient is not a number.
  const std::vector<Combination> combos{
      Combination{4, {{SourceKind::Case, 1, 1.0}, {SourceKind::Comb, 5, 2.0}}, std::nullopt},
      Combination{5, {{SourceKind::Case, 1, 1.0}, {SourceKind::Case, 1, kNan}}, std::nullopt}};
  Envelope inner = env_of(EnvelopeKind::Env, Family::Depla, 0, {{SourceKind::Case, 9, 1.35, 1.0}});
  inner.id = 12;
  const std::vector<Envelope> defs{inner};
  struct Case {
    const char* what;
    Envelope env;
    Refusal::Variant why;
    std::string text;
  };
  const std::string failed = "node envelope evaluation failed: ";
  const std::string not_superposable =
      ", whose results are not superposable (a nonlinear analysis, a construction stage or an "
      "envelope): such a source enters only an \"env\" envelope at cfmin 1";
  const std::vector<Case> cases{
      {"factored nonlinear state",
       env_of(EnvelopeKind::Env, Family::Depla, 0,
              {{SourceKind::Case, 1, 1.0, 1.0}, {SourceKind::Case, 9, 2.0, 1.0}}),
       Refusal::NotSuperposable{77, 1, SourceKind::Case, 9},
       failed + "term 1 of envelope 77 (counted from 0) names case 9" + not_superposable},
      {"nonlinear state in ENV COMB",
       env_of(EnvelopeKind::Comb, Family::Depla, 0, {{SourceKind::Case, 9, 1.0, 1.0}}),
       Refusal::NotSuperposable{77, 0, SourceKind::Case, 9},
       failed + "term 0 of envelope 77 (counted from 0) names case 9" + not_superposable},
      {"nested envelope over a factored nonlinear state",
       env_of(EnvelopeKind::Env, Family::Depla, 0, {{SourceKind::Env, 12, 1.0, 1.0}}),
       Refusal::NotSuperposable{12, 0, SourceKind::Case, 9},
       failed + "term 0 of envelope 12 (counted from 0) names case 9" + not_superposable},
      {"NaN cfmin of a later term",
       env_of(EnvelopeKind::Env, Family::Depla, 0,
              {{SourceKind::Case, 1, 1.0, 1.0}, {SourceKind::Case, 1, kNan, 1.0}}),
       Refusal::NonFiniteFactor{false, 77, 1, "cfmin", kNan},
       failed + "term 1 of envelope 77 (counted from 0) has cfmin = NaN; a factor must be a finite number"},
      {"infinite cfmax, unused by ENV",
       env_of(EnvelopeKind::Env, Family::Depla, 0, {{SourceKind::Case, 1, 1.0, -kInf}}),
       Refusal::NonFiniteFactor{false, 77, 0, "cfmax", -kInf},
       failed + "term 0 of envelope 77 (counted from 0) has cfmax = -inf; a factor must be a finite number"},
      {"NaN coefficient two combinations down",
       env_of(EnvelopeKind::Comb, Family::Depla, 0, {{SourceKind::Comb, 4, 1.0, 1.5}}),
       Refusal::NonFiniteFactor{true, 5, 1, "coefficient", kNan},
       failed + "term 1 of combination 5 (counted from 0) has the coefficient NaN; a factor must be a "
                "finite number"},
      {"unknown case id", env_of(EnvelopeKind::Env, Family::Depla, 0, {{SourceKind::Case, 5, 1.0, 1.0}}),
       Refusal::Unresolved{},
       "node envelope evaluation failed (a referenced case id is absent or the privileged component "
       "is not a displacement/reaction)"},
  };
  for (const Case& c : cases) {
    const auto out = evaluate_node_envelope(r, c.env, sources, combos, defs, 0);
    ASSERT_FALSE(out.has_value()) << c.what;
    EXPECT_EQ(out.error().refusal.why.index(), c.why.index()) << c.what;
    EXPECT_EQ(out.error().message(), c.text) << c.what;
  }
  // The effort evaluation words the same refusal as its own.
  const auto effort = evaluate_effort_envelope(
      r, env_of(EnvelopeKind::Comb, Family::Effort, 4, {{SourceKind::Case, 9, 1.0, 1.0}}), sources,
      {}, {}, 0);
  ASSERT_FALSE(effort.has_value());
  EXPECT_EQ(effort.error().message(),
            "effort envelope evaluation failed: term 0 of envelope 77 (counted from 0) names case 9" +
                not_superposable);
}

TEST(TypedEnvelope, EmptyNodeOrBarSetsGiveEmptyResults) {
  const Results no_nodes({state(1, 0, 0, [](std::size_t, std::size_t) { return 0.0; })}, {});
  const EnvelopeSources sources(no_nodes);
  const auto nodes = evaluate_node_envelope(
      no_nodes, env_of(EnvelopeKind::Env, Family::Depla, 0, {}), sources, {}, {}, 0);
  ASSERT_TRUE(nodes.has_value());
  EXPECT_TRUE(nodes->entries.empty());
  const auto bars = evaluate_effort_envelope(
      no_nodes, env_of(EnvelopeKind::Env, Family::Effort, 5, {}), sources, {}, {}, 0);
  ASSERT_TRUE(bars.has_value());
  EXPECT_TRUE(bars->entries.empty());
  const Results no_cases({}, {});
  EXPECT_FALSE(evaluate_effort_envelope(no_cases, env_of(EnvelopeKind::Env, Family::Effort, 5, {}),
                                        EnvelopeSources(no_cases), {}, {}, 0)
                   .has_value());
}

TEST(TypedEnvelope, CombinationChainsResolveUpTo32Levels) {
  const Results r({state(1, 1, 1, [](std::size_t, std::size_t d) { return 2.0 + d; })},
                  nodes_with_ids({1}));
  const EnvelopeSources sources(r);
  // Combination k adds 1 × combination k − 1; combination 1 is 1 × case 1.
  std::vector<Combination> chain;
  chain.push_back(Combination{1, {{SourceKind::Case, 1, 1.0}}, std::nullopt});
  for (std::int64_t k = 2; k <= 33; ++k) {
    chain.push_back(Combination{k, {{SourceKind::Comb, k - 1, 1.0}}, std::nullopt});
  }
  const auto deep = resolve_source(sources, SourceKind::Comb, 32, chain, 0);
  ASSERT_TRUE(deep.has_value());
  EXPECT_EQ(deep->state().u_full, r.cases[0].u_full);
  EXPECT_EQ(deep->state().case_id, kSynthesizedCaseId);
  EXPECT_FALSE(resolve_source(sources, SourceKind::Comb, 33, chain, 0).has_value());
  EXPECT_FALSE(resolve_source(sources, SourceKind::Env, 1, chain, 0).has_value());

  // A combination mixing states of different shape is refused.
  CaseResults other = state(2, 1, 1, [](std::size_t, std::size_t) { return 0.0; });
  other.bar_forces[0].bar = 555;
  const std::vector<std::pair<const CaseResults*, double>> mixed{{&r.cases[0], 1.0}, {&other, 1.0}};
  EXPECT_FALSE(combine_sources(mixed).has_value());
  EXPECT_FALSE(combine_sources({}).has_value());
}

TEST(TypedEnvelope, TypedCombinationEntersAsOneState) {
  const Results r({state(1, 1, 0, [](std::size_t, std::size_t d) { return 1.0 + d; }),
                   state(2, 1, 0, [](std::size_t, std::size_t d) { return 4.0 - d; })},
                  nodes_with_ids({3}));
  const EnvelopeSources sources(r);
  // Combination 7 = 2 × case 1 − case 2: privileged dx −2, against case 2's 4.
  const std::vector<Combination> combos{
      Combination{7, {{SourceKind::Case, 1, 2.0}, {SourceKind::Case, 2, -1.0}}, "ELU"}};
  const Envelope e = env_of(EnvelopeKind::Env, Family::Depla, 0,
                            {{SourceKind::Comb, 7, 1.0, 1.0}, {SourceKind::Case, 2, 1.0, 1.0}});
  const auto out = evaluate_node_envelope(r, e, sources, combos, {}, 0);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->entries[0].min, (Vec6{-2, 1, 4, 7, 10, 13}));
  EXPECT_EQ(out->entries[0].max, row(r.cases[1], 0));
}

TEST(TypedEnvelope, NestedEnvelopeContributesItsMinAndMax) {
  const Results r(
      {state(1, 2, 0, [](std::size_t p, std::size_t d) { return d == 0 ? 1.0 + p : 1.0; }),
       state(2, 2, 0, [](std::size_t p, std::size_t d) { return d == 0 ? -2.0 - p : 2.0; }),
       state(3, 2, 0, [](std::size_t, std::size_t d) { return d == 0 ? 2.5 : 3.0; })},
      nodes_with_ids({8, 6}));
  const EnvelopeSources sources(r);
  Envelope inner = env_of(EnvelopeKind::Env, Family::Depla, 0,
                          {{SourceKind::Case, 1, 1.0, 1.0}, {SourceKind::Case, 2, 1.0, 1.0}});
  inner.id = 5;
  const std::vector<Envelope> defs{inner};
  // Inner extremes doubled compete with case 3: node 8 → max 2.5 (case 3) vs 2 × 1;
  // node 6 → max 2 × 2 = 4 from the inner max.
  const Envelope outer = env_of(EnvelopeKind::Env, Family::Depla, 0,
                                {{SourceKind::Env, 5, 2.0, 1.0}, {SourceKind::Case, 3, 1.0, 1.0}});
  const auto out = evaluate_node_envelope(r, outer, sources, {}, defs, 0);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->entries[0].max, row(r.cases[2], 0));
  EXPECT_EQ(out->entries[1].max, row(r.cases[0], 1, 2.0));
  EXPECT_EQ(out->entries[0].min, row(r.cases[1], 0, 2.0));
  // ENV COMB takes no nested envelope.
  Envelope comb = outer;
  comb.kind = EnvelopeKind::Comb;
  EXPECT_FALSE(evaluate_node_envelope(r, comb, sources, {}, defs, 0).has_value());
}

TEST(TypedEnvelope, SameOutcomeWhateverTheThreadCount) {
  constexpr std::size_t kNodes = 100;
  constexpr std::size_t kBars = 60;
  auto wave = [](double f) {
    return [f](std::size_t p, std::size_t d) {
      return f * static_cast<double>((p * 7 + d * 3) % 11) - 5.0;
    };
  };
  std::vector<model::Node> nodes;
  for (std::size_t p = 0; p < kNodes; ++p)
    nodes.push_back(model::Node{static_cast<std::int64_t>(p * 3), {}});
  std::vector<CaseResults> cases{state(1, kNodes, kBars, wave(1.0)),
                                 state(2, kNodes, kBars, wave(-0.7)),
                                 state(3, kNodes, kBars, wave(0.3))};
  for (std::size_t b = 0; b < kBars; ++b) {
    for (std::size_t k = 0; k < 12; ++k) {
      cases[1].bar_forces[b].f_local[k] = static_cast<double>((b * 5 + k) % 13) - 6.0;
    }
  }
  const Results r(cases, nodes);
  const EnvelopeSources sources(r);
  const std::vector<EnvelopeTerm> terms{{SourceKind::Case, 1, 1.0, 1.5},
                                        {SourceKind::Case, 2, 0.8, 1.2},
                                        {SourceKind::Case, 3, -1.0, 1.0}};
  const Envelope node_env = env_of(EnvelopeKind::Comb, Family::Reaction, 3, terms);
  const Envelope bar_env = env_of(EnvelopeKind::Env, Family::Effort, 4, terms);
  const auto one = pool::with_threads(1, [&] {
    return std::make_pair(evaluate_node_envelope(r, node_env, sources, {}, {}, 0),
                          evaluate_effort_envelope(r, bar_env, sources, {}, {}, 0));
  });
  const auto many = pool::with_threads(4, [&] {
    return std::make_pair(evaluate_node_envelope(r, node_env, sources, {}, {}, 0),
                          evaluate_effort_envelope(r, bar_env, sources, {}, {}, 0));
  });
  ASSERT_TRUE(one.first && one.second && many.first && many.second);
  ASSERT_EQ(many.first->entries.size(), kNodes);
  for (std::size_t i = 0; i < kNodes; ++i) {
    EXPECT_EQ(one.first->entries[i].node, many.first->entries[i].node);
    EXPECT_EQ(one.first->entries[i].min, many.first->entries[i].min);
    EXPECT_EQ(one.first->entries[i].max, many.first->entries[i].max);
  }
  ASSERT_EQ(many.second->entries.size(), kBars);
  for (std::size_t b = 0; b < kBars; ++b) {
    EXPECT_EQ(one.second->entries[b].min, many.second->entries[b].min);
    EXPECT_EQ(one.second->entries[b].max, many.second->entries[b].max);
  }

  // A source holding fewer bars fails the items past its end, and with them the whole result.
  std::vector<CaseResults> short_cases = cases;
  short_cases[2].bar_forces.resize(45);
  const Results short_r(short_cases, nodes);
  const EnvelopeSources short_sources(short_r);
  for (std::size_t threads : {1u, 4u}) {
    EXPECT_FALSE(
        pool::with_threads(
            threads,
            [&] { return evaluate_effort_envelope(short_r, bar_env, short_sources, {}, {}, 0); })
            .has_value())
        << threads;
  }
}

}  // namespace
}  // namespace ksn::analysis
