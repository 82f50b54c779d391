// The unit-load sweep: closed forms on a simply supported beam, refusals and their order,
// effects without a target, and bit-identical ordinates across thread counts and column batches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "influence_fixture.hpp"
#include "ksn/analysis/influence_line.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

// Runs the unit-load sweep on the fixture beam, where each listed node is a load position and
// yields one ordinate in the same order. Accepted calls are unwrapped and compared with beam
// formulas or with each other; refused ones are compared by message, which also fixes which check
// speaks first. The last test turns to a finer beam, so that the load columns no longer fit in one
// batch, and asks for equal bits instead of closeness.
TEST(InfluenceLine, ReactionDisplacementAndMomentMatchClosedForms) {
  const model::Model m = simple_beam();
  const auto nodes = beam_nodes();
  const auto reaction = influence_line(m, ReactionEffect{1, 2}, nodes, 2).value();
  const auto disp = influence_line(m, DisplacementEffect{6, 2}, nodes, 2).value();
  const auto moment = influence_line(m, BarForceEffect{5, 1.0, 4}, nodes, 2).value();
  ASSERT_EQ(reaction.values.size(), 11u);
  EXPECT_EQ(reaction.load_nodes, nodes);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Ten bars over 10 m put node i + 1 at x = i.
    const double x = static_cast<double>(i);
    EXPECT_EQ(reaction.x[i], x);
    EXPECT_NEAR(reaction.values[i], -(1.0 - x / kSpan), 1e-9) << i;
    // The deflection and moment formulas hold for a load left of midspan, so the right half is not
    // compared with them.
    if (x <= kSpan / 2) {
      // Midspan deflection under a unit load at x; at x = 5 it is 1000 / (48 * 2.1e7), about
      // 9.9e-7, which is why the tolerance is as small as 1e-14.
      const double maxwell = x * (3 * kSpan * kSpan - 4 * x * x) / (48 * kBeamEI);
      EXPECT_NEAR(disp.values[i], maxwell, 1e-9 * 1e-5) << i;
      EXPECT_NEAR(std::fabs(moment.values[i]), x / 2, 1e-9) << i;
    }
  }
  // A load standing right on the support goes into it whole, so this ordinate is expected exactly,
  // without a tolerance.
  EXPECT_EQ(reaction.values[0], -1.0);
  EXPECT_NEAR(std::fabs(moment.values[5]), kSpan / 4, 1e-9);
}

TEST(InfluenceLine, RefusalsComeInOrder) {
  model::Model m = simple_beam();
  const auto nodes = beam_nodes();
  EXPECT_EQ(influence_line(m, ReactionEffect{1, 2}, nodes, 6).error().message(),
            "assembly error: unsupported: influence_line load_comp=6 must be a SPATIALE DOF index in 0..5");
  // The load component stays at the bad value 6, so getting the cable text now proves that the
  // cable check runs before the component check.
  m.cables.push_back(model::CableElement{1, 1, 2, 1.0, 1e6, 0.0});
  EXPECT_EQ(influence_line(m, ReactionEffect{1, 2}, nodes, 6).error().message(),
            "model carries cable elements, which the influence-line/moving-load unit sweep cannot represent "
            "(an exact catenary is a geometric nonlinearity; cables are consumed only by solve_cable_static). "
            "Lifted by: tangent-state influence products about a converged solve_cable_static state");
  // The beam has nodes 1 to 11, so 99 is unknown. A fresh beam is needed because m now holds a
  // cable and would be refused for that.
  const std::vector<std::int64_t> missing{1, 99};
  const auto refused = influence_line(simple_beam(), ReactionEffect{1, 2}, missing, 2);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("model error: ")) << refused.error().message();
}

TEST(InfluenceLine, EffectsWithoutATargetAreRefusedNamingIt) {
  const model::Model m = simple_beam();
  const auto nodes = beam_nodes();
  // Each case has one fault and is otherwise valid for bars 1 to 10 and nodes 1 to 11, so the text
  // can come from no other check. Node 6 exists but has no support, which separates the two
  // reaction refusals.
  const struct {
    InfluenceEffect effect;
    const char* text;
  } cases[] = {
      {BarForceEffect{150, 1.0, 4}, "influence effect: bar 150 is not a bar of the model"},
      {BarForceEffect{5, 0.5, 6}, "influence effect: comp 6 is not a component index in 0..5"},
      // An abscissa in metres, or a NaN, would read a force extrapolated past the bar's ends.
      {BarForceEffect{5, 1.5, 4}, "influence effect: xi 1.5 is not a relative abscissa along the bar in [0, 1]"},
      {BarForceEffect{5, -0.25, 4}, "influence effect: xi -0.25 is not a relative abscissa along the bar in [0, 1]"},
      {BarForceEffect{5, std::nan(""), 4},
       "influence effect: xi NaN is not a relative abscissa along the bar in [0, 1]"},
      {ReactionEffect{99, 2}, "influence effect: node 99 is not a node of the model"},
      {ReactionEffect{6, 2},
       "influence effect: node 6 is not a supported node of the model (a reaction needs a support)"},
      {DisplacementEffect{99, 2}, "influence effect: node 99 is not a node of the model"},
      {DisplacementEffect{3, 6}, "influence effect: comp 6 is not a component index in 0..5"},
  };
  for (const auto& c : cases) {
    const auto line = influence_line(m, c.effect, nodes, 2);
    // Stops the test here if a case was accepted, since the next line reads the error.
    ASSERT_FALSE(line) << c.text;
    EXPECT_EQ(line.error().message(), c.text);
  }
}

TEST(InfluenceLine, TargetsWithAGenuinelyZeroEffectAndEmptyNodes) {
  const model::Model m = simple_beam();
  const auto nodes = beam_nodes();
  // The pinned node does not move, and no vertical unit load pulls along the axis.
  EXPECT_EQ(influence_line(m, DisplacementEffect{1, 2}, nodes, 2).value().values, std::vector<double>(11, 0.0));
  // The axial force comes out of the solve, so rounding is allowed, unlike the exact zeros of the
  // held node.
  const auto axial = influence_line(m, BarForceEffect{5, 0.5, 0}, nodes, 2).value();
  for (const double v : axial.values) EXPECT_NEAR(v, 0.0, 1e-9);
  // No load nodes is a valid request with an empty line as its answer, not a refusal.
  const auto empty = influence_line(m, ReactionEffect{1, 2}, {}, 2).value();
  EXPECT_TRUE(empty.x.empty() && empty.values.empty() && empty.load_nodes.empty());
  // A repeated node is kept and gives two ordinates, which must agree exactly.
  const std::vector<std::int64_t> twice{6, 6};
  const auto dup = influence_line(m, DisplacementEffect{6, 2}, twice, 2).value();
  EXPECT_EQ(dup.values[0], dup.values[1]);
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  // The sizes are compared first so that memcmp cannot read past the shorter vector.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(InfluenceLine, BitIdenticalAcrossThreadsAndColumnBatches) {
  // 151 load nodes in batches of 64 make 64 + 64 + 23, so a partly filled last batch is covered
  // too.
  constexpr int n = 150;
  const model::Model m = simple_beam(n);
  const auto nodes = beam_nodes(n);
  const InfluenceEffect effects[] = {ReactionEffect{n + 1, 2}, BarForceEffect{40, 0.3, 4}};
  for (const InfluenceEffect& e : effects) {
    const auto one = pool::with_threads(1, [&] { return influence_line(m, e, nodes, 2).value(); });
    const auto all = influence_line(m, e, nodes, 2).value();
    const auto batched = influence_line_batched(m, e, nodes, 2, 64).value();
    EXPECT_TRUE(same_bits(one.values, all.values));
    EXPECT_TRUE(same_bits(one.values, batched.values));
  }
  // The batch takes all 1000 columns when the first argument is small, shrinks to 128 as it grows,
  // and is still 64 wide at 2^30.
  EXPECT_EQ(unit_batch_columns(100, 1000), 1000u);
  EXPECT_EQ(unit_batch_columns(100000, 1000), 128u);
  EXPECT_EQ(unit_batch_columns(std::size_t{1} << 30, 1000), 64u);
}

}  // namespace
}  // namespace ksn::analysis
