// Flutter branches on a near-double root: which settled roots the branches already hold, which
// lie beside a held one, and the partner that two branches on one shape leave for the sweep to find.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "../src/wind/branch_tracking.hpp"
#include "../src/wind/sweep_guards.hpp"

namespace {

using namespace ksn::analysis;
using Complex = std::complex<double>;
using Shape = std::vector<Complex>;

FlutterBranch at(Complex root, Shape shape) { return FlutterBranch{0, root, true, std::move(shape)}; }

const Complex root{-0.004, 0.84};
const Shape e1{1.0, 0.0, 0.0};
const Shape e2{0.0, 1.0, 0.0};
const double half = std::sqrt(0.5);

TEST(BranchTracking, ARootIsHeldWhereItsShapeLiesInTheSpanOfItsHolders) {
  struct Case {
    const char* what;
    std::vector<FlutterBranch> holders;
    FlutterBranch found;
    bool held;
  };
  const Complex partner = root * (1.0 + 1e-9);
  const std::vector<Case> cases{
      {"the partner of a root held on one shape", {at(root, e1)}, at(partner, e2), false},
      {"the partner of a root two branches hold on one shape", {at(root, e1), at(root, e1)}, at(partner, e2), false},
      {"a mix of the two shapes of a double root", {at(root, e1), at(root, e2)}, at(partner, {half, Complex{0.0, half}, 0.0}), true},
      {"the held shape turned by a phase", {at(root, e1)}, at(partner, {Complex{0.0, 2.0}, 0.0, 0.0}), true},
      {"a root settled without a shape", {at(root, e1)}, at(partner, {}), true},
      {"a root of another value", {at(root, e1)}, at(root * 1.01, e1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::held(c.found, c.holders, 1e-7), c.held) << c.what;
}

TEST(BranchTracking, APartnersShapeIsItsStartsPartAcrossTheShapesHeldThere) {
  // Twin modes settle on one shape at their double root: the second root's shape is the part of
  // its start across the shapes held at that value, none where nothing of it is left.
  const Shape e3{0.0, 0.0, 1.0};
  const double third = std::sqrt(1.0 / 3.0);
  struct Case {
    const char* what;
    std::vector<FlutterBranch> holders;
    Shape start;
    Shape apart;
  };
  const Complex near = root * (1.0 + 1e-9);
  const std::vector<Case> cases{
      {"a mix of the held shape and another", {at(root, e1)}, {half, half, 0.0}, e2},
      {"beside two holders of one shape", {at(root, e1), at(near, {Complex{0.0, 1.0}, 0.0, 0.0})}, {half, half, 0.0},
       e2},
      {"beside two holders of two shapes", {at(root, e1), at(near, e2)}, {third, third, third}, e3},
      {"the held shape again", {at(root, e1)}, {Complex{0.0, 3.0}, 0.0, 0.0}, {}},
      {"a mix of the two shapes held", {at(root, e1), at(near, e2)}, {half, -half, 0.0}, {}},
      {"a holder without a shape", {at(root, {})}, e2, {}},
      {"a holder of another value only", {at(root * 1.01, e1)}, {3.0, 4.0, 0.0}, {0.6, 0.8, 0.0}},
  };
  for (const Case& c : cases) {
    const Shape apart = detail::apart_shape(c.start, root, c.holders, 1e-7);
    ASSERT_EQ(apart.size(), c.apart.size()) << c.what;
    for (std::size_t i = 0; i < apart.size(); ++i) {
      EXPECT_LT(std::abs(apart[i] - c.apart[i]), 1e-15) << c.what << " " << i;
    }
  }
}

TEST(BranchTracking, ARootBesideAnotherLiesWithinAQuarterOfItsDistanceToTheRest) {
  // Held roots at 0.84 (twice, one value) and 0.9: the rest lies 0.06 away.
  const std::vector<FlutterBranch> set{at(root, e1), at(root, e1), at(root + Complex{0.0, 0.06}, e2)};
  struct Case {
    Complex r;
    bool beside;
  };
  for (const Case c : {Case{root * (1.0 + 1e-9), true}, Case{root + Complex{0.0, 0.014}, true},
                       Case{root - Complex{0.0, 0.016}, false}, Case{Complex{-0.02, 1e-9}, false}}) {
    EXPECT_EQ(detail::beside(c.r, set[0], set, 1e-7), c.beside) << c.r;
  }
  // Near the real axis the root's conjugate is its nearest other root.
  const FlutterBranch low = at({-0.02, 0.01}, e1);
  EXPECT_FALSE(detail::beside({-0.02, 0.0}, low, std::vector{low}, 1e-7));
  EXPECT_TRUE(detail::beside({-0.02, 0.0149}, low, std::vector{low}, 1e-7));
}

TEST(BranchTracking, ThePartnerOfARootTwoBranchesShareIsFound) {
  // Two modes whose roots are one to within 1e-9: both branches took the first, on its shape.
  FlutterMatrices mats{Eigen::MatrixXd::Zero(2, 2), Eigen::MatrixXd::Zero(2, 2)};
  mats.k.diagonal() << 1.0, 1.0 + 2e-9;
  mats.c.diagonal() << 0.02, 0.02;
  const std::vector<Complex> roots = state_matrix_roots(mats.k, mats.c);
  const Complex first{-0.01, std::sqrt(1.0 - 1e-4)};
  const std::vector<FlutterBranch> branches{at(first, {1.0, 0.0}), at(first, {1.0, 0.0})};
  // Each image settles to the root of the mode it is nearer, on that mode's shape.
  const auto settle = [&](std::span<const detail::FrozenRoot> images) {
    std::vector<FlutterBranch> out;
    for (const detail::FrozenRoot& r : images) {
      const bool second = std::abs(r.root.imag() - first.imag()) > 5e-10;
      out.push_back(at(r.root, second ? Shape{0.0, 1.0} : Shape{1.0, 0.0}));
    }
    return out;
  };
  const std::vector<FlutterBranch> lost = detail::lost_roots({0.0, roots}, branches, 1e-7, settle);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_GT(lost[0].root.imag(), first.imag() + 5e-10);
  EXPECT_EQ(lost[0].shape, (Shape{0.0, 1.0}));
}

TEST(BranchTracking, ASharedRootsPartnerIsSoughtBesideItOnly) {
  // Two branches share `root` on e1; its partner lies 1e-9 away on e2. Read at the shared root's
  // frequency the images are the roots themselves, and one far off near the real axis.
  const Complex partner = root * (1.0 + 1e-9);
  const Complex far{-0.02, 1e-6};
  const std::vector<FlutterBranch> set{at(root, e1), at(root, e1), at(root + Complex{0.0, 0.06}, e2)};
  int reads = 0;
  const auto read_at = [&](const FlutterBranch&) {
    ++reads;
    return detail::FrozenRoots{root.imag(), {std::conj(root), root, partner, far}};
  };
  const auto settle = [&](std::span<const detail::FrozenRoot> images) {
    std::vector<FlutterBranch> out;
    for (const detail::FrozenRoot& r : images) {
      out.push_back(at(r.root, r.root == partner ? e2 : Shape{0.0, 0.0, 1.0}));
    }
    return out;
  };
  // Nothing settled onto the shared root: the state matrix is not read again.
  EXPECT_TRUE(detail::shared_partner(set, std::vector{at(far, e1)}, 1e-7, read_at, settle).empty());
  EXPECT_EQ(reads, 0);
  const std::vector<FlutterBranch> found = detail::shared_partner(set, std::vector{at(root, e1)}, 1e-7, read_at, settle);
  EXPECT_EQ(reads, 1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].root, partner);
}

TEST(BranchTracking, ARootLandingOnTheRealAxisHasRoomToTheOtherRoots) {
  // A root 0.02 above the axis, beside a root of frequency 1: a step onto the axis 0.05 away
  // meets its own conjugate there (a pair turning real) and takes 0.15 of its room to the other
  // root; a step to 0.001 above the axis has 0.002 of room to its conjugate, and breaks.
  struct Case {
    Complex to;
    bool holds;
  };
  for (const Case c : {Case{{-0.15, 0.0}, true}, Case{{-0.15, 0.001}, false}, Case{{-0.15, -0.0}, true},
                       Case{{0.6, 0.0}, false}}) {
    const std::vector<FlutterBranch> from{at({-0.1, 0.02}, {}), at({-0.1, 1.0}, {})};
    const std::vector<FlutterBranch> to{at(c.to, {}), at({-0.1, 1.0}, {})};
    const double used = detail::continuity_used(from, to, detail::clusters(from, 1e-7));
    EXPECT_EQ(used <= 1.0, c.holds) << c.to << ": " << used;
  }
}

}  // namespace
