// Elastic and geometric stiffness of the reduced lateral-torsional element with warping:
// lateral displacement v and twist phi, both interpolated by cubic Hermite functions.
#include <array>

#include "ksn/elements/element_matrices.hpp"
#include "ksn/elements/gauss_legendre.hpp"

namespace ksn::elements {
namespace {

constexpr std::array<std::size_t, 4> kBendingDofs{0, 1, 4, 5};
constexpr std::array<std::size_t, 4> kTorsionDofs{2, 3, 6, 7};

/// Euler-Bernoulli block per unit stiffness: the integral of Hi'' Hj''.
std::array<double, 16> bending_block(double l) {
  const double l2 = l * l;
  const double l3 = l2 * l;
  return {12.0 / l3, 6.0 / l2,  -12.0 / l3, 6.0 / l2,  //
          6.0 / l2,  4.0 / l,   -6.0 / l2,  2.0 / l,   //
          -12.0 / l3, -6.0 / l2, 12.0 / l3, -6.0 / l2,  //
          6.0 / l2,  2.0 / l,   -6.0 / l2,  4.0 / l};
}

/// The integral of Hi' Hj' (St-Venant torsion of the twist).
std::array<double, 16> slope_block(double l) {
  return {6.0 / (5.0 * l), 0.1,            -6.0 / (5.0 * l), 0.1,             //
          0.1,             2.0 * l / 15.0, -0.1,             -l / 30.0,       //
          -6.0 / (5.0 * l), -0.1,          6.0 / (5.0 * l),  -0.1,            //
          0.1,             -l / 30.0,      -0.1,             2.0 * l / 15.0};
}

/// Hermite functions (sign +1) and their first and second derivatives in x at xi.
struct HermiteAt {
  std::array<double, 4> h;
  std::array<double, 4> d1;
  std::array<double, 4> d2;
};

HermiteAt hermite_at(double xi, double l) {
  const double xi2 = xi * xi;
  const double xi3 = xi2 * xi;
  HermiteAt out;
  out.h = {1.0 - 3.0 * xi2 + 2.0 * xi3, l * (xi - 2.0 * xi2 + xi3), 3.0 * xi2 - 2.0 * xi3,
           l * (xi3 - xi2)};
  out.d1 = {(-6.0 * xi + 6.0 * xi2) / l, 1.0 - 4.0 * xi + 3.0 * xi2, (6.0 * xi - 6.0 * xi2) / l,
            3.0 * xi2 - 2.0 * xi};
  out.d2 = {(-6.0 + 12.0 * xi) / (l * l), (-4.0 + 6.0 * xi) / l, (6.0 - 12.0 * xi) / (l * l),
            (6.0 * xi - 2.0) / l};
  return out;
}

}  // namespace

void add_block4_8x8(Mat8& m, const std::array<std::size_t, 4>& dofs,
                    const std::array<double, 16>& b) {
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t j = 0; j < 4; ++j) m(dofs[i], dofs[j]) += b[4 * i + j];
  }
}

Mat8 ltb_elastic_stiffness(double ei_weak, double gj, double eiw, double length) {
  Mat8 m;
  const std::array<double, 16> eb = bending_block(length);
  const std::array<double, 16> sb = slope_block(length);
  std::array<double, 16> bending{};
  std::array<double, 16> torsion{};
  for (std::size_t i = 0; i < 16; ++i) {
    bending[i] = ei_weak * eb[i];
    torsion[i] = eiw * eb[i] + gj * sb[i];
  }
  add_block4_8x8(m, kBendingDofs, bending);
  add_block4_8x8(m, kTorsionDofs, torsion);
  return m;
}

Mat8 ltb_geometric_stiffness(double m1, double m2, double p, double q, double beta_x,
                             double length) {
  // Work of the major-axis moment through v'' phi, of the twist-gradient coefficient
  // S = beta_x M + p q through phi'^2, and of the axial force through v'^2 (the weak-axis
  // flexural part of the buckling under compression); 4 Gauss points integrate all exactly.
  std::array<double, 16> coupling{};
  std::array<double, 16> twist{};
  std::array<double, 16> lateral{};
  for (std::size_t k = 0; k < kGauss4Points.size(); ++k) {
    const double xi = kGauss4Points[k];
    const double w = kGauss4Weights[k];
    const double moment = m1 * (1.0 - xi) + m2 * xi;
    const double s = beta_x * moment + p * q;
    const HermiteAt h = hermite_at(xi, length);
    for (std::size_t a = 0; a < 4; ++a) {
      for (std::size_t b = 0; b < 4; ++b) {
        coupling[4 * a + b] += w * length * moment * h.d2[a] * h.h[b];
        twist[4 * a + b] += w * length * s * h.d1[a] * h.d1[b];
        lateral[4 * a + b] += w * length * p * h.d1[a] * h.d1[b];
      }
    }
  }
  Mat8 m;
  for (std::size_t a = 0; a < 4; ++a) {
    for (std::size_t b = 0; b < 4; ++b) {
      m(kBendingDofs[a], kTorsionDofs[b]) = -coupling[4 * a + b];
      m(kTorsionDofs[b], kBendingDofs[a]) = -coupling[4 * a + b];
      m(kTorsionDofs[a], kTorsionDofs[b]) = -twist[4 * a + b];
      // Left exactly zero without axial force (not -0.0).
      if (p != 0.0) m(kBendingDofs[a], kBendingDofs[b]) = -lateral[4 * a + b];
    }
  }
  return m;
}

}  // namespace ksn::elements
