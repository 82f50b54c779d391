// Secondary matrices of a bar in local axes: geometric stiffness under an axial force,
// the consistent cubic-Hermite matrix of a distributed coefficient (mass, transverse
// springs), Winkler foundations (uniform and by zones), and the two 8x8 matrices of the
// reduced lateral-torsional element with warping.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "ksn/elements/bar_stiffness.hpp"
#include "ksn/elements/matrix.hpp"
#include "ksn/model/records.hpp"

namespace ksn::elements {

/// @brief Adds the geometric stiffness of one bending plane for the axial force n:
/// n/(30 L) [36, 3Ls, -36, 3Ls; 3Ls, 4L^2, -3Ls, -L^2; ...] (s the plane's sign).
void add_plane_geometric_stiffness(Mat12& m, PlaneDofs plane, double n, double length,
                                   double s);

/// @brief Local geometric stiffness of a bar for the axial force n, both bending planes;
/// a positive n stiffens. No axial or torsional terms.
Mat12 element_geometric_stiffness(double n, double length);

/// @brief Adds q times the consistent cubic-Hermite matrix of one plane,
/// q L/420 [156, 22Ls, 54, -13Ls; 22Ls, 4L^2, 13Ls, -3L^2; ...].
void add_plane_hermite_matrix(Mat12& m, PlaneDofs plane, double q, double length,
                              double s);

/// @brief Local Winkler matrix of a uniform foundation along the whole bar.
/// @param[in] kfx, kfy, kfz moduli per unit length along local x, y, z, N/m2
/// @param[in] kmx torsional modulus per unit length about local x
/// Only coefficients not exactly zero contribute (NaN does).
Mat12 winkler_uniform_stiffness(double kfx, double kfy, double kfz, double kmx,
                                double length);

/// @brief Local Winkler matrix of piecewise-constant zones; zone i spans from the
/// previous zone's `x_end` (0 for the first) to its own, clamped to [0, L].
Mat12 winkler_zone_stiffness(std::span<const model::SoilZone> zones, double length);

/// @brief Winkler matrix of one zone [x_start, x_end] (m from the origin, clamped to
/// [0, L]) integrated by the 8-point Gauss rule, exact for these polynomials.
Mat12 winkler_zone_matrix(double kfx, double kfy, double kfz, double kmx, double length,
                          double x_start, double x_end);

/// @brief Adds k times the integral over [x0, x1] of Hi Hj for one plane's Hermite
/// functions; nothing when k is exactly zero or x0 >= x1.
void add_zone_hermite_integral(Mat12& m, PlaneDofs plane, double k, double length, double s,
                               double x0, double x1);

/// @brief Elastic stiffness of the reduced lateral-torsional element.
///
/// DOFs: lateral displacement, lateral slope, twist, twist rate at node 1 (0..3), then
/// at node 2 (4..7).
/// @param[in] ei_weak weak-axis bending stiffness, N m2
/// @param[in] gj St-Venant torsional stiffness, N m2
/// @param[in] eiw warping stiffness, N m4
Mat8 ltb_elastic_stiffness(double ei_weak, double gj, double eiw, double length);

/// @brief Geometric stiffness of the reduced lateral-torsional element.
///
/// The major-axis moment runs linearly from m1 to m2; the twist-gradient coefficient is
/// S = beta_x M + p q, and the axial force p also works through the lateral slope, so a
/// compressed member buckles by weak-axis bending as well as by twist. Stability operators
/// read K - lambda KG.
/// @param[in] m1, m2 major-axis moment at node 1 and node 2, N m
/// @param[in] p axial force, tension positive, N
/// @param[in] q squared polar radius of gyration, m2
/// @param[in] beta_x monosymmetry (Wagner) coefficient, m; 0 for a doubly symmetric
/// section
Mat8 ltb_geometric_stiffness(double m1, double m2, double p, double q, double beta_x,
                             double length);

/// @brief Adds the 4x4 block b (row-major) at the rows and columns `dofs` of m.
void add_block4_8x8(Mat8& m, const std::array<std::size_t, 4>& dofs,
                    const std::array<double, 16>& b);

}  // namespace ksn::elements
