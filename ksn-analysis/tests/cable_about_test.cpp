// Operations about a cable-aware tangent on a four-segment catenary: Maxwell reciprocity of
// the influence line, agreement with the linearised increment and with two cable-static
// solves, the refusals in order, and an indefinite operator.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cable_fixture.hpp"
#include "ksn/analysis/cable_about.hpp"
#include "ksn/analysis/static_solve.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

/// Anchors 1 (x = 0) and 5 (x = 100) fixed; nodes 2, 3, 4 at x = 25, 50, 75 held in rotation
/// only; four cables of 25.5 m between them; one case holding `loads`.
model::Model four_segment_catenary(std::vector<model::Load> loads = {}) {
  model::Model m = empty_frame();
  for (int i = 0; i <= 4; ++i) add_node(m, i + 1, 25.0 * i, 0.0, 0.0);
  add_support(m, 1, kFixed);
  add_support(m, 5, kFixed);
  // Cables give no rotational stiffness, so free rotations would make the tangent singular. Three
  // translations on three nodes leave nine equations.
  for (int i = 2; i <= 4; ++i) add_support(m, i, kRotationsBlocked);
  for (int i = 1; i <= 4; ++i) m.cables.push_back(model::CableElement{i, i, i + 1, 25.5, 1e9, 100.0});
  add_case(m, 1, std::move(loads));
  return m;
}

// The tests compare separate solves that differ by one unit of load, so convergence error has to
// stay far below that difference.
CableStaticOptions tight() {
  CableStaticOptions o;
  o.tol_rel = 1e-11;
  return o;
}

TangentState cable_tangent(const model::Model& m) {
  const CableStaticResults s = solve_cable_static(m, tight()).value();
  return TangentState::of_cable_state(m, s, {}).value();
}

// node is a model id; comp 0 and 1 select fx and fy, and any other value lands in fz.
model::Load unit(model::Id node, std::size_t comp, double value = 1.0) {
  model::Nodal f{node};
  (comp == 0 ? f.fx : comp == 1 ? f.fy : f.fz) = value;
  return f;
}

TEST(CableInfluenceAbout, IsReciprocalAndEqualsTheLinearisedIncrement) {
  const model::Model m = four_segment_catenary();
  const TangentState t = cable_tangent(m);
  const std::vector<std::int64_t> free_nodes{2, 3, 4};
  for (std::uint64_t i = 0; i < 3; ++i) {
    for (std::uint64_t j = 0; j < 3; ++j) {
      for (const std::int64_t a : free_nodes) {
        // One call gives displacement i of node a for a load j moved over the three free nodes;
        // values[b] belongs to free_nodes[b].
        const InfluenceLine line = cable_influence_about(m, t, a, i, free_nodes, j).value();
        for (std::size_t b = 0; b < 3; ++b) {
          // Maxwell: u_i(a) under a unit load j at b equals u_j(b) under a unit load i at a.
          const InfluenceLine back = cable_influence_about(m, t, free_nodes[b], j, std::vector<std::int64_t>{a}, i).value();
          EXPECT_NEAR(line.values[b], back.values[0], 1e-12 * (1.0 + std::abs(back.values[0])));
          const model::LoadCase live{2, std::nullopt, {unit(free_nodes[b], j)}};
          const auto du = linearized_increment_about(m, t, live).value();
          // The increment is a full vector with six slots per node, and ids run from 1 in storage
          // order, so node 3's vertical displacement (i = 2) is entry 14. The factor 1 + |x| keeps
          // the tolerance absolute for small values and relative for large ones.
          EXPECT_NEAR(line.values[b], du[6 * static_cast<std::size_t>(a - 1) + i], 1e-12 * (1.0 + std::abs(du[6 * (a - 1) + i])));
        }
      }
    }
  }
}

TEST(CableInfluenceAbout, MatchesTwoCableStaticSolves) {
  const model::Model m = four_segment_catenary();
  const TangentState t = cable_tangent(m);
  const std::vector<double> u0 = solve_cable_static(m, tight())->results.cases[0].u_full;
  const double p = 1.0;  // against 10 kN of cable weight: a small load
  for (std::size_t comp : {0u, 1u, 2u}) {
    const auto loaded = solve_cable_static(four_segment_catenary({unit(3, comp, p)}), tight());
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    const std::vector<double>& u1 = loaded->results.cases[0].u_full;
    const InfluenceLine line = cable_influence_about(m, t, 2, comp, std::vector<std::int64_t>{3}, comp).value();
    // Entry 6 + comp belongs to node 2, while the load sits on node 3. A forward difference
    // carries an error proportional to p, which the 1e-4 relative tolerance has to cover.
    const double fd = (u1[6 + comp] - u0[6 + comp]) / p;
    EXPECT_NEAR(line.values[0], fd, 1e-4 * std::abs(fd)) << comp;
    // x is the position of the load node, 50 for node 3, not of the observed node at 25.
    EXPECT_EQ(line.x, std::vector<double>{50.0});
  }
}

TEST(CableInfluenceAbout, RefusesInOrder) {
  const model::Model m = four_segment_catenary();
  const TangentState t = cable_tangent(m);
  model::Model beam = m;
  beam.cables.clear();
  add_bar(beam, 1, 1, 2);
  // Made from the same model and the same solved state as the cable tangent, so the kind of
  // tangent is what gets it refused.
  const TangentState frame = TangentState::of_static_case(m, solve_cable_static(m, tight())->results, 0).value();
  model::Model moved = m;
  // Storage position 2 is node 3; shifting it makes the model differ from the one the tangent was
  // taken on.
  moved.nodes[2].pos.y = 0.5;
  const std::vector<std::int64_t> sweep{2, 3, 4};
  struct Case {
    std::string name;
    std::expected<InfluenceLine, SuspensionError> got;
    std::string text;
  };
  const std::string not_cable =
      "the tangent is not a cable-aware CableState snapshot — build it with TangentState::of_cable_state (a frame "
      "tangent would silently drop the cable coupling)";
  // Several rows break more than one rule, so the text shows which check comes first: components
  // before the empty sweep, and the sweep before the kind of tangent. Load nodes are taken in
  // sweep order, so 2, 8, 7 names 8.
  const std::vector<Case> cases{
      {"rotation first", cable_influence_about(m, frame, 2, 3, {}, 0),
       "bad suspension options: cable_influence_about: components must be translations 0..2"},
      {"rotation load", cable_influence_about(m, t, 2, 0, sweep, 4),
       "bad suspension options: cable_influence_about: components must be translations 0..2"},
      {"empty sweep", cable_influence_about(m, frame, 2, 0, {}, 0),
       "bad suspension options: cable_influence_about: empty load-node sweep"},
      {"frame tangent", cable_influence_about(m, frame, 2, 0, sweep, 0), not_cable},
      {"moved node", cable_influence_about(moved, t, 2, 0, sweep, 0), "tangent consumer failed: "},
      {"observed node", cable_influence_about(m, t, 9, 0, sweep, 0), "camber target references missing node 9"},
      {"middle load node", cable_influence_about(m, t, 2, 0, std::vector<std::int64_t>{2, 8, 7}, 0),
       "camber target references missing node 8"},
      {"blocked", cable_influence_about(m, t, 1, 2, sweep, 0),
       "camber target on node 1: its vertical translation is blocked by a support, so the profile there cannot "
       "respond to fabrication camber (zero sensitivity row — the target is out of reach)"},
  };
  for (const Case& c : cases) {
    // Only the start is compared, since the text for the moved node goes on after its prefix.
    ASSERT_FALSE(c.got.has_value()) << c.name;
    EXPECT_EQ(c.got.error().message().substr(0, c.text.size()), c.text) << c.name;
  }
  // Index 4 is the moved-node row; inserting a row above it would redirect this check.
  EXPECT_NE(cases[4].got.error().message().find("structural fingerprint 0x"), std::string::npos);
  // A blocked load-node component reads 0.
  EXPECT_EQ(cable_influence_about(m, t, 3, 2, std::vector<std::int64_t>{1}, 2)->values, std::vector<double>{0.0});

  model::SupportDisp sink{1};
  sink.dz = -0.01;
  const model::LoadCase settle{2, std::nullopt, {sink}};
  EXPECT_EQ(linearized_increment_about(m, t, settle).error().message(),
            "the live increment case prescribes support displacements — not representable in the linearized "
            "one-solve surface; drive settlements through the staged (solve_cable_static_about / timeline) path");
  // The same settlement with a frame tangent gives the tangent's refusal, so that check precedes
  // the look at the loads.
  EXPECT_EQ(linearized_increment_about(m, frame, settle).error().message(), not_cable);
  // No loads give a zero vector over the full model, 5 nodes times 6.
  EXPECT_EQ(linearized_increment_about(m, t, model::LoadCase{3, std::nullopt, {}}).value(), std::vector<double>(30, 0.0));
}

TEST(CableInfluenceAbout, AcceptsAnIndefiniteOperator) {
  const model::Model m = four_segment_catenary();
  TangentState t = cable_tangent(m);
  std::vector<solver::Triplet> diag;
  for (std::size_t q = 0; q < 9; ++q) diag.push_back({q, q, q % 2 == 0 ? 2.0 : -4.0});
  // Only the operator is swapped; the rest of the snapshot still matches the model, so the call
  // reaches the solve. The signs alternate, which a factorisation restricted to positive definite
  // matrices would refuse.
  t.op = solver::CscMatrix::from_triplets(9, 9, diag).value();
  // Node 2's x is equation 0 (+2), its y equation 1 (-4).
  EXPECT_EQ(cable_influence_about(m, t, 2, 0, std::vector<std::int64_t>{2}, 0)->values, std::vector<double>{0.5});
  EXPECT_EQ(cable_influence_about(m, t, 2, 1, std::vector<std::int64_t>{2}, 1)->values, std::vector<double>{-0.25});
  // With no stored entries the operator is singular, and that must surface as a solve error rather
  // than as numbers.
  t.op = solver::CscMatrix::from_triplets(9, 9, {}).value();
  EXPECT_NE(cable_influence_about(m, t, 2, 0, std::vector<std::int64_t>{2}, 0).error().message().find(
                "tangent consumer failed: solve error: "),
            std::string::npos);
}

}  // namespace
}  // namespace ksn::analysis
