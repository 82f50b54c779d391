// Results record: node lookups, and in-span forces and displacements of a bar checked
// against statics and the clamped-beam deflection of its span load.
#include "ksn/analysis/results.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ksn::analysis {
namespace {

constexpr double kTol = 1e-9;

std::vector<model::Node> three_nodes() {
  return {model::Node{7, {0.0, 0.0, 0.0}}, model::Node{-2, {1.0, 0.0, 0.0}},
          model::Node{30, {2.0, 0.0, 0.0}}};
}

// State `c` holds 100·c + i in u_full[i] and its negative in reactions[i].
CaseResults numbered_case(int c, std::size_t n_nodes) {
  CaseResults out;
  for (std::size_t i = 0; i < 6 * n_nodes; ++i) {
    out.u_full.push_back(100.0 * c + static_cast<double>(i));
    out.reactions.push_back(-(100.0 * c + static_cast<double>(i)));
  }
  out.case_id = static_cast<std::uint64_t>(c + 1);
  return out;
}

TEST(ResultsNodeQueries, ReadSixValuesPerNodeInNodeListOrder) {
  const auto nodes = three_nodes();
  const Results r({numbered_case(0, 3), numbered_case(1, 3)}, nodes);
  EXPECT_EQ(r.dofs_per_node, 6u);
  EXPECT_EQ(r.node_index.size(), 3u);

  struct Q {
    std::size_t case_pos;
    std::int64_t node;
    std::size_t dof;
    std::optional<double> disp;
  };
  const std::vector<Q> table = {
      {0, 7, 0, 0.0},          {0, 7, 5, 5.0},   {0, -2, 0, 6.0},   {0, 30, 2, 14.0},
      {1, -2, 4, 110.0},       {1, 30, 5, 117.0},
      {0, 7, 6, std::nullopt},  // DOF index past rz
      {2, 7, 0, std::nullopt},  // case position equal to the number of cases
      {0, 8, 0, std::nullopt},  // unknown node id
      {0, 2, 0, std::nullopt},  // an id equal to a position is not a node id
  };
  for (const Q& q : table) {
    SCOPED_TRACE("case " + std::to_string(q.case_pos) + " node " + std::to_string(q.node) +
                 " dof " + std::to_string(q.dof));
    EXPECT_EQ(r.node_disp(q.case_pos, q.node, q.dof), q.disp);
    const std::optional<double> reaction =
        q.disp ? std::optional<double>(-*q.disp) : std::nullopt;
    EXPECT_EQ(r.reaction(q.case_pos, q.node, q.dof), reaction);
  }
}

TEST(ResultsNodeQueries, ModelWithoutNodesAnswersAbsent) {
  const Results r({CaseResults{}}, {});
  EXPECT_TRUE(r.node_index.empty());
  EXPECT_EQ(r.node_disp(0, 0, 0), std::nullopt);
  EXPECT_EQ(r.reaction(0, 1, 2), std::nullopt);
}

TEST(ResultsNodeQueries, VectorTooShortForAKnownNodeIsAnInternalError) {
  const auto nodes = three_nodes();
  CaseResults c = numbered_case(0, 3);
  c.reactions.resize(12);  // missing the third node's values
  const Results r({c}, nodes);
  EXPECT_EQ(r.reaction(0, -2, 5), -11.0);
  EXPECT_THROW((void)r.reaction(0, 30, 0), std::logic_error);
  EXPECT_EQ(r.node_disp(0, 30, 0), 12.0);
}

// Per unit length along local k: c0 + c1·ξ + c2·ξ².
struct SpanLoad {
  double c0, c1, c2;
  // ∫0^ξ q(s) ds and ∫0^ξ (ξ − s) q(s) ds, in units of ξ.
  double resultant(double xi) const { return c0 * xi + c1 * xi * xi / 2 + c2 * xi * xi * xi / 3; }
  double moment(double xi) const {
    return c0 * xi * xi / 2 + c1 * xi * xi * xi / 6 + c2 * xi * xi * xi * xi / 12;
  }
};

// A bar in equilibrium: origin end forces and span loads chosen freely, extremity end forces
// from the statics of the whole bar.
struct LoadedBar {
  double length = 2.5;
  std::array<double, 6> origin{3.0, -1.5, 2.0, 0.7, -4.0, 6.0};
  SpanLoad qx{0.4, -0.3, 0.2}, qy{-2.0, 1.2, 0.8}, qz{1.5, -0.9, 2.4};

  // Internal forces by statics of the part [0, ξ]: N, Ty, Tz, My, Mz.
  double n(double xi) const { return -origin[0] - length * qx.resultant(xi); }
  double ty(double xi) const { return -origin[1] - length * qy.resultant(xi); }
  double tz(double xi) const { return -origin[2] - length * qz.resultant(xi); }
  double my(double xi) const {
    return -origin[4] - xi * length * origin[2] - length * length * qz.moment(xi);
  }
  double mz(double xi) const {
    return -origin[5] + xi * length * origin[1] + length * length * qy.moment(xi);
  }

  BarForces record() const {
    BarForces b;
    b.bar = 5;
    b.length = length;
    for (std::size_t k = 0; k < 6; ++k) b.f_local[k] = origin[k];
    b.f_local[6] = n(1.0);
    b.f_local[7] = ty(1.0);
    b.f_local[8] = tz(1.0);
    b.f_local[9] = 999.0;  // torsion is read from the origin only
    b.f_local[10] = my(1.0);
    b.f_local[11] = mz(1.0);
    b.span_load = {qx.c0, qx.c1, qx.c2, qy.c0, qy.c1, qy.c2, qz.c0, qz.c1, qz.c2};
    return b;
  }
};

TEST(BarForcesInSpan, InternalForcesFollowStaticsOfTheCutBar) {
  const LoadedBar bar;
  const BarForces b = bar.record();
  for (double xi : {0.0, 0.25, 0.5, 0.8, 1.0, 1.5, -0.5}) {
    SCOPED_TRACE("xi " + std::to_string(xi));
    EXPECT_NEAR(b.force_at(ForceComponent::N, xi), bar.n(xi), kTol);
    EXPECT_NEAR(b.force_at(ForceComponent::Ty, xi), bar.ty(xi), kTol);
    EXPECT_NEAR(b.force_at(ForceComponent::Tz, xi), bar.tz(xi), kTol);
    EXPECT_EQ(b.force_at(ForceComponent::Mx, xi), -0.7);
    EXPECT_NEAR(b.force_at(ForceComponent::My, xi), bar.my(xi), kTol);
    EXPECT_NEAR(b.force_at(ForceComponent::Mz, xi), bar.mz(xi), kTol);
    const std::array<double, 6> all = b.forces_at(xi);
    for (std::size_t c = 0; c < 6; ++c) {
      EXPECT_EQ(all[c], b.force_at(static_cast<ForceComponent>(c), xi));
    }
  }
  // The ends reproduce the end forces exactly: −F at the origin, F at the extremity.
  EXPECT_EQ(b.force_at(ForceComponent::N, 0.0), -b.f_local[0]);
  EXPECT_EQ(b.force_at(ForceComponent::N, 1.0), b.f_local[6]);
  EXPECT_EQ(b.force_at(ForceComponent::Mz, 0.0), -b.f_local[5]);
  EXPECT_EQ(b.force_at(ForceComponent::My, 1.0), b.f_local[10]);
}

TEST(BarForcesInSpan, SimplySupportedBeamUnderUniformLoadByHand) {
  // L = 4 m, q = 3 kN/m along local y and along local z: end shears −qL/2 = −6, no end moments.
  BarForces b;
  b.length = 4.0;
  b.f_local[1] = b.f_local[7] = -6.0;
  b.f_local[2] = b.f_local[8] = -6.0;
  b.span_load[3] = 3.0;
  b.span_load[6] = 3.0;
  EXPECT_DOUBLE_EQ(b.force_at(ForceComponent::Ty, 0.0), 6.0);
  EXPECT_DOUBLE_EQ(b.force_at(ForceComponent::Ty, 0.5), 0.0);
  EXPECT_DOUBLE_EQ(b.force_at(ForceComponent::Ty, 1.0), -6.0);
  EXPECT_DOUBLE_EQ(b.force_at(ForceComponent::Mz, 0.5), -6.0);  // −qL²/8
  EXPECT_DOUBLE_EQ(b.force_at(ForceComponent::My, 0.5), 6.0);   // +qL²/8
  EXPECT_DOUBLE_EQ(b.force_at(ForceComponent::Mz, 0.25), -4.5);  // −qL²·ξ(1−ξ)/2
}

TEST(BarForcesInSpan, NanLoadCoefficientPropagates) {
  BarForces b;
  b.length = 1.0;
  b.span_load[4] = std::nan("");
  EXPECT_TRUE(std::isnan(b.force_at(ForceComponent::Ty, 0.5)));
  EXPECT_TRUE(std::isnan(b.force_at(ForceComponent::Mz, 0.5)));
  EXPECT_EQ(b.force_at(ForceComponent::Tz, 0.5), 0.0);
}

TEST(BarDisplacementInSpan, EndInterpolationWithoutRigidities) {
  BarForces b;
  b.length = 2.0;
  b.f_local = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // ignored without rigidities
  b.span_load = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  b.d_local = {0.1, 0.0, 0.0, 0.02, 0.01, 0.01, 0.3, 0.0, 0.0, 0.06, 0.0, 0.0};
  const std::array<double, 6> mid = b.local_disp_at(0.5);
  EXPECT_NEAR(mid[0], 0.2, 1e-15);            // u linear
  EXPECT_NEAR(mid[3], 0.04, 1e-15);           // θx linear
  EXPECT_NEAR(mid[1], 2.0 * 0.01 / 8, 1e-15);  // v = L·θz1/8
  EXPECT_NEAR(mid[5], -0.25 * 0.01, 1e-15);    // θz = (1 − 4ξ + 3ξ²)·θz1
  EXPECT_NEAR(mid[2], -2.0 * 0.01 / 8, 1e-15);  // a positive θy lowers w
  EXPECT_NEAR(mid[4], -0.25 * 0.01, 1e-15);
  const std::array<double, 6> origin = b.local_disp_at(0.0);
  EXPECT_EQ(origin[4], 0.01);
  EXPECT_EQ(origin[5], 0.01);
}

// Clamped–clamped beam under c0 + c1·ξ + c2·ξ² (from EI·v'''' = q with zero end values and
// slopes), per unit EI and L⁴.
double clamped_deflection(const SpanLoad& q, double s) {
  const double bubble = s * s * (1 - s) * (1 - s);
  return bubble * (q.c0 / 24 + q.c1 * (s + 2) / 120 + q.c2 * (s * s + 2 * s + 3) / 360);
}

TEST(BarDisplacementInSpan, ClampedBeamDeflectionUnderSpanLoad) {
  const double l = 3.0, ei = 2.0e3;
  const SpanLoad qy{-2.0, 5.0, 3.0}, qz{1.0, -4.0, 6.0};
  BarForces b;
  b.length = l;
  b.eiz = ei;
  b.eiy = 2 * ei;
  // Only the sum of the end shears enters: it balances the total span load.
  b.f_local[1] = -0.3 * l * qy.resultant(1.0);
  b.f_local[7] = -0.7 * l * qy.resultant(1.0);
  b.f_local[2] = -0.6 * l * qz.resultant(1.0);
  b.f_local[8] = -0.4 * l * qz.resultant(1.0);
  b.span_load = {0.0, 0.0, 0.0, qy.c0, qy.c1, qy.c2, qz.c0, qz.c1, qz.c2};
  for (double s : {0.0, 0.2, 0.5, 0.7, 1.0}) {
    SCOPED_TRACE("xi " + std::to_string(s));
    const std::array<double, 6> d = b.local_disp_at(s);
    EXPECT_NEAR(d[1], l * l * l * l / ei * clamped_deflection(qy, s), 1e-12);
    EXPECT_NEAR(d[2], l * l * l * l / (2 * ei) * clamped_deflection(qz, s), 1e-12);
  }
  // Zero slopes at the clamped ends.
  for (double s : {0.0, 1.0}) {
    const std::array<double, 6> d = b.local_disp_at(s);
    EXPECT_NEAR(d[4], 0.0, 1e-12);
    EXPECT_NEAR(d[5], 0.0, 1e-12);
  }
}

TEST(BarDisplacementInSpan, ClampedBeamByHand) {
  // q = 12 along y on L = 2, EI = 1: midspan qL⁴/384EI; a triangular 0 → 12: qL⁴/768EI.
  BarForces uniform;
  uniform.length = 2.0;
  uniform.eiz = 1.0;
  uniform.f_local[1] = uniform.f_local[7] = -12.0;
  uniform.span_load[3] = 12.0;
  EXPECT_NEAR(uniform.local_disp_at(0.5)[1], 12.0 * 16.0 / 384.0, 1e-15);

  BarForces triangle;
  triangle.length = 2.0;
  triangle.eiz = 1.0;
  triangle.f_local[1] = -0.3 * 12.0;
  triangle.f_local[7] = -0.7 * 12.0;
  triangle.span_load[4] = 12.0;
  EXPECT_NEAR(triangle.local_disp_at(0.5)[1], 12.0 * 16.0 / 768.0, 1e-15);

  // Shear flexibility alone: midspan qL²/(8·GA), ends unmoved, end rotation −F/GA.
  BarForces shear;
  shear.length = 2.0;
  shear.gasy = 10.0;
  shear.f_local[1] = shear.f_local[7] = -12.0;
  EXPECT_NEAR(shear.local_disp_at(0.5)[1], 12.0 * 4.0 / 80.0, 1e-15);
  EXPECT_NEAR(shear.local_disp_at(1.0)[1], 0.0, 1e-15);
  EXPECT_NEAR(shear.local_disp_at(0.0)[5], 1.2, 1e-15);
}

TEST(BarDisplacementInSpan, RotationsAreTheSlopesOfTheDeflections) {
  // Every term on at once; θz = dv/dx and θy = −dw/dx, checked by central differences.
  BarForces b = LoadedBar{}.record();
  b.eiy = 800.0;
  b.eiz = 500.0;
  b.gasy = 3000.0;
  b.gasz = 2000.0;
  b.d_local = {0.01, 0.02, -0.03, 0.004, 0.005, -0.006, 0.02, -0.01, 0.04, 0.001, -0.002, 0.003};
  const double h = 1e-5;
  for (double xi : {0.1, 0.33, 0.5, 0.9, 1.3}) {
    SCOPED_TRACE("xi " + std::to_string(xi));
    const std::array<double, 6> d = b.local_disp_at(xi);
    const std::array<double, 6> ahead = b.local_disp_at(xi + h);
    const std::array<double, 6> behind = b.local_disp_at(xi - h);
    const double dx = 2 * h * b.length;
    EXPECT_NEAR(d[5], (ahead[1] - behind[1]) / dx, 1e-8);
    EXPECT_NEAR(d[4], -(ahead[2] - behind[2]) / dx, 1e-8);
    EXPECT_NEAR(d[3], (ahead[3] + behind[3]) / 2, 1e-12);
  }
  // The span and shear terms leave the end displacements unchanged.
  const std::array<double, 6> o = b.local_disp_at(0.0);
  const std::array<double, 6> e = b.local_disp_at(1.0);
  EXPECT_NEAR(o[1], 0.02, 1e-15);
  EXPECT_NEAR(o[2], -0.03, 1e-15);
  EXPECT_NEAR(e[1], -0.01, 1e-12);
  EXPECT_NEAR(e[2], 0.04, 1e-12);
}

}  // namespace
}  // namespace ksn::analysis
