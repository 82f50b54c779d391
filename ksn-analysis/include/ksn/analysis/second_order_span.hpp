// In-span bending moments and displacements of a bar in a second-order state: the beam-column
// along the bar under its constant axial force, its end values and its span loads.
#pragma once

#include <array>

#include "ksn/analysis/results.hpp"

namespace ksn::analysis {

/// @brief The P-delta part of the bending moment `comp` at `xi` of a bar that carries a
/// second-order record (`BarForces::second_order`): −N·δw for My, +N·δv for Mz, δ being the
/// deflection from the chord of the end displacements; 0 for the other components, without
/// a record, at the ends, outside [0, 1] or in a plane whose rigidity is 0 (NaN for a NaN
/// `xi`).
///
/// δ solves the beam-column δ'' − (N / EI)·δ = (the curvature of the first-order moment and
/// of the imposed strains), δ = 0 at both ends: the moment diagram is the statics of the end
/// forces, geometric part included, and of the span loads, plus the axial force times the
/// deflection along the bar; it equals the end forces at the ends. The deflection is found as
/// the first-order one (the linear in-span deflection with the end moments of the end forces)
/// plus the beam-column's response to it, through the exact Green's function of the
/// constant-N operator (trigonometric in compression, hyperbolic in tension) integrated by
/// Gauss-Legendre panels split at the span loads' ends and graded towards the station.
/// Exact for a bar between pins; otherwise as good as the end moments, whose mesh error a
/// compressed bar amplifies as it nears its own pinned Euler load pi^2 EI / L^2 (one
/// clamped-clamped bar at half that load reads its mid-span moment 36 % high, two bars 0.9 %).
/// In tension the moment is the small difference of the first-order moment and the P-delta,
/// which the quadrature gives to about 1e-13 N L^2 / EI of the former (a cable-like bar with
/// N L^2 / EI = 1e10 to 1e-3 of it).
/// @param[in] xi relative abscissa (0 origin, 1 extremity)
double second_order_moment_change(const BarForces& bar, ForceComponent comp, double xi);

/// @brief The P-delta parts of My and Mz at `xi`, as `second_order_moment_change` gives each,
/// from one beam-column for both planes on fewer quadrature panels: equal to it within
/// rounding (about 1e-13 of the moment), at an eighth of the cost.
std::array<double, 2> second_order_moment_changes(const BarForces& bar, double xi);

/// @brief Local displacements u, v, w, θx, θy, θz at `xi` of a bar that carries a
/// second-order record: the linear in-span displacements with the geometric part of the end
/// forces left out, plus the deflections v and w (and their slopes θz = v', θy = −w') that
/// the beam-column adds (`second_order_moment_change`). At the ends v and w are the end
/// displacements, and the slopes those of the beam-column, which the bar's end moments fix.
/// Outside [0, 1] the linear extrapolation.
std::array<double, 6> second_order_local_disp(const BarForces& bar, double xi);

}  // namespace ksn::analysis
