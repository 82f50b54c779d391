// Which flutter branches hold one root, which move together as a cluster, and whether a step kept
// every root on its own branch or cluster.
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "ksn/analysis/flutter.hpp"

namespace ksn::analysis::detail {

/// Whether two branches hold one root: their roots within `merged` of `b`'s size, and their
/// shapes (where both have one) parallel. Two branches on a root of two independent shapes (the
/// symmetric and the antisymmetric twist of equal side spans) hold two roots of one value.
bool same_root(const FlutterBranch& a, const FlutterBranch& b, double merged);

/// Whether `found` is a root some branches of `set` hold: their roots within `merged` of its
/// value, and its shape (where it and they have one) in the span of theirs. At a double root any
/// mix of its two holders' shapes is a shape of it; a root of that value whose shape leaves the
/// span of the one shape held is a root of its own (the partner of a near-double root).
bool held(const FlutterBranch& found, std::span<const FlutterBranch> set, double merged);

/// The part of `shape` across the shapes of the branches of `set` at `root` (within `merged`), at
/// unit norm: the shape of a further root of that value, a double root's partner. Empty where the
/// shape lies in their span, as `held` judges it, or a branch there has no shape.
std::vector<std::complex<double>> apart_shape(std::span<const std::complex<double>> shape, std::complex<double> root,
                                              std::span<const FlutterBranch> set, double merged);

/// Whether root `r` lies beside `held`'s root as a cluster's member would: closer to it than a
/// quarter of its distance to every root of `set` of another value (and every root's conjugate).
bool beside(const std::complex<double>& r, const FlutterBranch& held, std::span<const FlutterBranch> set,
            double merged);

/// A label per branch: branches share one where their roots are one to within `merged`
/// (relative), or lie closer together than a quarter of their distance to every other root
/// (and every root's conjugate). Such a cluster is followed as one: its roots may trade places
/// among themselves, but none leaves it.
std::vector<std::size_t> clusters(std::span<const FlutterBranch> set, double merged);

/// How much of its room the step from `from` to `to` took, `labels` the clusters at `from`: the
/// most any root moved, against a share of its distance to the roots outside its cluster (and
/// every root's conjugate, its own but where it lands on the real axis: a pair turning real), at
/// both ends. At most 1 where no root took another's place.
double continuity_used(std::span<const FlutterBranch> from, std::span<const FlutterBranch> to,
                       std::span<const std::size_t> labels);

}  // namespace ksn::analysis::detail
