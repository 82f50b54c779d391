// Mass blocks against the classical matrices, and the damping formulas on their own
// defining properties.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "ksn/analysis/damping.hpp"
#include "ksn/analysis/mass_blocks.hpp"
#include "ksn/elements/gauss_legendre.hpp"

namespace ksn::analysis {
namespace {

LineMassLaw law(std::string_view word, std::vector<double> values) {
  auto parsed = parse_line_mass_kind(word, values);
  if (!parsed) throw std::runtime_error(parsed.error().message());
  return *parsed;
}

TEST(LineMassLaw, KeywordsAndCounts) {
  EXPECT_TRUE(parse_line_mass_kind("UNI", std::vector<double>{5}));
  EXPECT_EQ(parse_line_mass_kind("Parabol", std::vector<double>{1, 2, 3})->at(0.5), 2.0);
  // The count message repeats the word as given, while the unknown-law message lower-cases it:
  // 'Lin' but 'tri'.
  EXPECT_EQ(parse_line_mass_kind("Lin", std::vector<double>{1}).error().message(),
            "line mass 'Lin' needs 2 parameter(s), got 1");
  EXPECT_EQ(parse_line_mass_kind("Tri", std::vector<double>{1}).error().message(),
            "unknown line-mass law 'tri' (expected uni/lin/parabol)");
  EXPECT_EQ(parse_line_mass_kind("", std::vector<double>{}).error().message(),
            "unknown line-mass law '' (expected uni/lin/parabol)");
}

TEST(ConsistentLineMass, UniformLawGivesTheClassicalMatrices) {
  const double mu = 3.0;
  const double l = 2.5;
  const LineMassLaw zero = law("uni", {0});
  const elements::Mat12 m = consistent_line_mass_matrix(law("uni", {mu}), zero, zero, zero, l);
  const double c = mu * l / 420.0;
  // (node 1 uy, rz, node 2 uy, rz) and the x-z plane with the opposite rotation sign.
  const double bending[4][4] = {{156, 22 * l, 54, -13 * l},
                                {22 * l, 4 * l * l, 13 * l, -3 * l * l},
                                {54, 13 * l, 156, -22 * l},
                                {-13 * l, -3 * l * l, -22 * l, 4 * l * l}};
  // With ux, uy, uz, rx, ry, rz at each node, these pick uy, rz and uz, ry at both ends. ry is the
  // negative slope of uz, so terms joining a translation with a rotation change sign: m(1, 5) is
  // 22 l c but m(2, 4) is -22 l c.
  const std::size_t xy[4] = {1, 5, 7, 11};
  const std::size_t xz[4] = {2, 4, 8, 10};
  const double sign[4] = {1, -1, 1, -1};
  for (std::size_t p = 0; p < 4; ++p) {
    for (std::size_t q = 0; q < 4; ++q) {
      EXPECT_NEAR(m(xy[p], xy[q]), c * bending[p][q], 1e-13) << p << q;
      EXPECT_NEAR(m(xz[p], xz[q]), c * sign[p] * sign[q] * bending[p][q], 1e-13) << p << q;
    }
  }
  EXPECT_NEAR(m(0, 0), mu * l / 3.0, 1e-14);
  EXPECT_NEAR(m(0, 6), mu * l / 6.0, 1e-14);
  for (std::size_t k = 0; k < 12; ++k) {
    EXPECT_EQ(m(3, k), 0.0);
    for (std::size_t j = 0; j < 12; ++j) EXPECT_EQ(m(k, j), m(j, k));
  }
}

TEST(ConsistentLineMass, EquivalentLaws) {
  const LineMassLaw zero = law("uni", {0});
  const auto block = [&](const LineMassLaw& mu, const LineMassLaw& iota) {
    return consistent_line_mass_matrix(mu, iota, iota, iota, 1.7);
  };
  const elements::Mat12 uni = block(law("uni", {1}), law("uni", {1}));
  // Equal parameters make these laws constant: {2, 2} is twice the uniform 1 and {1, 1, 1} is the
  // same as it, so the blocks may differ from those multiples by rounding only.
  const elements::Mat12 lin = block(law("lin", {2, 2}), law("lin", {2, 2}));
  const elements::Mat12 para = block(law("parabol", {1, 1, 1}), law("parabol", {1, 1, 1}));
  for (std::size_t k = 0; k < 144; ++k) {
    EXPECT_NEAR(lin.data[k], 2.0 * uni.data[k], 1e-14);
    EXPECT_NEAR(para.data[k], uni.data[k], 1e-14);
  }
  // Torsion block of a uniform polar density: (iota L / 6)[[2, 1], [1, 2]].
  EXPECT_NEAR(uni(3, 3), 1.7 / 3.0, 1e-14);
  EXPECT_NEAR(uni(3, 9), 1.7 / 6.0, 1e-14);
  // A linear law integrates exactly: total translational mass is mean x L.
  const elements::Mat12 tri = consistent_line_mass_matrix(law("lin", {1, 3}), zero, zero, zero, 2.0);
  EXPECT_NEAR(tri(0, 0) + tri(0, 6) + tri(6, 0) + tri(6, 6), 4.0, 1e-14);
}

TEST(NodalBlocks, EccentricMassAndLowerTriangle) {
  const elements::Mat6 e = eccentric_point_mass_block(2.0, {0, 0, 1}, {0, 0, 0});
  EXPECT_EQ(e(0, 0), 2.0);
  // A mass at height z moves by z times ry along x and by -z times rx along y, hence +2 at (0, 4)
  // and -2 at (1, 3), with m z^2 = 2 on both of those rotation diagonals.
  EXPECT_EQ(e(0, 4), 2.0);
  EXPECT_EQ(e(4, 0), 2.0);
  EXPECT_EQ(e(1, 3), -2.0);
  EXPECT_EQ(e(3, 3), 2.0);
  EXPECT_EQ(e(4, 4), 2.0);
  EXPECT_EQ(e(5, 5), 0.0);
  EXPECT_TRUE(std::signbit(e(0, 3)));
  // Parallel-axis rule with an own inertia.
  const elements::Mat6 g = eccentric_point_mass_block(3.0, {1, 2, 0}, {0.5, 0.25, 1});
  // About z the offset adds 3 x (1 + 4) to the own inertia 1, giving 16. The rx-ry term is -m x y
  // = -6 and the uz-rx term is m y = 6.
  EXPECT_EQ(g(5, 5), 3.0 * 5.0 + 1.0);
  EXPECT_EQ(g(3, 4), -6.0);
  EXPECT_EQ(g(2, 3), 6.0);

  const auto plane = nodal_mass_block_from_lower(std::vector<double>{1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(plane);
  // The six terms are read row by row, 1, then 2 3, then 4 5 6, and mirrored above the diagonal.
  // The plane block fills the top-left 3 x 3 and the other entries stay zero.
  const double rows[3][3] = {{1, 2, 4}, {2, 3, 5}, {4, 5, 6}};
  for (std::size_t r = 0; r < 6; ++r) {
    for (std::size_t c = 0; c < 6; ++c) EXPECT_EQ((*plane)(r, c), r < 3 && c < 3 ? rows[r][c] : 0.0);
  }
  std::vector<double> terms(21);
  for (std::size_t i = 0; i < 21; ++i) terms[i] = static_cast<double>(i);
  const auto spatial = nodal_mass_block_from_lower(terms);
  // Term (r, c) sits at r (r + 1) / 2 + c, so (5, 0) is 15 and (5, 5) is 20.
  EXPECT_EQ((*spatial)(5, 0), 15.0);
  EXPECT_EQ((*spatial)(0, 5), 15.0);
  EXPECT_EQ((*spatial)(5, 5), 20.0);
  EXPECT_EQ(nodal_mass_block_from_lower(std::vector<double>(5)).error().message(),
            "nodal_mass_from_lower: expected 6 (plane) or 21 (spatial) lower-triangle terms, got 5");
}

TEST(LumpedLineMass, KeepsTotalAndCentroid) {
  struct Case {
    std::string_view word;
    std::vector<double> values;
    double l;
    double m_or;
    double m_ex;
  };
  // The extremity takes the integral of mu x / l and the origin the rest: {0, 3} over 2 has total
  // 3, of which the extremity gets 2. {1, -1} has zero total and so no centroid; both lumps are 0
  // although its first moment is not.
  const std::vector<Case> cases = {{"uni", {2}, 3, 3, 3},        {"LIN", {0, 3}, 2, 1, 2},
                                   {"lin", {1, 2}, 3, 2, 2.5},   {"lin", {1, -1}, 3, 0, 0},
                                   {"uni", {2}, 0, 0, 0},        {"parabol", {0, 0, 6}, 1, 0, 1}};
  for (const Case& c : cases) {
    const auto [a, b] = line_mass_lumped(law(c.word, c.values), c.l);
    EXPECT_NEAR(a, c.m_or, 1e-14) << c.word;
    EXPECT_NEAR(b, c.m_ex, 1e-14) << c.word;
  }
  // Lengths whose square leaves the doubles keep the total and the centroid: "lin" 1 → 3 puts
  // 7/12 of the mass at the extremity.
  for (const double l : {1e300, 1e-300, 1e-170}) {
    const auto [a, b] = line_mass_lumped(law("lin", {1.0, 3.0}), l);
    EXPECT_DOUBLE_EQ(a + b, 2.0 * l) << l;
    EXPECT_DOUBLE_EQ(b / (a + b), 7.0 / 12.0) << l;
  }
  // An infinite length has to give two positive infinities, not the NaN that inf / inf would
  // leave.
  const auto [a, b] = line_mass_lumped(law("uni", {100.0}), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isinf(a) && a > 0.0 && std::isinf(b) && b > 0.0);
}

TEST(Damping, RayleighAndCompositeRatios) {
  // With the ratio alpha / (2 w) + beta w / 2 the pair is alpha = 0.12 and beta = 0.0032: 0.012 +
  // 0.008 = 0.02 at 5 and 0.002 + 0.048 = 0.05 at 30. The last argument of the ratio scales it, so
  // 2.0 doubles 0.05.
  const auto [alpha, beta] = rayleigh_from_damping(0.02, 5.0, 0.05, 30.0);
  EXPECT_NEAR(rayleigh_modal_ratio(alpha, beta, 5.0, 1.0), 0.02, 1e-15);
  EXPECT_NEAR(rayleigh_modal_ratio(alpha, beta, 30.0, 1.0), 0.05, 1e-15);
  EXPECT_NEAR(rayleigh_modal_ratio(alpha, beta, 30.0, 2.0), 0.1, 1e-15);
  // Frequencies of equal magnitude cannot fix two coefficients, so the answer is a pair of zeros
  // instead of a division by zero. A NaN frequency is not treated this way and carries through to
  // both coefficients.
  EXPECT_EQ(rayleigh_from_damping(0.02, 5.0, 0.05, -5.0), (std::pair<double, double>{0.0, 0.0}));
  EXPECT_EQ(rayleigh_from_damping(0.02, 0.0, 0.05, 0.0), (std::pair<double, double>{0.0, 0.0}));
  for (const auto& [w1, w2] : {std::pair{std::nan(""), 5.0}, std::pair{5.0, std::nan("")}}) {
    const auto [a, b] = rayleigh_from_damping(0.02, w1, 0.05, w2);
    EXPECT_TRUE(std::isnan(a) && std::isnan(b)) << w1 << " " << w2;
  }
  EXPECT_EQ(rayleigh_modal_ratio(alpha, beta, 0.0, 1.0), 0.0);
  EXPECT_EQ(rayleigh_modal_ratio(alpha, beta, -1.0, 1.0), 0.0);
  const std::vector<std::pair<double, double>> parts = {{0.02, 3.0}, {0.10, 1.0}};
  // The mean is weighted by energy: (0.02 x 3 + 0.10 x 1) / 4 = 0.04. Energies that cancel, as in
  // the next check, give 0 rather than 0 / 0.
  EXPECT_DOUBLE_EQ(strain_energy_damping(parts), 0.04);
  EXPECT_EQ(strain_energy_damping(std::vector<std::pair<double, double>>{{0.5, 1.0}, {0.5, -1.0}}), 0.0);
  const std::vector<std::vector<double>> k = {{2, 0}, {0, 1}};
  // Half of phi^T K phi: (2 x 1 + 1 x 4) / 2 = 3. In the next check K is 1 x 1, so the entries 2
  // and 7 of the vector do not count.
  EXPECT_EQ(modal_strain_energy(std::vector<double>{1, 2}, k), 3.0);
  EXPECT_EQ(modal_strain_energy(std::vector<double>{1, 2, 7}, std::vector<std::vector<double>>{{2}}), 1.0);
}

}  // namespace
}  // namespace ksn::analysis

namespace ksn::analysis {
namespace {

TEST(GaussRule, SixPointsIntegrateDegreeElevenExactly) {
  for (int degree = 0; degree <= 11; ++degree) {
    double sum = 0.0;
    for (std::size_t i = 0; i < 6; ++i) {
      // The exact integral over [0, 1] is 1 / (degree + 1), and six points reach degree 2 x 6 - 1
      // = 11. Two cubic shape functions times a parabolic law make degree 8, which lies within
      // that.
      sum += elements::kGauss6Weights[i] * std::pow(elements::kGauss6Points[i], degree);
    }
    EXPECT_NEAR(sum, 1.0 / (degree + 1), 4e-16) << degree;
  }
}

}  // namespace
}  // namespace ksn::analysis
