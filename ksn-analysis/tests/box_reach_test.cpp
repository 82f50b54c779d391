// The feasibility test of bounded unknowns against a few equations: right-hand sides made from a
// point of the box must be reached, and those beyond a supporting plane of the box's image must
// not, also with repeated, zero and fixed unknowns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "../src/nonlinear/box_reach.hpp"

namespace ksn::analysis::nonlinear {
namespace {

struct Box {
  Eigen::MatrixXd a;
  std::vector<double> lo;
  std::vector<double> hi;
};

Box random_box(std::mt19937& gen, Eigen::Index rows, Eigen::Index cols) {
  std::uniform_real_distribution<double> entry(-1.0, 1.0);
  Box b{Eigen::MatrixXd(rows, cols), {}, {}};
  for (Eigen::Index i = 0; i < rows; ++i) {
    for (Eigen::Index j = 0; j < cols; ++j) b.a(i, j) = entry(gen);
  }
  for (Eigen::Index j = 0; j < cols; ++j) {
    const double x = 3.0 * entry(gen);
    const double y = 3.0 * entry(gen);
    b.lo.push_back(std::min(x, y));
    b.hi.push_back(std::max(x, y));
  }
  // Degenerate columns: a repeated one, a zero one, and an unknown with equal bounds.
  if (cols >= 3) {
    b.a.col(1) = b.a.col(0);
    b.a.col(2).setZero();
    b.hi[0] = b.lo[0];
  }
  return b;
}

// A random point of the box; with `vertex` each unknown sits on one of its bounds.
Eigen::VectorXd point_of(const Box& box, std::mt19937& gen, bool vertex) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Eigen::VectorXd p(static_cast<Eigen::Index>(box.lo.size()));
  for (std::size_t j = 0; j < box.lo.size(); ++j) {
    const double s = vertex ? std::round(unit(gen)) : unit(gen);
    p(static_cast<Eigen::Index>(j)) = box.lo[j] + s * (box.hi[j] - box.lo[j]);
  }
  return p;
}

TEST(BoxReach, ReachesTheImageOfTheBoxAndNothingBeyondASupportingPlane) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 300; ++trial) {
    const Eigen::Index rows = 1 + trial % 4;
    const Eigen::Index cols = 1 + (trial / 4) % 12;
    const Box box = random_box(gen, rows, cols);
    // A point of the box, vertices included.
    const Eigen::VectorXd p = point_of(box, gen, trial % 3 == 0);
    EXPECT_TRUE(box_reaches(box.a, box.a * p, box.lo, box.hi)) << trial;
    // Beyond the box's image along a direction y: yᵀb above the most the box gives, Σ max over
    // each unknown's bounds of its column's share.
    Eigen::VectorXd y(rows);
    for (Eigen::Index i = 0; i < rows; ++i) y(i) = unit(gen) - 0.5;
    const Eigen::VectorXd share = box.a.transpose() * y;
    double most = 0.0;
    for (Eigen::Index j = 0; j < cols; ++j) {
      most += std::max(share(j) * box.lo[static_cast<std::size_t>(j)], share(j) * box.hi[static_cast<std::size_t>(j)]);
    }
    const double past = 1e-3 + 0.1 * unit(gen);
    const Eigen::VectorXd beyond = box.a * p + y * ((most - y.dot(box.a * p) + past) / y.squaredNorm());
    EXPECT_FALSE(box_reaches(box.a, beyond, box.lo, box.hi)) << trial;
  }
}

TEST(BoxReach, TheUnknownsUnitDoesNotChangeTheVerdict) {
  // The pressures in a unit 1e13 times larger or smaller: the columns scale by it and the bounds
  // by its inverse, the equations do not change. A reduced cost judged against a floor of 1
  // found no column to enter once the columns were small, and refused a point of the box.
  std::mt19937 gen(11);
  for (int trial = 0; trial < 100; ++trial) {
    const Eigen::Index rows = 1 + trial % 3;
    const Eigen::Index cols = 3 + (trial / 3) % 8;
    const Box box = random_box(gen, rows, cols);
    const Eigen::VectorXd b = box.a * point_of(box, gen, false);
    for (const double s : {1e-13, 1e13}) {
      std::vector<double> lo;
      std::vector<double> hi;
      for (std::size_t j = 0; j < box.lo.size(); ++j) {
        lo.push_back(box.lo[j] / s);
        hi.push_back(box.hi[j] / s);
      }
      EXPECT_TRUE(box_reaches(box.a * s, b, lo, hi)) << trial << " " << s;
      EXPECT_FALSE(box_reaches(box.a * s, b + Eigen::VectorXd::Constant(rows, 1e3), lo, hi)) << trial << " " << s;
    }
  }
}

TEST(BoxReach, StripPressuresBalanceAColumnOnlyInsideTheirReach) {
  // Ten pressures in [0, 1] on unit bars along a strip, balancing a force at x on translation
  // and rotation about the end: the resultant reaches x ∈ [0.5, 9.5], at most the force the
  // bars about x can carry.
  Eigen::MatrixXd a(2, 10);
  for (Eigen::Index j = 0; j < 10; ++j) {
    a(0, j) = 1.0;
    a(1, j) = static_cast<double>(j) + 0.5;
  }
  const std::vector<double> lo(10, 0.0);
  const std::vector<double> hi(10, 1.0);
  struct Case {
    double force;
    double at;
    bool reached;
  };
  for (const Case c : {Case{1.0, 0.5, true}, Case{1.0, 0.4999, false}, Case{1.0, 0.0, false},
                       Case{3.0, 1.5, true}, Case{3.0001, 1.5, false}, Case{10.0, 5.0, true},
                       Case{10.0, 5.01, false}, Case{0.0, 0.0, true}, Case{-1.0, 5.0, false}}) {
    const Eigen::Vector2d b(c.force, c.force * c.at);
    EXPECT_EQ(box_reaches(a, b, lo, hi), c.reached) << c.force << " at " << c.at;
  }
}

}  // namespace
}  // namespace ksn::analysis::nonlinear
