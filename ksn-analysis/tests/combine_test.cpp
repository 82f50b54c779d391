// Linear combinations and min/max envelopes of solved states, on a hand-built record with
// three cases, and the component-wise merge shared with staged construction.
#include "ksn/analysis/combine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <limits>
#include <vector>

#include "ksn/analysis/envelope.hpp"
#include "ksn/analysis/etat_envelope.hpp"

namespace ksn::analysis {
namespace {

// Builds small synthetic records whose values encode their case and position, runs them through
// the combination and envelope functions, and compares the outcome with figures worked out from
// the same record. A combination yields one state; an envelope yields two, the minimum at position
// 0 and the maximum at position 1, and also keeps each combination's bars for reads between bar
// ends. Refusals are mostly checked by their whole message, so a change of wording or of the order
// of the checks shows up here.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The node numbers 5 and 9 are neither consecutive nor positions, so a query by node has to go
// through the node index. Entries 0 to 5 of a displacement or reaction vector belong to node 5,
// entries 6 to 11 to node 9.
const std::vector<model::Node>& two_nodes() {
  static const std::vector<model::Node> nodes{model::Node{5, {0.0, 0.0, 0.0}},
                                              model::Node{9, {4.0, 0.0, 0.0}}};
  return nodes;
}

// Every stored value of case `c` is distinct: base(c) + index, with a per-field offset.
CaseResults numbered_case(int c) {
  // Case 0 starts at 1000, case 1 at 2000 and case 2 at 3000, so the values of different cases
  // never overlap within one field and an expected extreme can be told from the case number.
  const double base = 1000.0 * (c + 1);
  CaseResults out;
  for (int i = 0; i < 12; ++i) {
    out.u_full.push_back(base + i);
    // Negated, so that reactions fall from case to case while displacements rise: the last case
    // then holds the greatest displacement but the least reaction, and an envelope that picked
    // whole states would fail.
    out.reactions.push_back(-(base + i));
  }
  for (int b = 0; b < 2; ++b) {
    BarForces bf;
    bf.bar = 40 + b;
    bf.length = 4.0 + b;
    // Rigidities grow with the case (eiy is 10, 20, 30), which lets a test see from which state a
    // result took them.
    bf.eiy = 10.0 * (c + 1);
    bf.eiz = 20.0 * (c + 1);
    bf.gasy = 30.0 * (c + 1);
    bf.gasz = 40.0 * (c + 1);
    for (int k = 0; k < 12; ++k) {
      bf.f_local[k] = base + 100.0 * b + k;
      bf.d_local[k] = -(base + 100.0 * b + k) / 1000.0;
    }
    for (int k = 0; k < 9; ++k) bf.span_load[k] = base + 50.0 * b + k;
    out.bar_forces.push_back(bf);
  }
  // The id is the position plus one, while a CaseTerm names the position: case 0 carries id 1.
  out.case_id = static_cast<std::uint64_t>(c + 1);
  return out;
}

// Built afresh on each call, so a test may alter the states of its record without touching another
// test's.
Results three_cases() {
  return Results({numbered_case(0), numbered_case(1), numbered_case(2)}, two_nodes());
}

TEST(Combine, SumsEveryStoredValueAndCountsARepeatedTermTwice) {
  const Results r = three_cases();
  const std::vector<CaseTerm> terms{{0, 2.0}, {2, -0.5}, {0, 1.0}};
  const auto c = combine(r, terms);
  ASSERT_TRUE(c.has_value());
  ASSERT_EQ(c->cases.size(), 1u);
  const CaseResults& s = c->cases[0];
  const CaseResults& c0 = r.cases[0];
  const CaseResults& c2 = r.cases[2];
  // Case 0 appears with the factors 2.0 and 1.0, which add up to 3.0. The first displacement, for
  // example, is 3 * 1000 - 0.5 * 3000 = 1500.
  auto expect = [](double a, double b) { return 3.0 * a - 0.5 * b; };
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_DOUBLE_EQ(s.u_full[i], expect(c0.u_full[i], c2.u_full[i]));
    EXPECT_DOUBLE_EQ(s.reactions[i], expect(c0.reactions[i], c2.reactions[i]));
  }
  ASSERT_EQ(s.bar_forces.size(), 2u);
  for (std::size_t b = 0; b < 2; ++b) {
    for (std::size_t k = 0; k < 12; ++k) {
      EXPECT_DOUBLE_EQ(s.bar_forces[b].f_local[k],
                       expect(c0.bar_forces[b].f_local[k], c2.bar_forces[b].f_local[k]));
      EXPECT_DOUBLE_EQ(s.bar_forces[b].d_local[k],
                       expect(c0.bar_forces[b].d_local[k], c2.bar_forces[b].d_local[k]));
    }
    for (std::size_t k = 0; k < 9; ++k) {
      EXPECT_DOUBLE_EQ(s.bar_forces[b].span_load[k],
                       expect(c0.bar_forces[b].span_load[k], c2.bar_forces[b].span_load[k]));
    }
    // Bar data comes from the first state, not summed.
    EXPECT_EQ(s.bar_forces[b].bar, c0.bar_forces[b].bar);
    EXPECT_EQ(s.bar_forces[b].length, c0.bar_forces[b].length);
    EXPECT_EQ(s.bar_forces[b].eiz, c0.bar_forces[b].eiz);
    EXPECT_EQ(s.bar_forces[b].gasz, c0.bar_forces[b].gasz);
  }
  EXPECT_EQ(s.case_id, kSynthesizedCaseId);
  // The result of superposable states stays superposable; an envelope's states, by contrast, carry
  // this flag and are refused as sources.
  EXPECT_FALSE(s.non_superposable);
  // The combination answers node queries through the shared node index.
  EXPECT_DOUBLE_EQ(*c->node_disp(0, 9, 2), expect(c0.u_full[8], c2.u_full[8]));
}

TEST(Combine, SingleUnitTermReproducesTheStateBitForBit) {
  const Results r = three_cases();
  const std::vector<CaseTerm> terms{{1, 1.0}};
  const auto s = combine_cases(r, terms);
  ASSERT_TRUE(s.has_value());
  // Compared for exact equality, without the tolerance of EXPECT_DOUBLE_EQ: a lone factor of 1.0
  // must bring in no rounding at all.
  EXPECT_EQ(s->u_full, r.cases[1].u_full);
  EXPECT_EQ(s->reactions, r.cases[1].reactions);
  EXPECT_EQ(s->bar_forces[1].f_local, r.cases[1].bar_forces[1].f_local);
  EXPECT_EQ(s->bar_forces[1].span_load, r.cases[1].bar_forces[1].span_load);
  // Lengths and rigidities come from the record's first state, whichever state is named.
  EXPECT_EQ(s->bar_forces[1].eiy, r.cases[0].bar_forces[1].eiy);
  EXPECT_EQ(s->bar_forces[1].gasy, r.cases[0].bar_forces[1].gasy);
}

TEST(Combine, RefusalsGiveNoResult) {
  Results r = three_cases();
  // Flagged before the table is run, so that its last row is refused for the kind of state 2. The
  // row before it names position 3, one past the last of the three states.
  r.cases[2].non_superposable = true;
  struct Case {
    const char* what;
    std::vector<CaseTerm> terms;
  };
  const std::vector<Case> refused{
      {"empty term list", {}},
      {"position equal to the case count", {{0, 1.0}, {3, 1.0}}},
      {"non-superposable state", {{0, 1.0}, {2, 1.0}}},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(combine_cases(r, c.terms).has_value()) << c.what;
    // Both entry points are tried on each row, since callers may use either the bare state or the
    // full record.
    EXPECT_FALSE(combine(r, c.terms).has_value()) << c.what;
  }
  // A record without states refuses an empty list too instead of reading a first state.
  const Results none({}, two_nodes());
  EXPECT_FALSE(combine_cases(none, {}).has_value());
}

TEST(Envelope, TakesEachComponentsExtremeAndIsNotCombinable) {
  Results r = three_cases();
  r.cases[1].u_full[3] = -1e9;  // minimum from case 1 at this entry only
  const std::vector<std::vector<CaseTerm>> combos{{{0, 1.0}}, {{1, 1.0}}, {{2, 1.0}}};
  const auto env = envelope(r, combos);
  ASSERT_TRUE(env.has_value());
  ASSERT_EQ(env->cases.size(), 2u);
  const CaseResults& lo = env->cases[0];
  const CaseResults& hi = env->cases[1];
  // Entry 3 holds 1003, -1e9 and 3003 across the cases, so its minimum comes from case 1, while
  // the minimum of entry 0 comes from case 0. The extreme is taken entry by entry, not state by
  // state.
  EXPECT_EQ(lo.u_full[3], -1e9);
  EXPECT_EQ(hi.u_full[3], r.cases[2].u_full[3]);
  EXPECT_EQ(lo.u_full[0], r.cases[0].u_full[0]);
  EXPECT_EQ(hi.u_full[0], r.cases[2].u_full[0]);
  // The stored reactions are -1005, -2005 and -3005, so the least is in case 2 and the greatest in
  // case 0.
  EXPECT_EQ(lo.reactions[5], r.cases[2].reactions[5]);
  EXPECT_EQ(hi.reactions[5], r.cases[0].reactions[5]);
  // Local displacements are stored negative too: this entry is -1.107 in case 0 and -3.107 in case
  // 2.
  EXPECT_EQ(lo.bar_forces[1].d_local[7], r.cases[2].bar_forces[1].d_local[7]);
  EXPECT_EQ(hi.bar_forces[1].d_local[7], r.cases[0].bar_forces[1].d_local[7]);
  EXPECT_EQ(hi.bar_forces[0].f_local[11], r.cases[2].bar_forces[0].f_local[11]);
  // Span loads and rigidities are those of the first combination.
  EXPECT_EQ(hi.bar_forces[0].span_load, r.cases[0].bar_forces[0].span_load);
  EXPECT_EQ(hi.bar_forces[0].eiy, r.cases[0].bar_forces[0].eiy);
  for (const CaseResults& s : env->cases) {
    EXPECT_TRUE(s.non_superposable);
    EXPECT_EQ(s.case_id, kSynthesizedCaseId);
  }
  // State 1 is the maximum, so node 5 answers with -1000 from case 0, the greatest of -1000, -2000
  // and -3000.
  EXPECT_EQ(*env->reaction(1, 5, 0), r.cases[0].reactions[0]);
  const std::vector<CaseTerm> over_env{{0, 1.0}};
  EXPECT_FALSE(combine(*env, over_env).has_value());

  // A state holding a NaN gives no combination: the value is named, not enveloped away.
  r.cases[2].u_full[3] = kNan;
  const auto refused = envelope(r, combos);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "envelope: combination 2 (counted from 0) gives the displacement rx of node 5 NaN; a "
            "combined value must be a finite number");
}

TEST(Envelope, OneCombinationGivesTwoCopiesAndBadListsAreRefused) {
  const Results r = three_cases();
  const std::vector<std::vector<CaseTerm>> one{{{0, 1.0}, {1, 2.0}}};
  const auto env = envelope(r, one);
  ASSERT_TRUE(env.has_value());
  // With one combination the minimum and the maximum coincide: the first displacement is 1000 + 2
  // * 2000 = 5000 in both states.
  EXPECT_EQ(env->cases[0].u_full, env->cases[1].u_full);
  EXPECT_EQ(env->cases[0].u_full, combine_cases(r, one[0])->u_full);

  EXPECT_FALSE(envelope(r, {}).has_value());
  // One empty term list refuses the whole envelope, even beside a valid combination.
  const std::vector<std::vector<CaseTerm>> with_empty{{{0, 1.0}}, {}};
  EXPECT_FALSE(envelope(r, with_empty).has_value());
  const std::vector<std::vector<CaseTerm>> out_of_range{{{0, 1.0}}, {{7, 1.0}}};
  EXPECT_FALSE(envelope(r, out_of_range).has_value());
  // Combinations of different shape cannot be enveloped component by component.
  Results uneven = three_cases();
  // Case 1 is left with 11 reactions against 12 in case 0, so one entry would have no counterpart
  // to be compared with.
  uneven.cases[1].reactions.pop_back();
  const std::vector<std::vector<CaseTerm>> misshapen{{{0, 1.0}}, {{1, 1.0}}};
  EXPECT_FALSE(envelope(uneven, misshapen).has_value());
}

TEST(Envelope, State0HoldsTheLeastInternalForceAtBothEnds) {
  // Every stored end force grows with the case, so the internal force at the origin (the
  // stored value negated) is least in the last case and greatest in the first.
  const Results r = three_cases();
  const std::vector<std::vector<CaseTerm>> combos{{{0, 1.0}}, {{1, 1.0}}, {{2, 1.0}}};
  const auto env = envelope(r, combos);
  ASSERT_TRUE(env.has_value());
  for (std::size_t b = 0; b < 2; ++b) {
    const BarForces& lo = env->cases[0].bar_forces[b];
    const BarForces& hi = env->cases[1].bar_forces[b];
    for (std::size_t k = 0; k < 6; ++k) {
      EXPECT_EQ(lo.f_local[k], r.cases[2].bar_forces[b].f_local[k]);
      EXPECT_EQ(hi.f_local[k], r.cases[0].bar_forces[b].f_local[k]);
      // At the extremity the stored value is compared as it stands. For bar 0 and k = 0 the cases
      // store 1006, 2006 and 3006, so the minimum state takes 1006 from case 0, whereas at the
      // origin it takes 3000 from case 2.
      EXPECT_EQ(lo.f_local[6 + k], r.cases[0].bar_forces[b].f_local[6 + k]);
      EXPECT_EQ(hi.f_local[6 + k], r.cases[2].bar_forces[b].f_local[6 + k]);
      // Displacements are not sign-changed: the least stored value at either end.
      EXPECT_EQ(lo.d_local[k], r.cases[2].bar_forces[b].d_local[k]);
    }
    // The order is checked at the two ends alone. Both envelope states carry the span load of the
    // first combination, so sorted end forces say nothing certain about the points between; those
    // are read through the kept combinations in a later test.
    for (const double xi : {0.0, 1.0}) {
      for (std::size_t k = 0; k < 6; ++k) {
        const auto comp = static_cast<ForceComponent>(k);
        EXPECT_LE(lo.force_at(comp, xi), hi.force_at(comp, xi)) << b << ' ' << xi << ' ' << k;
      }
    }
  }
}

TEST(Envelope, RefusalsSayWhyAndNameTheTerm) {
  Results nonlinear = three_cases();
  nonlinear.cases[1].non_superposable = true;
  const Results r = three_cases();
  const std::vector<std::vector<CaseTerm>> two{{{0, 1.0}}, {{1, 1.0}}};
  // This record has two states, the minimum at 0 and the maximum at 1, so index 2 in the table
  // below lies past its end.
  const Results env = envelope(r, two).value();
  const std::string envelope_state =
      " of an envelope, which is not superposable: combine the load cases first, then take the "
      "envelope of the combinations";
  const std::string nonlinear_state =
      "case 1 holds the results of a nonlinear analysis or of a construction stage, which are not "
      "superposable";
  struct CombineCase {
    // Points at one of the records declared above, which must outlive the table.
    const Results* record;
    std::vector<CaseTerm> terms;
    std::string text;
  };
  // The second row names case 1 before case 0 and its message speaks of case 1: the states are
  // examined in the order of the terms, not in that of the record.
  const std::vector<CombineCase> combined{
      {&env, {{0, 1.0}}, "combine: case 0 is the minimum" + envelope_state},
      {&env, {{1, 1.0}, {0, 1.0}}, "combine: case 1 is the maximum" + envelope_state},
      {&nonlinear, {{0, 1.0}, {1, 1.0}}, "combine: " + nonlinear_state},
      // An index past the end is tested before any state's kind.
      {&env, {{0, 1.0}, {2, 1.0}}, "combine: a case index is out of range"},
      {&r, {{0, 1.0}, {1, kNan}},
       "combine: term 1 (counted from 0) has the factor NaN; a factor must be a finite number"},
      {&r, {{0, -std::numeric_limits<double>::infinity()}},
       "combine: term 0 (counted from 0) has the factor -inf; a factor must be a finite number"},
      // Finite factors whose sum overflows: the first value past the largest double is named
      // (node 5 is the first node, its dx the first displacement).
      {&r, {{0, 1e308}, {0, 1e308}},
       "combine: the combined displacement dx of node 5 is inf; a combined value must be a "
       "finite number"},
      {&r, {{0, -1e308}, {0, -1e308}},
       "combine: the combined displacement dx of node 5 is -inf; a combined value must be a "
       "finite number"},
  };
  for (const CombineCase& c : combined) {
    const auto out = combine(*c.record, c.terms);
    ASSERT_FALSE(out.has_value()) << c.text;
    EXPECT_EQ(out.error().message(), c.text);
  }
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct EnvelopeCase {
    const Results* record;
    std::vector<std::vector<CaseTerm>> combos;
    std::string text;
  };
  // In the second row combination 1 names the missing case 7, yet the message reports the infinite
  // factor of combination 0. The generic text about a case index is expected where the factors are
  // finite.
  const std::vector<EnvelopeCase> enveloped{
      {&r, {{{0, 1.0}}, {{0, 1.35}, {1, kNan}}},
       "envelope: term 1 of combination 1 (counted from 0) has the factor NaN; a factor must be a "
       "finite number"},
      {&r, {{{0, -kInf}}, {{7, 1.0}}},
       "envelope: term 0 of combination 0 (counted from 0) has the factor -inf; a factor must be a "
       "finite number"},
      {&nonlinear, {{{0, 1.0}}, {{1, 1.0}}}, "envelope: " + nonlinear_state},
      {&env, {{{1, 1.0}}}, "envelope: case 1 is the maximum" + envelope_state},
      {&r, {{{0, 1.0}}, {{3, 1.0}}},
       "envelope: a case index is out of range, a source is non-superposable, or no combos given"},
      {&r, {{{0, 1.0}}, {{1, 1e308}, {2, 1e308}}},
       "envelope: combination 1 (counted from 0) gives the displacement dx of node 5 inf; a "
       "combined value must be a finite number"},
  };
  for (const EnvelopeCase& c : enveloped) {
    const auto out = envelope(*c.record, c.combos);
    ASSERT_FALSE(out.has_value()) << c.text;
    EXPECT_EQ(out.error().message(), c.text);
  }
}

TEST(Combine, AnOverflowAnywhereIsNamed) {
  // Only one value of case 0 is large enough to overflow at a factor of 1e300 × 2.
  struct Case {
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*enlarge)(CaseResults&);
    std::string quantity;
  };
  // The positions decode as six components per node or bar end: u_full[9] is 6 + 3, hence rx of
  // the second node, and f_local[11] is 6 + 5, hence Mz at the extremity. Bars 40 and 41 are at
  // positions 0 and 1.
  const std::vector<Case> cases{
      {[](CaseResults& s) { s.u_full[9] = 1e10; }, "displacement rx of node 9"},
      {[](CaseResults& s) { s.reactions[2] = -1e10; }, "reaction dz of node 5"},
      {[](CaseResults& s) { s.bar_forces[1].f_local[11] = 1e10; }, "end force Mz at the extremity of bar 41"},
      {[](CaseResults& s) { s.bar_forces[0].d_local[4] = 1e10; }, "end displacement ry at the origin of bar 40"},
      {[](CaseResults& s) { s.bar_forces[1].span_load[3] = 1e10; }, "span load of bar 41"},
  };
  for (const Case& c : cases) {
    Results r = three_cases();
    for (CaseResults& s : r.cases) {
      // Scaled values stay below 1e-8, so the total factor of 2e300 leaves them under 2e292. The
      // enlarged 1e10 would become 2e310, past the largest double of about 1.8e308.
      for (double& v : s.u_full) v *= 1e-12;
      for (double& v : s.reactions) v *= 1e-12;
      for (BarForces& b : s.bar_forces) {
        for (double& v : b.f_local) v *= 1e-12;
        for (double& v : b.d_local) v *= 1e-12;
        for (double& v : b.span_load) v *= 1e-12;
      }
    }
    // Must follow the scaling: shrunk by 1e-12 as well, 1e10 would be 1e-2 and the combination
    // would stay finite.
    c.enlarge(r.cases[0]);
    const std::vector<CaseTerm> terms{{0, 1e300}, {0, 1e300}};
    const auto out = combine(r, terms);
    ASSERT_FALSE(out.has_value()) << c.quantity;
    // The reaction row is enlarged with -1e10, so its overflow goes to -inf; the other rows go to
    // +inf.
    const double sign = c.quantity.starts_with("reaction") ? -1.0 : 1.0;
    EXPECT_EQ(out.error().message(),
              "combine: the combined " + c.quantity + " is " + (sign > 0 ? "inf" : "-inf") +
                  "; a combined value must be a finite number");
  }
}

TEST(Envelope, ReadsBetweenBarEndsTakeEachCombinationsOwnValue) {
  const Results r = three_cases();
  const std::vector<std::vector<CaseTerm>> combos{{{0, 1.0}, {2, -0.5}}, {{1, 1.5}}, {{2, 1.0}, {0, 0.25}}};
  const Results env = envelope(r, combos).value();
  ASSERT_NE(env.envelope_members, nullptr);
  for (std::size_t b = 0; b < 2; ++b) {
    // One entry per combination for the bar at position b, in the order of `combos`. Each must
    // equal the bar that combine_cases gives for that combination on its own.
    const std::vector<BarForces> bars = member_bars(*env.envelope_members, b);
    ASSERT_EQ(bars.size(), combos.size());
    std::array<double, 3> my{};
    for (std::size_t c = 0; c < combos.size(); ++c) {
      const CaseResults combined = combine_cases(r, combos[c]).value();
      const BarForces& own = combined.bar_forces[b];
      EXPECT_EQ(bars[c].f_local, own.f_local);
      EXPECT_EQ(bars[c].span_load, own.span_load);
      EXPECT_EQ(bars[c].eiy, own.eiy);
      my[c] = own.force_at(ForceComponent::My, 0.3);
    }
    const auto read = [](const BarForces& f) { return f.force_at(ForceComponent::My, 0.3); };
    // The expected extreme is taken over My at 0.3 of each combination, computed from that
    // combination's own end forces and span load. Reading the envelope state's own bar would mix
    // end forces of different combinations with the span load of the first.
    EXPECT_EQ(envelope_read(env, 0, b, read), *std::ranges::min_element(my));
    EXPECT_EQ(envelope_read(env, 1, b, read), *std::ranges::max_element(my));
  }
  const std::vector<double> values{kNan, 2.0, -1.0, kNan};
  // NaN entries are passed over while a number remains: state 0 takes the least, -1, and state 1
  // the greatest, 2. With nothing but NaN the result is NaN.
  EXPECT_EQ(envelope_extreme(0, values), -1.0);
  EXPECT_EQ(envelope_extreme(1, values), 2.0);
  const std::vector<double> nothing{kNan, kNan};
  EXPECT_TRUE(std::isnan(envelope_extreme(0, nothing)));
}

TEST(EtatEnvelope, RecordKeepsEachStateAsItStands) {
  // Staged states whose sections differ: each is read with its own rigidities.
  CaseResults later = numbered_case(1);
  // numbered_case(1) gives 20 here, so 777 can come from nowhere but this state.
  later.bar_forces[0].eiy = 777.0;
  const std::vector<CaseResults> states{numbered_case(0), later};
  const Results like = three_cases();
  const auto record = etat_envelope_record(like, states);
  ASSERT_TRUE(record.has_value());
  // `like` supplies the node index, while its three cases stay out of the record: the two states
  // below give two members.
  EXPECT_EQ(record->node_index, like.node_index);
  ASSERT_NE(record->envelope_members, nullptr);
  const std::vector<BarForces> bars = member_bars(*record->envelope_members, 0);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[1].eiy, 777.0);
  EXPECT_EQ(bars[1].f_local, later.bar_forces[0].f_local);
  // The origin forces stored are 1000 and 2000, so the internal ones are -1000 and -2000, and the
  // minimum state takes the stored 2000 of `later`.
  EXPECT_EQ(record->cases[0].bar_forces[0].f_local[0], later.bar_forces[0].f_local[0]);
  EXPECT_EQ(etat_envelope_record(like, {}).error().message(),
            "phasage envelope selection is empty: no ETAT state to envelope (an envelope of zero "
            "states has no extreme)");
}

TEST(EtatEnvelope, RefusesEmptyAndMisshapenSelections) {
  EXPECT_EQ(etat_envelope({}).error().message(),
            "phasage envelope selection is empty: no ETAT state to envelope (an envelope of "
            "zero states has no extreme)");
  const std::string shape =
      "phasage envelope states differ in shape (DOF count or bar set): they cannot be "
      "enveloped component-wise";
  CaseResults other_bar = numbered_case(1);
  other_bar.bar_forces[1].bar = 77;
  CaseResults short_u = numbered_case(1);
  short_u.u_full.pop_back();
  CaseResults fewer_bars = numbered_case(1);
  fewer_bars.bar_forces.pop_back();
  // Each odd state departs from the first in one respect: a bar number of 77 instead of 41, 11
  // displacements instead of 12, or one bar instead of two. All three give the same message.
  for (const CaseResults& odd : {other_bar, short_u, fewer_bars}) {
    const std::vector<CaseResults> states{numbered_case(0), odd};
    const auto e = etat_envelope(states);
    ASSERT_FALSE(e.has_value());
    EXPECT_EQ(e.error().message(), shape);
  }
}

TEST(EtatEnvelope, SingleStateYieldsFlaggedCopies) {
  const std::vector<CaseResults> one{numbered_case(0)};
  const auto e = etat_envelope(one);
  ASSERT_TRUE(e.has_value());
  for (const CaseResults* s : {&e->first, &e->second}) {
    EXPECT_EQ(s->u_full, one[0].u_full);
    EXPECT_EQ(s->bar_forces[0].f_local, one[0].bar_forces[0].f_local);
    EXPECT_EQ(s->case_id, kSynthesizedCaseId);
    // The flag is set even though both copies hold the values of a real state, so the result does
    // not depend on how many states were selected.
    EXPECT_TRUE(s->non_superposable);
  }
}

}  // namespace
}  // namespace ksn::analysis
