// Local equivalent nodal loads of the bar load kinds: line loads, concentrated forces,
// imposed strains, dislocations and self weight, each as the 12 forces the load exerts
// on the bar ends in local DOF order.
#pragma once

#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/elements/matrix.hpp"
#include "ksn/model/loads.hpp"
#include "ksn/model/records.hpp"

namespace ksn::assembly::detail {

using elements::Vec12;
using model::Strain4;
using model::Vec3;

/// Uniform local density q over the whole bar; the same for a shear-flexible bar, whose
/// symmetric deflection shapes integrate to the slender ones.
Vec12 uniform_load(const Vec3& q, double length);

/// Linear local density from w1 at x1 to w2 at x2 (relative abscissae, zero outside).
Vec12 linear_load(const Vec3& w1, const Vec3& w2, double x1, double x2, double length,
                  ShearRatios phi);

/// Concentrated local force p at relative abscissa `at` (not clamped).
Vec12 concentrated_load(const Vec3& p, double at, double length, ShearRatios phi);

/// Concentrated local moment m at relative abscissa `at`; at an end, m itself on that end.
Vec12 concentrated_moment(const Vec3& m, double at, double length, ShearRatios phi);

/// Linear local line moment from m1 at x1 to m2 at x2 (relative abscissae, zero outside).
Vec12 linear_moment(const Vec3& m1, const Vec3& m2, double x1, double x2, double length,
                    ShearRatios phi);

/// Uniform imposed generalised strain (eps_x, kappa_x, kappa_y, kappa_z).
Vec12 imposed_strain(const BarElement& el, const Strain4& s);

/// Imposed strain varying linearly from e1 at x1 to e2 at x2, zero outside.
Vec12 imposed_strain_linear(const BarElement& el, double x1, double x2, const Strain4& e1,
                            const Strain4& e2);

/// Imposed strain on the parabola through e0, emid, e1 at xi = 0, 1/2, 1.
Vec12 imposed_strain_parabolic(const BarElement& el, const Strain4& e0, const Strain4& emid,
                               const Strain4& e1);

/// Concentrated relative jump (gap, twist, rotations about y and z) at `at`.
Vec12 dislocation(const BarElement& el, double at, const Strain4& jump);

/// Transverse relative slip (vy, vz) across the section at `at`.
Vec12 shear_dislocation(const BarElement& el, double at, double vy, double vz);

/// Temperature change dt and gradients gy, gz as an imposed uniform strain.
Vec12 thermal(const BarElement& el, double dt, double gy, double gz);

/// Weight of the bar under gravity g, from its density and area along it.
Vec12 self_weight(const BarElement& el, const Vec3& g);

}  // namespace ksn::assembly::detail
