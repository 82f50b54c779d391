// Pencils whose frequencies span many orders of magnitude: a heavy mass on a soft spring
// carrying a light mass on a stiff one, against the closed-form roots of its characteristic
// quadratic.
#include <gtest/gtest.h>

#include <cmath>

#include "../src/dynamics/wide_spectrum.hpp"

namespace ksn::analysis {
namespace {

struct Chain {
  Eigen::MatrixXd k;
  Eigen::MatrixXd m;
  double low = 0.0;
  double high = 0.0;
};

/// Ground - k1 - m1 - k2 - m2, the light mass numbered first: det(K - lambda M) =
/// m1 m2 lambda^2 - (m1 k2 + m2 (k1 + k2)) lambda + k1 k2.
Chain chain(double m1, double k1, double m2, double k2) {
  Chain c;
  c.k = Eigen::MatrixXd{{k2, -k2}, {-k2, k1 + k2}};
  c.m = Eigen::MatrixXd{{m2, 0.0}, {0.0, m1}};
  const double a = m1 * m2;
  const double b = m1 * k2 + m2 * (k1 + k2);
  c.high = (b + std::sqrt(b * b - 4.0 * a * k1 * k2)) / (2.0 * a);
  c.low = k1 * k2 / (a * c.high);
  return c;
}

void expect_modes(const Eigen::MatrixXd& k, const Eigen::MatrixXd& m, const EigenPairs& p, double gram_tol = 1e-12) {
  const Eigen::Index n = k.rows();
  const Eigen::MatrixXd gram = p.vectors.transpose() * m * p.vectors;
  EXPECT_LT((gram - Eigen::MatrixXd::Identity(n, n)).cwiseAbs().maxCoeff(), gram_tol);
  for (Eigen::Index j = 0; j < n; ++j) {
    const Eigen::VectorXd x = p.vectors.col(j);
    const double lambda = p.values[static_cast<std::size_t>(j)];
    const Eigen::VectorXd r = k * x - lambda * (m * x);
    EXPECT_LT(r.norm(), 1e-14 * (k.norm() + lambda * m.norm()) * x.norm()) << "mode " << j;
  }
}

TEST(WideSpectrum, LightStiffPartsKeepBothEndsOfTheSpectrum) {
  // Reduced by M alone, the 0.15 Hz mode under a 1e-6 kg part on 1e9 N/m was lost to rounding.
  // The low mode now carries the stiffness factor's rounding, eps k2 / k1 = 2.5e-10 at most,
  // whatever the light mass.
  const double k1 = 1e4 * std::pow(2.0 * M_PI * 0.15, 2);
  for (const double m2 : {1.0, 1e-6, 1e-12, 1e-20}) {
    const Chain c = chain(1e4, k1, m2, 1e9);
    const std::optional<EigenPairs> p = detail::modal_eigenpairs(c.k, c.m);
    ASSERT_TRUE(p) << m2;
    EXPECT_NEAR(p->values[0] / c.low, 1.0, 2.5e-10) << m2;
    EXPECT_NEAR(p->values[1] / c.high, 1.0, 1e-13) << m2;
    const std::optional<std::vector<double>> values = detail::modal_eigenvalues(c.k, c.m);
    ASSERT_TRUE(values);
    EXPECT_EQ(*values, p->values);
    expect_modes(c.k, c.m, *p);
  }
}

/// Two heavy masses (1e4) on ground springs kg, coupled by kc, each carrying a light part on a
/// stiff spring ks, numbered light, heavy, light, heavy.
std::pair<Eigen::MatrixXd, Eigen::MatrixXd> coupled_pair(double kg, double kc, double ks, double light) {
  Eigen::MatrixXd k = Eigen::MatrixXd::Zero(4, 4);
  Eigen::MatrixXd m = Eigen::MatrixXd::Zero(4, 4);
  for (Eigen::Index h : {1, 3}) {
    const Eigen::Index l = h - 1;
    k(l, l) += ks;
    k(h, h) += ks + kg + kc;
    k(l, h) -= ks;
    k(h, l) -= ks;
    m(l, l) = light;
    m(h, h) = 1e4;
  }
  k(1, 3) = k(3, 1) = -kc;
  return {k, m};
}

TEST(WideSpectrum, LightPartsOnACoupledStructureLeaveItsModesAlone) {
  // As the parts' mass vanishes the low modes tend to those of the heavy pair alone, kg / 1e4
  // and (kg + 2 kc) / 1e4, to within the parts' share of the mass; reduced by M alone they were
  // 16 % and 7 % low with parts of 1e-6.
  const double kg = 888.0;
  const double kc = 500.0;
  const double ks = 1e9;
  for (const double light : {1e-6, 1e-12, 1e-20}) {
    const auto [k, m] = coupled_pair(kg, kc, ks, light);
    const std::optional<EigenPairs> p = detail::modal_eigenpairs(k, m);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->values[0] / (kg / 1e4), 1.0, 1e-9) << light;
    EXPECT_NEAR(p->values[1] / ((kg + 2.0 * kc) / 1e4), 1.0, 1e-9) << light;
    for (std::size_t j : {2u, 3u}) EXPECT_NEAR(p->values[j] / (ks / light), 1.0, 1e-9) << light;
    expect_modes(k, m, *p);
  }
}

TEST(WideSpectrum, AFreeStructureKeepsItsRigidAndElasticModes) {
  // No ground springs: the stiffness does not factor, and its reduction is shifted. The rigid
  // mode stays at the rounding of zero, the elastic one at 2 kc / 1e4; reduced by M alone, both
  // were lost in a rounding of eps ks / light (0.2 with parts of 1e-6). The rigid and elastic
  // shapes are M-orthogonal to the factor's rounding against the shift, eps ks / (shift 1e4).
  const double kc = 500.0;
  const double ks = 1e9;
  for (const double light : {1e-6, 1e-12, 1e-20}) {
    const auto [k, m] = coupled_pair(0.0, kc, ks, light);
    const std::optional<EigenPairs> p = detail::modal_eigenpairs(k, m);
    ASSERT_TRUE(p);
    EXPECT_LT(std::abs(p->values[0]), 1e-9 * kc / 1e4) << light;
    EXPECT_NEAR(p->values[1] / (2.0 * kc / 1e4), 1.0, 1e-9) << light;
    for (std::size_t j : {2u, 3u}) EXPECT_NEAR(p->values[j] / (ks / light), 1.0, 1e-9) << light;
    expect_modes(k, m, *p, 1e-9);
    const std::optional<std::vector<double>> values = detail::modal_eigenvalues(k, m);
    ASSERT_TRUE(values);
    EXPECT_EQ(*values, p->values);
  }
}

TEST(WideSpectrum, RepeatedModesAtBothEndsStayOrthonormal) {
  // Two identical heavy-light chains side by side: a double low and a double high mode.
  const Chain c = chain(1e4, 1e3, 1e-12, 1e9);
  Eigen::MatrixXd k = Eigen::MatrixXd::Zero(4, 4);
  Eigen::MatrixXd m = Eigen::MatrixXd::Zero(4, 4);
  k.topLeftCorner(2, 2) = c.k;
  k.bottomRightCorner(2, 2) = c.k;
  m.topLeftCorner(2, 2) = c.m;
  m.bottomRightCorner(2, 2) = c.m;
  const std::optional<EigenPairs> p = detail::modal_eigenpairs(k, m);
  ASSERT_TRUE(p);
  for (std::size_t j : {0u, 1u}) EXPECT_NEAR(p->values[j] / c.low, 1.0, 2.5e-9);
  for (std::size_t j : {2u, 3u}) EXPECT_NEAR(p->values[j] / c.high, 1.0, 1e-13);
  expect_modes(k, m, *p);
}

TEST(WideSpectrum, NarrowSpectraKeepTheMassReduction) {
  // Spreads below 1e7: the pairs of the reduction by M, bit for bit.
  const Chain narrow = chain(1.0, 1.0, 1.0, 100.0);
  const auto [pair_k, pair_m] = coupled_pair(888.0, 500.0, 1e4, 1.0);
  for (const auto& [k, m] : {std::pair{narrow.k, narrow.m}, std::pair{pair_k, pair_m}}) {
    const std::optional<EigenPairs> p = detail::modal_eigenpairs(k, m);
    const std::optional<EigenPairs> plain = generalized_eigenpairs(k, m);
    ASSERT_TRUE(p && plain);
    EXPECT_EQ(p->values, plain->values);
    EXPECT_EQ(p->vectors, plain->vectors);
  }
}

}  // namespace
}  // namespace ksn::analysis
