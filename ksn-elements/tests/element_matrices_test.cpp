// Secondary bar matrices: consistent mass, geometric stiffness, Winkler foundation and
// the reduced lateral-torsional element, checked against textbook matrices, energies of
// exactly interpolated fields, and buckling loads.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "bar_test_support.hpp"
#include "ksn/elements/bar_stiffness.hpp"
#include "ksn/elements/element_matrices.hpp"

namespace ksn::elements {
namespace {

using namespace testing;
using std::numbers::pi;

/// A polynomial c0 + c1 x + c2 x^2 + c3 x^3.
using Cubic = std::array<double, 4>;

double value(const Cubic& c, double x) { return c[0] + x * (c[1] + x * (c[2] + x * c[3])); }
double slope(const Cubic& c, double x) { return c[1] + x * (2 * c[2] + x * 3 * c[3]); }
Cubic derivative(const Cubic& c) { return {c[1], 2 * c[2], 3 * c[3], 0.0}; }

/// Exact integral of f^2 over [0, x1].
double integral_of_square(const Cubic& c, double x1) {
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) sum += c[i] * c[j] * std::pow(x1, i + j + 1) / (i + j + 1);
  }
  return sum;
}

/// Nodal values of a transverse field in one plane: the rotation DOF is +w' in plane y
/// and -w' in plane z.
Vec12 plane_nodal_values(const Cubic& w, PlaneDofs plane, double s, double l) {
  Vec12 u{};
  u[plane.u1] = value(w, 0.0);
  u[plane.t1] = s * slope(w, 0.0);
  u[plane.u2] = value(w, l);
  u[plane.t2] = s * slope(w, l);
  return u;
}

double energy(const Mat12& m, const Vec12& u) {
  const Vec12 f = mat12_mul_vec(m, u);
  double e = 0.0;
  for (std::size_t i = 0; i < 12; ++i) e += u[i] * f[i];
  return e;
}

const Cubic kFields[] = {
    {1.0, 0.0, 0.0, 0.0},   // translation
    {0.0, 0.8, 0.0, 0.0},   // rigid rotation
    {0.0, 0.0, 0.3, 0.0},   // uniform curvature
    {0.2, -0.5, 0.4, 0.15}, // general cubic
};

TEST(ElementMatrices, HermiteMatrixIsTheConsistentMassOfPlaneY) {
  const double m = 95.0;  // mass per unit length
  const double l = 2.0;
  Mat12 mass;
  add_plane_hermite_matrix(mass, kPlaneY, m, l, kPlaneYSign);
  const double textbook[4][4] = {{156, 22 * l, 54, -13 * l},
                                 {22 * l, 4 * l * l, 13 * l, -3 * l * l},
                                 {54, 13 * l, 156, -22 * l},
                                 {-13 * l, -3 * l * l, -22 * l, 4 * l * l}};
  const std::size_t dofs[4] = {1, 5, 7, 11};
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t j = 0; j < 4; ++j) {
      EXPECT_NEAR(mass(dofs[i], dofs[j]), m * l / 420.0 * textbook[i][j], 1e-12 * m * l);
    }
  }
}

TEST(ElementMatrices, HermiteAndGeometricEnergiesOfCubicFieldsAreExact) {
  // Both matrices interpolate cubics exactly: u^T M u = q int w^2 and
  // u^T KG u = N int w'^2 in each plane, whatever the plane's rotation sign.
  const double l = 3.0;
  const double q = 40.0;
  const double n = 1.0e3;
  struct Plane {
    const char* name;
    PlaneDofs dofs;
    double s;
  };
  for (const Plane& p : {Plane{"y", kPlaneY, kPlaneYSign}, Plane{"z", kPlaneZ, kPlaneZSign}}) {
    Mat12 mass;
    add_plane_hermite_matrix(mass, p.dofs, q, l, p.s);
    Mat12 kg;
    add_plane_geometric_stiffness(kg, p.dofs, n, l, p.s);
    for (const Cubic& w : kFields) {
      const Vec12 u = plane_nodal_values(w, p.dofs, p.s, l);
      const double m_expected = q * integral_of_square(w, l);
      const double g_expected = n * integral_of_square(derivative(w), l);
      EXPECT_NEAR(energy(mass, u), m_expected, 1e-12 * q * l * l * l) << "plane " << p.name;
      EXPECT_NEAR(energy(kg, u), g_expected, 1e-12 * n * l) << "plane " << p.name;
    }
  }
}

TEST(ElementMatrices, GeometricStiffnessHasNoAxialOrTorsionTerms) {
  EXPECT_EQ(element_geometric_stiffness(0.0, 2.0), Mat12{});
  const Mat12 kg = element_geometric_stiffness(1.0, 1.0);
  EXPECT_DOUBLE_EQ(kg(1, 5), 0.1);
  EXPECT_DOUBLE_EQ(kg(2, 4), -0.1);
  for (const std::size_t i : {0u, 3u, 6u, 9u}) {
    for (std::size_t j = 0; j < 12; ++j) {
      EXPECT_EQ(kg(i, j), 0.0);
      EXPECT_EQ(kg(j, i), 0.0);
    }
  }
}

TEST(ElementMatrices, ChainedCantileverBucklesAtEulerLoad) {
  // Eight elements, clamped base, free top, unit compression: the smallest factor with
  // K - lambda KG singular is pi^2 EI / (4 L^2) in each plane.
  const int n_el = 8;
  const double total = 6.0;
  const double le = total / n_el;
  const model::Props s = steel_props(false);
  const std::vector<Mat12> k(n_el, timoshenko_local_stiffness(s, kE, kG, le));
  // The geometric stiffness is formed from the negated tension: +1 for unit compression.
  const std::vector<Mat12> kg(n_el, element_geometric_stiffness(1.0, le));
  const Dense kk = assemble_chain(k);
  const Dense kkg = assemble_chain(kg);
  struct Plane {
    const char* name;
    Eigen::Index u, t;
    double ei;
  };
  for (const Plane& p : {Plane{"y", 1, 5, kE * s.iz}, Plane{"z", 2, 4, kE * s.iy}}) {
    std::vector<Eigen::Index> dofs;
    for (Eigen::Index node = 1; node <= n_el; ++node) {
      dofs.push_back(6 * node + p.u);
      dofs.push_back(6 * node + p.t);
    }
    const double lambda = lowest_critical_factor(restrict_to(kk, dofs), restrict_to(kkg, dofs));
    const double euler = pi * pi * p.ei / (4.0 * total * total);
    EXPECT_NEAR(lambda / euler, 1.0, 1e-5) << "plane " << p.name;
  }
}

TEST(ElementMatrices, UniformSoilInPlaneYTouchesOnlyItsDofs) {
  const Mat12 m = winkler_uniform_stiffness(0.0, 3.0e6, 0.0, 0.0, 5.0);
  for (std::size_t i = 0; i < 12; ++i) {
    for (std::size_t j = 0; j < 12; ++j) {
      const bool in_plane = (i == 1 || i == 5 || i == 7 || i == 11) &&
                            (j == 1 || j == 5 || j == 7 || j == 11);
      if (!in_plane) {
        EXPECT_EQ(m(i, j), 0.0) << i << "," << j;
      }
    }
  }
  EXPECT_GT(m(1, 1), 0.0);
  EXPECT_EQ(winkler_uniform_stiffness(0.0, 0.0, 0.0, 0.0, 5.0), Mat12{});
  EXPECT_TRUE(std::isnan(
      winkler_uniform_stiffness(std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 5.0)(0, 0)));
}

TEST(ElementMatrices, SoilEnergiesMatchTheFoundationUnderTheBar) {
  // u^T K u = k times the integral of the squared field over the soiled length, for the
  // axial and torsional (linear) fields and both bending planes (cubic fields).
  const double l = 10.0;
  const model::SoilProps soil{2.0e6, 3.0e6, 5.0e6, 7.0e5};
  using Zones = std::vector<model::SoilZone>;
  struct Case {
    const char* name;
    Mat12 matrix;
    double soiled;  // soil covers [0, soiled]
  };
  const Case cases[] = {
      {"uniform", winkler_uniform_stiffness(soil.kfx, soil.kfy, soil.kfz, soil.kmx, l), l},
      {"two equal zones", winkler_zone_stiffness(Zones{{soil, 4.0}, {soil, 10.0}}, l), l},
      {"zone past the bar end", winkler_zone_stiffness(Zones{{soil, 15.0}}, l), l},
      {"zone beyond the bar", winkler_zone_stiffness(Zones{{soil, 10.0}, {{9, 9, 9, 9}, 15.0}}, l),
       l},
      {"zones ending at 6 m", winkler_zone_stiffness(Zones{{soil, 2.5}, {soil, 6.0}}, l), 6.0},
      {"zone not past the previous", winkler_zone_stiffness(Zones{{soil, 6.0}, {{9, 9, 9, 9}, 5.0}}, l),
       6.0},
  };
  for (const Case& c : cases) {
    for (const Cubic& w : kFields) {
      const Cubic linear{w[0], w[1], 0.0, 0.0};
      Vec12 axial{};
      axial[0] = value(linear, 0.0);
      axial[6] = value(linear, l);
      Vec12 twist{};
      twist[3] = value(linear, 0.0);
      twist[9] = value(linear, l);
      const double lin2 = integral_of_square(linear, c.soiled);
      const double cub2 = integral_of_square(w, c.soiled);
      const double tol = 1e-11 * 5.0e6 * l * l * l;
      EXPECT_NEAR(energy(c.matrix, axial), soil.kfx * lin2, tol) << c.name;
      EXPECT_NEAR(energy(c.matrix, twist), soil.kmx * lin2, tol) << c.name;
      EXPECT_NEAR(energy(c.matrix, plane_nodal_values(w, kPlaneY, kPlaneYSign, l)),
                  soil.kfy * cub2, tol)
          << c.name;
      EXPECT_NEAR(energy(c.matrix, plane_nodal_values(w, kPlaneZ, kPlaneZSign, l)),
                  soil.kfz * cub2, tol)
          << c.name;
    }
  }
  // Textbook axial block of the uniform foundation: k L / 6 [2 1; 1 2].
  const Mat12& uniform = cases[0].matrix;
  EXPECT_NEAR(uniform(0, 0), soil.kfx * l / 3.0, 1e-6);
  EXPECT_NEAR(uniform(0, 6), soil.kfx * l / 6.0, 1e-6);
  EXPECT_NEAR(uniform(3, 9), soil.kmx * l / 6.0, 1e-6);
}

/// Assembles 8x8 lateral-torsional matrices of a chain: element e joins node e to e + 1.
Dense assemble_ltb_chain(const Mat8& element, int n_el) {
  const Eigen::Index n = 4 * (n_el + 1);
  Dense k = Dense::Zero(n, n);
  for (int e = 0; e < n_el; ++e) k.block(4 * e, 4 * e, 8, 8) += to_dense(element);
  return k;
}

/// DOFs of a fork-supported span: lateral displacement and twist held at both ends.
std::vector<Eigen::Index> fork_supported_dofs(int n_el) {
  std::vector<Eigen::Index> dofs;
  for (Eigen::Index i = 0; i < 4 * (n_el + 1); ++i) {
    const Eigen::Index node = i / 4;
    const Eigen::Index k = i % 4;
    const bool end = node == 0 || node == n_el;
    if (end && (k == 0 || k == 2)) continue;
    dofs.push_back(i);
  }
  return dofs;
}

TEST(ElementMatrices, LateralTorsionalBucklingOfForkSupportedBeam) {
  // An IPE 300-like beam over 6 m, eight elements.
  const double l = 6.0;
  const int n_el = 8;
  const double le = l / n_el;
  const double ei = kE * 6.04e-6, gj = kG * 2.01e-7, eiw = kE * 1.26e-7;
  const double area = 5.38e-3, r0_sq = (8.356e-5 + 6.04e-6) / area;
  const Dense k = restrict_to(assemble_ltb_chain(ltb_elastic_stiffness(ei, gj, eiw, le), n_el),
                              fork_supported_dofs(n_el));
  struct Case {
    const char* name;
    Mat8 kg;
    double expected;
    bool either_sign;
  };
  const Case cases[] = {
      // Uniform unit moment: M_cr = pi/L sqrt(EIz GJ (1 + pi^2 EIw / (GJ L^2))), reached
      // for either sense of the moment.
      {"uniform moment", ltb_geometric_stiffness(1.0, 1.0, 0.0, 0.0, 0.0, le),
       pi / l * std::sqrt(ei * gj * (1.0 + pi * pi * eiw / (gj * l * l))), true},
      // Unit compression (tension-positive p = -1): weak-axis flexural buckling at
      // pi^2 EIz / L^2, below the torsional N_T = (GJ + pi^2 EIw / L^2) / r0^2 of this
      // section; tension never buckles.
      {"axial compression", ltb_geometric_stiffness(0.0, 0.0, -1.0, r0_sq, 0.0, le),
       pi * pi * ei / (l * l), false},
  };
  for (const Case& c : cases) {
    const Dense kg = restrict_to(assemble_ltb_chain(c.kg, n_el), fork_supported_dofs(n_el));
    double lambda = lowest_critical_factor(k, kg);
    if (c.either_sign) lambda = std::abs(lambda);
    EXPECT_NEAR(lambda / c.expected, 1.0, 1e-4) << c.name;
  }
}

/// Exact integral over [0, l] of the product of polynomials given by coefficients.
double integral_of_product(std::vector<std::vector<double>> factors, double l) {
  std::vector<double> prod{1.0};
  for (const std::vector<double>& f : factors) {
    std::vector<double> next(prod.size() + f.size() - 1, 0.0);
    for (std::size_t i = 0; i < prod.size(); ++i) {
      for (std::size_t j = 0; j < f.size(); ++j) next[i + j] += prod[i] * f[j];
    }
    prod = next;
  }
  double sum = 0.0;
  for (std::size_t k = 0; k < prod.size(); ++k) sum += prod[k] * std::pow(l, k + 1) / (k + 1);
  return sum;
}

std::vector<double> coeffs(const Cubic& c) { return {c[0], c[1], c[2], c[3]}; }

TEST(ElementMatrices, LateralTorsionalEnergiesOfCubicFieldsAreExact) {
  // Lateral displacement v and twist phi, both cubic, are interpolated exactly:
  // u^T K u = EIz int v''^2 + GJ int phi'^2 + EIw int phi''^2 and
  // u^T KG u = -2 int M v'' phi - int (beta_x M + p q) phi'^2 - int p v'^2, M linear
  // from m1 to m2.
  const double l = 2.5;
  const double ei = 3.0e6, gj = 4.0e5, eiw = 2.0e4;
  const double m1 = 5.0e4, m2 = -2.0e4, p = -3.0e5, q = 0.02, beta_x = 0.15;
  const Cubic v{0.01, -0.02, 0.03, 0.012};
  const Cubic phi{0.02, 0.05, -0.04, 0.01};
  std::array<double, 8> u{value(v, 0), slope(v, 0), value(phi, 0), slope(phi, 0),
                          value(v, l), slope(v, l), value(phi, l), slope(phi, l)};
  const Eigen::Map<const Eigen::Matrix<double, 8, 1>> uu(u.data());

  const Cubic v1 = derivative(v);
  const Cubic v2 = derivative(v1);
  const Cubic phi1 = derivative(phi);
  const Cubic phi2 = derivative(phi1);
  const double elastic = ei * integral_of_square(v2, l) + gj * integral_of_square(phi1, l) +
                         eiw * integral_of_square(phi2, l);
  const std::vector<double> moment{m1, (m2 - m1) / l};
  const std::vector<double> twist_coefficient{beta_x * m1 + p * q, beta_x * (m2 - m1) / l};
  const double geometric =
      -2.0 * integral_of_product({moment, coeffs(v2), coeffs(phi)}, l) -
      integral_of_product({twist_coefficient, coeffs(phi1), coeffs(phi1)}, l) -
      p * integral_of_square(v1, l);

  const Dense k = to_dense(ltb_elastic_stiffness(ei, gj, eiw, l));
  const Dense kg = to_dense(ltb_geometric_stiffness(m1, m2, p, q, beta_x, l));
  EXPECT_NEAR(uu.dot(k * uu), elastic, 1e-10 * std::abs(elastic));
  EXPECT_NEAR(uu.dot(kg * uu), geometric, 1e-10 * std::abs(geometric));
}

TEST(ElementMatrices, LateralTorsionalBlocksKeepTheirStructure) {
  const Mat8 k = ltb_elastic_stiffness(2.0e6, 5.0e4, 3.0e3, 1.5);
  const std::size_t bending[4] = {0, 1, 4, 5};
  const std::size_t torsion[4] = {2, 3, 6, 7};
  for (const std::size_t b : bending) {
    for (const std::size_t t : torsion) {
      EXPECT_EQ(k(b, t), 0.0);
      EXPECT_EQ(k(t, b), 0.0);
    }
  }
  EXPECT_EQ(ltb_geometric_stiffness(0.0, 0.0, 0.0, 5.0, 0.3, 1.5), Mat8{});
  // An axial force alone with q = 0 loads only the bending block: -p times the integral
  // of Hi' Hj', the plane geometric stiffness of a bar.
  const Mat8 axial = ltb_geometric_stiffness(0.0, 0.0, -2.0, 0.0, 0.3, 1.5);
  const double slope[4][4] = {{6.0 / 7.5, 0.1, -6.0 / 7.5, 0.1},
                              {0.1, 0.2, -0.1, -0.05},
                              {-6.0 / 7.5, -0.1, 6.0 / 7.5, -0.1},
                              {0.1, -0.05, -0.1, 0.2}};
  for (std::size_t a = 0; a < 4; ++a) {
    for (std::size_t b = 0; b < 4; ++b) {
      EXPECT_NEAR(axial(bending[a], bending[b]), 2.0 * slope[a][b], 1e-14);
      EXPECT_EQ(axial(torsion[a], torsion[b]), 0.0);
      EXPECT_EQ(axial(bending[a], torsion[b]), 0.0);
    }
  }
  // Without Wagner term and axial force only the bending-twist coupling remains.
  const Mat8 g = ltb_geometric_stiffness(3.0e4, -1.0e4, 0.0, 0.0, 0.0, 1.5);
  for (const std::size_t a : torsion) {
    for (const std::size_t b : torsion) EXPECT_EQ(g(a, b), 0.0);
  }
  for (const std::size_t a : bending) {
    for (const std::size_t b : bending) EXPECT_EQ(g(a, b), 0.0);
  }
  EXPECT_NE(g(0, 2), 0.0);
  EXPECT_EQ(g(0, 2), g(2, 0));
}

}  // namespace
}  // namespace ksn::elements
