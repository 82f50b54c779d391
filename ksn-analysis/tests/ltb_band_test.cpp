// The lateral-torsional eigen solve on the band against the dense generalised solve of the same
// sub-elements: the same critical multiplier and mode to rounding, over moment diagrams that
// change sign, compression, restraint sets and member lengths.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstddef>
#include <vector>

#include "ksn/analysis/dense_eigen.hpp"
#include "ksn/analysis/ltb.hpp"
#include "ksn/elements/element_matrices.hpp"

namespace ksn::analysis {
namespace {

/// The smallest positive multiplier and its crest-normalised mode by the dense generalised
/// solve of the whole reduced system.
LtbResult dense_reference(const LtbSubElements& sub, const LtbRestraints& held) {
  const std::size_t n = sub.length.size();
  const auto size = static_cast<Eigen::Index>(4 * (n + 1));
  Eigen::MatrixXd ke = Eigen::MatrixXd::Zero(size, size);
  Eigen::MatrixXd kg = Eigen::MatrixXd::Zero(size, size);
  for (std::size_t k = 0; k < n; ++k) {
    const elements::Mat8 e = elements::ltb_elastic_stiffness(sub.ei_weak[k], sub.gj[k], sub.ei_w[k], sub.length[k]);
    const elements::Mat8 g = elements::ltb_geometric_stiffness(sub.m_start[k], sub.m_end[k], sub.n_mid[k],
                                                               sub.i0_sq[k], sub.beta_x[k], sub.length[k]);
    // Consecutive 8 x 8 blocks start 4 rows apart, so the last four rows of one sub-element add
    // onto the first four of the next at their shared node. Three sub-elements give 16 rows.
    for (std::size_t r = 0; r < 8; ++r) {
      for (std::size_t c = 0; c < 8; ++c) {
        ke(static_cast<Eigen::Index>(4 * k + r), static_cast<Eigen::Index>(4 * k + c)) += e(r, c);
        kg(static_cast<Eigen::Index>(4 * k + r), static_cast<Eigen::Index>(4 * k + c)) += g(r, c);
      }
    }
  }
  // The rows of a node run lateral, slope, twist and a fourth that has no restraint flag, so the
  // fourth stays free even at the supports.
  std::vector<Eigen::Index> kept;
  for (std::size_t j = 0; j <= n; ++j) {
    const auto b = static_cast<Eigen::Index>(4 * j);
    if (!held.lateral[j]) kept.push_back(b);
    if (!held.slope[j]) kept.push_back(b + 1);
    if (!held.twist[j]) kept.push_back(b + 2);
    kept.push_back(b + 3);
  }
  const auto m = static_cast<Eigen::Index>(kept.size());
  Eigen::MatrixXd a(m, m);
  Eigen::MatrixXd b(m, m);
  for (Eigen::Index r = 0; r < m; ++r) {
    for (Eigen::Index c = 0; c < m; ++c) {
      // The geometric matrix goes on the left and the elastic one on the right, so an eigenvalue
      // is the reciprocal of the multiplier. The right-hand matrix has to be positive definite,
      // which the restrained elastic stiffness is, while the geometric one may be indefinite.
      a(r, c) = kg(kept[r], kept[c]);
      b(r, c) = ke(kept[r], kept[c]);
    }
  }
  const EigenPairs pairs = generalized_eigenpairs(a, b).value();
  Eigen::Index best = 0;
  for (Eigen::Index i = 1; i < m; ++i) {
    // The comparison is signed on purpose: the largest value gives the smallest positive
    // multiplier, while a negative one belongs to reversed loading. Of 0.5, 0.2 and -0.8 it picks
    // 0.5, a multiplier of 2.
    if (pairs.values[static_cast<std::size_t>(i)] > pairs.values[static_cast<std::size_t>(best)]) best = i;
  }
  const auto y = pairs.vectors.col(best);
  Eigen::Index crest = 0;
  for (Eigen::Index i = 1; i < m; ++i) {
    if (std::abs(y(i)) > std::abs(y(crest))) crest = i;
  }
  LtbResult out;
  out.critical_multiplier = 1.0 / pairs.values[static_cast<std::size_t>(best)];
  out.mode.assign(static_cast<std::size_t>(size), 0.0);
  // Dividing by the signed crest sets that component to +1 and removes the eigenvector's arbitrary
  // scale and sign. Held rows keep their 0.0, so the mode lines up with the full node numbering.
  for (Eigen::Index i = 0; i < m; ++i) out.mode[static_cast<std::size_t>(kept[i])] = y(i) / y(crest);
  return out;
}

struct Case {
  const char* name;
  std::size_t n;
  /// Major-axis moment at abscissa t in [0, 1] of the member.
  double (*moment)(double);
  double compression;
  double beta_x;
  bool slopes_held;
  bool mid_lateral_held;
};

LtbSubElements member(const Case& c) {
  const double length = 6.0;
  LtbSubElements sub;
  for (std::size_t k = 0; k < c.n; ++k) {
    const double t0 = static_cast<double>(k) / static_cast<double>(c.n);
    const double t1 = static_cast<double>(k + 1) / static_cast<double>(c.n);
    sub.length.push_back(length / static_cast<double>(c.n));
    sub.ei_weak.push_back(210e9 * 1.318e-5);
    sub.gj.push_back(80.77e9 * 5.108e-7);
    sub.ei_w.push_back(210e9 * 4.9e-7);
    // Neighbouring sub-elements share the moment at their common node, since t1 of one is t0 of
    // the next.
    sub.m_start.push_back(c.moment(t0));
    sub.m_end.push_back(c.moment(t1));
    // Compression is positive in Case but negative in the sub-elements.
    sub.n_mid.push_back(-c.compression);
    // Squared polar radius, the sum of both inertias over the area: 2.4446e-4 / 8.446e-3 = 0.0289.
    // The 1.318e-5 must stay equal to the weak inertia used in ei_weak.
    sub.i0_sq.push_back((2.3128e-4 + 1.318e-5) / 8.446e-3);
    sub.beta_x.push_back(c.beta_x);
  }
  return sub;
}

TEST(LtbBand, BandSolveIsTheDenseSolveOfTheSameSubElements) {
  const Case cases[] = {
      {"uniform load", 80, [](double t) { return 4.5e4 * 4.0 * t * (1.0 - t); }, 0.0, 0.0, false, false},
      {"reversed end moments", 120, [](double t) { return 1e5 * (1.0 - 2.0 * t); }, 0.0, 0.0, false, false},
      {"hogging ends, compression", 160, [](double t) { return 1e5 * (6.0 * t * (1.0 - t) - 1.0); }, 2e5, 0.0,
       true, false},
      {"mono-symmetric, interior brace", 160, [](double t) { return 8e4 * t; }, 0.0, 0.12, false, true},
      {"short member", 3, [](double t) { return 1e5 + 0.0 * t; }, 0.0, 0.0, false, false},
  };
  for (const Case& c : cases) {
    const LtbSubElements sub = member(c);
    LtbRestraints held = ltb_fork_restraints(c.n + 1);
    if (c.slopes_held) held.slope.front() = held.slope.back() = true;
    // For 160 sub-elements the nodes run from 0 to 160, so index 80 is exactly midspan.
    if (c.mid_lateral_held) held.lateral[c.n / 2] = true;
    const auto band = ltb_member_eigen(sub, held);
    ASSERT_TRUE(band) << c.name;
    const LtbResult dense = dense_reference(sub, held);
    EXPECT_NEAR(band->critical_multiplier / dense.critical_multiplier, 1.0, 1e-11) << c.name;
    ASSERT_EQ(band->mode.size(), dense.mode.size()) << c.name;
    double largest = 0.0;
    // The modes can be compared entry by entry because both are scaled to a crest of +1; opposite
    // signs would give a difference near 2.
    for (std::size_t i = 0; i < dense.mode.size(); ++i) largest = std::max(largest, std::abs(band->mode[i] - dense.mode[i]));
    EXPECT_LT(largest, 1e-8) << c.name;
  }
}

TEST(LtbBand, StateWithoutLateralTorsionalBucklingIsRefused) {
  // With zero moment, the axial force overwritten below is the only load left in the state.
  LtbSubElements sub = member({"none", 20, [](double) { return 0.0; }, 0.0, 0.0, false, false});
  // Tension stiffens: no positive multiplier.
  for (double& n : sub.n_mid) n = 1e5;
  const auto r = ltb_member_eigen(sub, ltb_fork_restraints(21));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("no positive critical multiplier"), std::string::npos);
}

}  // namespace
}  // namespace ksn::analysis
