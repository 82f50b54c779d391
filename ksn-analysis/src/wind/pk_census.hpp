// Every p-k root of a speed in a band of frequencies, not only those a branch reaches from a
// structural root: a fold of the roots over the speed can open a root no branch follows.
#pragma once

#include <complex>
#include <span>
#include <vector>

#include "ksn/analysis/flutter.hpp"
#include "strip_groups.hpp"
#include "sweep_guards.hpp"

namespace ksn::analysis::detail {

/// The p-k roots of the strips at their speed whose frequency lies in [lo, hi], found as
/// `pk_census_undamped` finds them but damped or not, each settled at its own frequency by
/// `settle` and kept where it settled converged, in the upper half-plane (above the real axis by
/// more than `merged` of its modulus) and held (`held`, within `merged`) by none of those kept
/// before it. `held` are distinct p-k roots at this speed; a path
/// they vouch for is not settled, and a settled root may still be of a held root's value (a
/// second root there, with a shape of its own, or the held one again).
std::vector<FlutterBranch> pk_census(std::span<const AeroStrip> strips, const StripGroups& groups,
                                     const AeroDerivatives& derivs,
                                     std::span<const double> omega_hat, double zeta, double q, double lo, double hi,
                                     double merged, std::span<const std::complex<double>> held, SettleRoots settle);

/// The p-k roots of the strips at their speed whose frequency lies in [lo, hi], each settled at its
/// own frequency by `settle`, that are undamped and that no root of `held` holds (within `merged`):
/// `held` are distinct p-k roots at this speed (a value twice where two independent shapes share
/// it). Only a root at a cell's start that can settle undamped and unheld is settled: not one whose
/// real part lies below zero by more than its reach or than twice the most its real part moves over
/// the cell, nor one whose path a held root lies on (the only path that reaches it, once the paths
/// so held are set aside), nor one of a group of the rest (reaches overlapping) that reaches as
/// many of the held roots left as its paths hold roots not yet held. Roots equal to within `merged`
/// are one path, holding a p-k root for each of them (a twin pair's double root needs two held
/// roots). A root's reach is twice its farthest move to a root of the end within the cell's motion
/// (its nearest there may be a neighbour's end: a family of nearly equal frequencies shifts by a
/// spacing over a cell). A root bears on a cell only where
/// twice its distance to the nearest root at the other end (the real axis's included, where a pair
/// turning real ends) reaches within a factor of two of the cell's frequencies, or where it is the
/// nearest of such a root at the other end: one far from the cell at both ends is neither settled
/// nor counted in its motion. A root turns real over a cell where its nearest root at the other end
/// lies below the band, twice as near as any root of the band, and no root of the band there takes
/// it for its nearest (a family of light modes does so as the air's added mass grows with the
/// frequency): its frequency falls to zero, so one below its own frequency at the cell's start
/// never meets it there and does not bear, one at or above it meets it once, within twice its
/// distance to the axis's root (a held root vouches for it only below its start's frequency, within
/// that reach scaled to the share of the frequency lost), and one come off the axis the same way
/// that ends at or above the end's frequency has met its own in the cell and is settled from the
/// end. Where the end holds more roots of the band than the start, paths entered the band over the
/// cell (a twist the air overdamps at low frequencies oscillates at higher ones) that no root of
/// its start shows: the cell is split down to the deepest, and there the end's roots that no root
/// of the start takes for its nearest are settled. A path that leaves the real axis and returns to
/// it within one cell shows at neither end: its root is found only where the grid reads it
/// oscillating. A p-k root at w is a root of the state matrix built at w: the matrix is solved on a
/// grid of frequencies, the band starting as one cell split at its geometric mean (a few times at
/// most) while it holds a root that might be settled, or a path a held root vouches for whose
/// frequency rises by more than half the cell's width (one that may meet its own frequency twice in
/// it) and whose damping does not clear it. At a speed whose roots are all held or well damped only
/// the grid is solved.
std::vector<FlutterBranch> pk_census_undamped(std::span<const AeroStrip> strips, const StripGroups& groups,
                                              const AeroDerivatives& derivs,
                                              std::span<const double> omega_hat, double zeta, double q, double lo,
                                              double hi, double merged, std::span<const std::complex<double>> held,
                                              SettleRoots settle);

}  // namespace ksn::analysis::detail
