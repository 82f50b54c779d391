// What a step of the flutter sweep must respect besides its roots' continuity: the knots of a
// tabulated derivative that a branch's reduced frequency passes, how far a branch's damping
// moves, and the roots of the state matrix that no branch holds.
#pragma once

#include <complex>
#include <optional>
#include <span>
#include <vector>

#include "ksn/analysis/flutter.hpp"
#include "ksn/scheduler/function_ref.hpp"

namespace ksn::analysis::detail {

/// A table's reduced frequencies (none for the flat plate, whose derivatives bend nowhere), the
/// distance from each within which a step's end judges it (a thousandth of its distance to the
/// nearest other knot) and, per distinct strip width b, the factor b q that turns a branch's
/// normalised frequency over a speed into the reduced frequency that strip reads.
struct ReducedFrequencyKnots {
  std::vector<double> knots;
  std::vector<double> slivers;
  std::vector<double> scales;
};

ReducedFrequencyKnots reduced_frequency_knots(const AeroDerivatives& derivs, std::span<const AeroStrip> strips,
                                              double q);

/// The speed in (u0, u1) at which the first of the branches reaches a knot it passes between
/// `from` (at u0) and `to` (at u1), its frequency taken linear in speed between them. Empty where
/// every knot passed lies within its sliver of an end of the step.
std::optional<double> first_knot_passed(const ReducedFrequencyKnots& knots, std::span<const FlutterBranch> from,
                                        std::span<const FlutterBranch> to, double u0, double u1);

/// Whether every branch damped at both ends of a step moved its damping (the root's real part)
/// by at most half of its larger distance to zero there: a step that brings a branch closer to
/// zero than half-way, or carries it more than twice as far, may hide a crossing and back. A
/// branch that turns undamped brackets its own crossing and passes.
bool damping_bounded(std::span<const FlutterBranch> from, std::span<const FlutterBranch> to);

/// Whether roots `a` and `b` are one root: within `merged` of `b`'s size.
bool meets(const std::complex<double>& a, const std::complex<double>& b, double merged);

/// The distinct roots the branches hold, in their order: branches on one root (`same_root`) give it
/// once, two on one value with independent shapes twice.
std::vector<std::complex<double>> distinct_roots(std::span<const FlutterBranch> branches, double merged);

/// Whether the branches hold as many distinct roots (within `merged`, relative) as there are
/// modes, n. The state matrix has 2n roots in conjugate pairs or on the real axis, so at most n in
/// the upper half-plane: each is then claimed by a branch (`lost_roots` finds none whatever they
/// are), and the state matrix need not be solved.
bool every_root_claimed(std::span<const FlutterBranch> branches, std::size_t n, double merged);

/// Roots of the state matrix built at the frequency `w`: a p-k root only where its frequency is w.
struct FrozenRoots {
  double w = 0.0;
  std::vector<std::complex<double>> roots;
};

/// One root of the state matrix and the frequency its matrices were built at.
struct FrozenRoot {
  std::complex<double> root;
  double w = 0.0;
};

/// Settles roots of the state matrix, each as a branch of its own, at the frequency it settles
/// to (the p-k condition), in the order given: from its shape at the frequency it was read at,
/// the p-k root on its own path.
using SettleRoots = pool::FunctionRef<std::vector<FlutterBranch>(std::span<const FrozenRoot>)>;

/// The p-k roots that no branch holds, from the state matrix's roots (`state_matrix_roots`) at
/// one frequency. The branches' distinct roots each claim one of its roots in the upper
/// half-plane, the closest pairs first; where two branches hold one root, or a root rose from the
/// real axis, one is left unclaimed. The unclaimed ones are settled at their own frequencies and
/// kept where they settle converged, in the upper half-plane and held (`held`) by no branch
/// nor by each other. The state matrix holds only at its one frequency, so the
/// image of the root two branches lost may land nearer the root they share than that root's own
/// image does and be claimed in its place: where an unclaimed root settles onto a held one, the
/// roots that shared roots claimed are settled too.
std::vector<FlutterBranch> lost_roots(const FrozenRoots& roots, std::span<const FlutterBranch> branches,
                                      double merged, SettleRoots settle);

/// The state matrix's roots read at a branch's frequency.
using ReadRootsAt = pool::FunctionRef<FrozenRoots(const FlutterBranch&)>;

/// The partner of a root two branches of `set` share, where an image settled onto that root
/// (`settled`: what `lost_roots` settled, kept or not): too close to it for an image read at
/// another frequency to tell apart. Read at the shared root's own frequency (`read_at`), the
/// images beside it (`beside`) are the p-k roots themselves; the shared root claims its own, and
/// the one left, settled and held by no branch, is its partner. Empty where none is found.
std::vector<FlutterBranch> shared_partner(std::span<const FlutterBranch> set, std::span<const FlutterBranch> settled,
                                          double merged, ReadRootsAt read_at, SettleRoots settle);

}  // namespace ksn::analysis::detail
