// Support frames of the nodes and element matrices turned into them.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <numbers>

#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/elements/bar_frame.hpp"
#include "ksn/elements/bar_stiffness.hpp"

namespace ksn::assembly {
namespace {

using elements::Mat12;
using elements::Mat6;
using Eigen12 = Eigen::Matrix<double, 12, 12, Eigen::RowMajor>;
using Eigen6 = Eigen::Matrix<double, 6, 6, Eigen::RowMajor>;

Eigen12 to_eigen(const Mat12& m) { return Eigen::Map<const Eigen12>(m.data.data()); }
Eigen6 to_eigen(const Mat6& m) { return Eigen::Map<const Eigen6>(m.data.data()); }

model::Support rigid(model::Id node, std::array<bool, 6> blocked,
                     std::optional<double> rot_alpha) {
  return {node, blocked, model::Rigid{}, rot_alpha};
}

constexpr std::array<bool, 6> kAll{true, true, true, true, true, true};
constexpr std::array<bool, 6> kNone{};

TEST(SupportFrames, OneFramePerNodeWithANonZeroAngle) {
  model::Model m;
  for (int i = 0; i < 6; ++i) m.nodes.push_back({i + 1, {1.0 * i, 0.0, 0.0}});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  m.supports = {
      rigid(1, kAll, std::nullopt),
      rigid(2, kNone, 0.0),
      rigid(3, kNone, std::numbers::pi / 2.0),
      rigid(4, kNone, 0.2),
      rigid(4, kNone, 0.0),  // an angle of 0 neither sets nor clears a frame
      rigid(4, kNone, -0.7),  // a later frame replaces the earlier one
      rigid(99, kNone, 0.4),  // unknown node: ignored
      rigid(5, kNone, nan),
  };
  const auto index = model::ModelIndex::build(m);
  ASSERT_TRUE(index.has_value());
  const SupportFrames frames = support_frames(m, *index);
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_FALSE(frames[0].has_value());
  EXPECT_FALSE(frames[1].has_value());
  EXPECT_FALSE(frames[5].has_value());

  // pi/2: x' is global +Y, y' is global -X, z' stays global Z (columns of S).
  ASSERT_TRUE(frames[2].has_value());
  const Eigen6 s = to_eigen(*frames[2]);
  for (const int b : {0, 3}) {
    EXPECT_NEAR(s(b + 0, b + 0), 0.0, 1e-16);
    EXPECT_EQ(s(b + 1, b + 0), 1.0);
    EXPECT_EQ(s(b + 0, b + 1), -1.0);
    EXPECT_NEAR(s(b + 1, b + 1), 0.0, 1e-16);
    EXPECT_EQ(s(b + 2, b + 2), 1.0);
  }
  EXPECT_TRUE((s.block<3, 3>(0, 3).array() == 0.0).all());

  ASSERT_TRUE(frames[3].has_value());
  EXPECT_EQ(*frames[3], support_frame_matrix(-0.7));
  ASSERT_TRUE(frames[4].has_value());
  EXPECT_TRUE(std::isnan((*frames[4])(0, 0)));
}

Mat12 some_element() {
  const auto frame = elements::BarFrame::make({0, 0, 0}, {3, 1, 2}, 0.4);
  model::Props p;
  p.sx = 0.01;
  p.ix = 1e-5;
  p.iy = 4e-5;
  p.iz = 2e-5;
  p.sy = 0.004;
  return elements::local_to_global(elements::timoshenko_local_stiffness(p, 2e11, 8e10, frame->length),
                                   frame->rotation());
}

TEST(SupportFrames, ElementMatrixTurnsIntoTheFramesOfItsNodes) {
  const Mat12 k = some_element();
  SupportFrames frames(3);
  EXPECT_EQ(rotate_to_support_frames(k, frames, 0, 2), k);

  frames[2] = support_frame_matrix(0.6);
  const Eigen12 kk = to_eigen(k);
  const Eigen6 s = to_eigen(*frames[2]);
  const Eigen12 got = to_eigen(rotate_to_support_frames(k, frames, 0, 2));
  const double tol = 1e-12 * kk.cwiseAbs().maxCoeff();
  EXPECT_TRUE((got.block<6, 6>(0, 0).array() == kk.block<6, 6>(0, 0).array()).all());
  EXPECT_LE((got.block<6, 6>(0, 6) - kk.block<6, 6>(0, 6) * s).cwiseAbs().maxCoeff(), tol);
  EXPECT_LE((got.block<6, 6>(6, 0) - s.transpose() * kk.block<6, 6>(6, 0)).cwiseAbs().maxCoeff(), tol);
  EXPECT_LE((got.block<6, 6>(6, 6) - s.transpose() * kk.block<6, 6>(6, 6) * s).cwiseAbs().maxCoeff(),
            tol);

  // Node order follows the positions passed: the framed node may come first.
  const Eigen12 swapped = to_eigen(rotate_to_support_frames(k, frames, 2, 0));
  EXPECT_LE((swapped.block<6, 6>(0, 0) - s.transpose() * kk.block<6, 6>(0, 0) * s).cwiseAbs().maxCoeff(),
            tol);
  EXPECT_THROW(rotate_to_support_frames(k, frames, 0, 3), std::logic_error);
}

TEST(SupportFrames, CongruenceIsTransposeTimesMatrixTimesTransform) {
  Mat12 k;
  Mat12 t;
  for (std::size_t i = 0; i < 144; ++i) {
    k.data[i] = std::sin(1.0 + static_cast<double>(i));
    t.data[i] = std::cos(2.0 * static_cast<double>(i));
  }
  const Eigen12 want = to_eigen(t).transpose() * to_eigen(k) * to_eigen(t);
  EXPECT_LE((to_eigen(mat12_congruence(k, t)) - want).cwiseAbs().maxCoeff(), 1e-12);
}

/// A cantilever along global X from node 1 (clamped) to node 2 carrying a support frame
/// of angle alpha with the given blocked flags; returns the node-2 stiffness over its
/// free frame DOFs, the frame, and the free DOFs.
struct TipSystem {
  Eigen::MatrixXd k;
  Eigen6 s;
  std::vector<int> free;
};

TipSystem framed_tip(double alpha, std::array<bool, 6> tip_blocked, const model::Props& p,
                     double e, double g, double l) {
  model::Model m;
  m.nodes = {{1, {0, 0, 0}}, {2, {l, 0, 0}}};
  m.supports = {rigid(1, kAll, std::nullopt), rigid(2, tip_blocked, alpha)};
  const auto index = model::ModelIndex::build(m);
  const auto map = DofMap::build(m, *index);
  const SupportFrames frames = support_frames(m, *index);
  const auto frame = elements::BarFrame::make(m.nodes[0].pos, m.nodes[1].pos, 0.0);
  const Mat12 k = rotate_to_support_frames(
      elements::local_to_global(elements::timoshenko_local_stiffness(p, e, g, l), frame->rotation()),
      frames, 0, 1);
  TipSystem out;
  for (int j = 0; j < 6; ++j) {
    if (map->eq[6 + j]) out.free.push_back(j);
  }
  const int n = static_cast<int>(out.free.size());
  out.k = Eigen::MatrixXd(n, n);
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) out.k(a, b) = k(6 + out.free[a], 6 + out.free[b]);
  }
  out.s = to_eigen(frames[1].value_or(Mat6::identity()));
  return out;
}

TEST(SupportFrames, InclinedRollerMovesAlongItsFrameAxis) {
  // Tip on a roller gliding along x' at 30 degrees: the bar resists the glide axially
  // (EA/L cos^2) and in bending with a free tip rotation (3EI/L^3 sin^2).
  const double alpha = std::numbers::pi / 6.0;
  const double e = 2e11, g = 8e10, l = 5.0;
  model::Props p;
  p.sx = 1e-4;  // a slender bar, so both terms count
  p.ix = 1e-6;
  p.iy = 2e-6;
  p.iz = 3e-6;
  const TipSystem sys = framed_tip(alpha, {false, true, true, true, true, false}, p, e, g, l);
  ASSERT_EQ(sys.free, (std::vector<int>{0, 5}));
  const double f = 1e3;
  const Eigen::Vector2d u = sys.k.ldlt().solve(Eigen::Vector2d(f, 0.0));
  const double c = std::cos(alpha), s = std::sin(alpha);
  const double expected = f / (e * p.sx / l * c * c + 3.0 * e * p.iz / (l * l * l) * s * s);
  EXPECT_NEAR(u(0), expected, 1e-9 * expected);
}

TEST(SupportFrames, FramedNodeSolvesTheSameStructure) {
  // A free tip solved in a rotated frame, with the load given in that frame, moves as
  // the same tip solved in global axes: u_global = S u_frame, F_frame = S^T F_global.
  model::Props p;
  p.sx = 0.01;
  p.ix = 1e-5;
  p.iy = 4e-5;
  p.iz = 2e-5;
  const Eigen::Matrix<double, 6, 1> load_global =
      (Eigen::Matrix<double, 6, 1>() << 1e4, -2e4, 3e4, 1e3, -4e3, 5e3).finished();
  const TipSystem plain = framed_tip(0.0, kNone, p, 2e11, 8e10, 4.0);
  const Eigen::VectorXd u_plain = plain.k.ldlt().solve(load_global);
  const TipSystem framed = framed_tip(0.9, kNone, p, 2e11, 8e10, 4.0);
  const Eigen::VectorXd u_frame = framed.k.ldlt().solve(framed.s.transpose() * load_global);
  const Eigen::VectorXd u_global = framed.s * u_frame;
  EXPECT_LE((u_global - u_plain).cwiseAbs().maxCoeff(), 1e-9 * u_plain.cwiseAbs().maxCoeff());
  EXPECT_GT((u_frame - u_plain).cwiseAbs().maxCoeff(), 1e-3 * u_plain.cwiseAbs().maxCoeff());
}

}  // namespace
}  // namespace ksn::assembly
