// Geometric stiffness, consistent Hermite matrix and Winkler foundation matrices of a bar.
#include <algorithm>
#include <array>

#include "ksn/elements/element_matrices.hpp"
#include "ksn/elements/gauss_legendre.hpp"

namespace ksn::elements {
namespace {

/// Cubic Hermite functions H1..H4 at xi for a plane of sign s and bar length L.
std::array<double, 4> hermite(double xi, double length, double s) {
  const double xi2 = xi * xi;
  const double xi3 = xi2 * xi;
  return {1.0 - 3.0 * xi2 + 2.0 * xi3, s * length * (xi - 2.0 * xi2 + xi3),
          3.0 * xi2 - 2.0 * xi3, s * length * (xi3 - xi2)};
}

/// Linear-shape matrix c [2 1; 1 2] between an origin and an extremity DOF.
void add_linear_pair(Mat12& m, std::size_t i, std::size_t j, double c) {
  m(i, i) += 2.0 * c;
  m(j, j) += 2.0 * c;
  m(i, j) += c;
  m(j, i) += c;
}

/// Integral over a zone of length lz of k N_a N_b for the linear shapes (1 - xi, xi)
/// between DOFs i and j; `xi` are the zone's Gauss points on the whole bar.
void add_zone_linear_integral(Mat12& m, std::size_t i, std::size_t j, double k, double lz,
                              const std::array<double, 8>& xi) {
  double aa = 0.0;
  double ab = 0.0;
  double bb = 0.0;
  for (std::size_t p = 0; p < 8; ++p) {
    const double w = kGauss8Weights[p];
    aa += w * k * lz * (1.0 - xi[p]) * (1.0 - xi[p]);
    ab += w * k * lz * (1.0 - xi[p]) * xi[p];
    bb += w * k * lz * xi[p] * xi[p];
  }
  m(i, i) += aa;
  m(i, j) += ab;
  m(j, i) += ab;
  m(j, j) += bb;
}

/// The 8 Gauss points of the zone [x0, x1], as relative abscissae of the whole bar.
std::array<double, 8> zone_points(double length, double x0, double x1) {
  std::array<double, 8> xi{};
  for (std::size_t p = 0; p < 8; ++p) {
    xi[p] = x0 / length + kGauss8Points[p] * (x1 - x0) / length;
  }
  return xi;
}

}  // namespace

void add_plane_geometric_stiffness(Mat12& m, PlaneDofs plane, double n, double length,
                                   double s) {
  const auto [u1, t1, u2, t2] = plane;
  const double kuu = 6.0 * n / (5.0 * length);
  m(u1, u1) += kuu;
  m(u2, u2) += kuu;
  m(u1, u2) -= kuu;
  m(u2, u1) -= kuu;

  const double ktt = 2.0 * n * length / 15.0;
  const double ktt12 = -n * length / 30.0;
  m(t1, t1) += ktt;
  m(t2, t2) += ktt;
  m(t1, t2) += ktt12;
  m(t2, t1) += ktt12;

  const double kut = s * n / 10.0;
  m(u1, t1) += kut;
  m(t1, u1) += kut;
  m(u1, t2) += kut;
  m(t2, u1) += kut;
  m(u2, t1) -= kut;
  m(t1, u2) -= kut;
  m(u2, t2) -= kut;
  m(t2, u2) -= kut;
}

Mat12 element_geometric_stiffness(double n, double length) {
  Mat12 m;
  add_plane_geometric_stiffness(m, kPlaneY, n, length, kPlaneYSign);
  add_plane_geometric_stiffness(m, kPlaneZ, n, length, kPlaneZSign);
  return m;
}

void add_plane_hermite_matrix(Mat12& m, PlaneDofs plane, double q, double length,
                              double s) {
  const auto [u1, t1, u2, t2] = plane;
  const double a = q * length / 420.0;
  const double l2 = length * length;
  m(u1, u1) += 156.0 * a;
  m(u2, u2) += 156.0 * a;
  m(u1, u2) += 54.0 * a;
  m(u2, u1) += 54.0 * a;

  m(t1, t1) += 4.0 * a * l2;
  m(t2, t2) += 4.0 * a * l2;
  m(t1, t2) += -3.0 * a * l2;
  m(t2, t1) += -3.0 * a * l2;

  const double c22 = 22.0 * a * length * s;
  const double c13 = 13.0 * a * length * s;
  m(u1, t1) += c22;
  m(t1, u1) += c22;
  m(u2, t2) -= c22;
  m(t2, u2) -= c22;
  m(u2, t1) += c13;
  m(t1, u2) += c13;
  m(u1, t2) -= c13;
  m(t2, u1) -= c13;
}

Mat12 winkler_uniform_stiffness(double kfx, double kfy, double kfz, double kmx,
                                double length) {
  Mat12 m;
  // `!= 0.0` keeps NaN coefficients, so a bad modulus shows in the results.
  if (kfx != 0.0) add_linear_pair(m, 0, 6, kfx * length / 6.0);
  if (kmx != 0.0) add_linear_pair(m, 3, 9, kmx * length / 6.0);
  if (kfy != 0.0) add_plane_hermite_matrix(m, kPlaneY, kfy, length, kPlaneYSign);
  if (kfz != 0.0) add_plane_hermite_matrix(m, kPlaneZ, kfz, length, kPlaneZSign);
  return m;
}

void add_zone_hermite_integral(Mat12& m, PlaneDofs plane, double k, double length, double s,
                               double x0, double x1) {
  if (k == 0.0 || x0 >= x1) return;
  const double lz = x1 - x0;
  const std::array<std::size_t, 4> dofs{plane.u1, plane.t1, plane.u2, plane.t2};
  const std::array<double, 8> xi = zone_points(length, x0, x1);
  std::array<double, 16> block{};
  for (std::size_t p = 0; p < 8; ++p) {
    const std::array<double, 4> h = hermite(xi[p], length, s);
    for (std::size_t i = 0; i < 4; ++i) {
      for (std::size_t j = 0; j < 4; ++j) block[4 * i + j] += kGauss8Weights[p] * k * lz * h[i] * h[j];
    }
  }
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t j = 0; j < 4; ++j) m(dofs[i], dofs[j]) += block[4 * i + j];
  }
}

Mat12 winkler_zone_matrix(double kfx, double kfy, double kfz, double kmx, double length,
                          double x_start, double x_end) {
  Mat12 m;
  // min/max rather than std::clamp: defined whatever the values.
  const double x0 = std::min(std::max(x_start, 0.0), length);
  const double x1 = std::min(std::max(x_end, 0.0), length);
  const double lz = x1 - x0;
  const std::array<double, 8> xi = zone_points(length, x0, x1);
  if (kfx != 0.0 && x0 < x1) add_zone_linear_integral(m, 0, 6, kfx, lz, xi);
  if (kmx != 0.0 && x0 < x1) add_zone_linear_integral(m, 3, 9, kmx, lz, xi);
  add_zone_hermite_integral(m, kPlaneY, kfy, length, kPlaneYSign, x0, x1);
  add_zone_hermite_integral(m, kPlaneZ, kfz, length, kPlaneZSign, x0, x1);
  return m;
}

Mat12 winkler_zone_stiffness(std::span<const model::SoilZone> zones, double length) {
  Mat12 m;
  double x_start = 0.0;
  for (const model::SoilZone& zone : zones) {
    const Mat12 mz = winkler_zone_matrix(zone.props.kfx, zone.props.kfy, zone.props.kfz,
                                         zone.props.kmx, length, x_start, zone.x_end);
    for (std::size_t i = 0; i < m.data.size(); ++i) m.data[i] += mz.data[i];
    x_start = zone.x_end;
  }
  return m;
}

}  // namespace ksn::elements
