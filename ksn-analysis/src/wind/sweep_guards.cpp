// The guards of a flutter sweep's steps: knots passed, the damping bound, unclaimed roots.
#include "sweep_guards.hpp"

#include "branch_tracking.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

namespace ksn::analysis::detail {

namespace {

// A knot this close to an end of a step, relative to its distance to the nearest other knot,
// is judged there: the derivatives at that end differ from the knot's by no more than this
// share of their change over either of its segments.
constexpr double knot_sliver = 1e-3;
// The largest move of a branch's damping in a step that keeps it damped, relative to its larger
// distance to zero at the step's ends.
constexpr double damping_share = 0.5;

std::vector<std::complex<double>> upper_roots(std::span<const std::complex<double>> roots) {
  std::vector<std::complex<double>> upper;
  for (const auto& r : roots) {
    if (r.imag() > 0.0 && std::isfinite(r.real())) upper.push_back(r);
  }
  return upper;
}

// The branches' distinct roots, those of branches on one root once, and how many branches hold
// each.
struct HeldRoots {
  std::vector<std::complex<double>> roots;
  std::vector<std::size_t> shared;
};

HeldRoots held_roots(std::span<const FlutterBranch> branches, double merged) {
  HeldRoots out;
  std::vector<const FlutterBranch*> holders;
  for (const FlutterBranch& b : branches) {
    const auto same = [&](const FlutterBranch* h) { return same_root(b, *h, merged); };
    const auto it = std::ranges::find_if(holders, same);
    if (it == holders.end()) {
      holders.push_back(&b);
      out.roots.push_back(b.root);
      out.shared.push_back(1);
    } else {
      ++out.shared[static_cast<std::size_t>(it - holders.begin())];
    }
  }
  return out;
}

// The roots of the state matrix in the upper half-plane and the held root (index into
// `held.roots`) that claims each, if any.
struct Claims {
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::complex<double>> upper;
  std::vector<std::size_t> by;
  HeldRoots held;
};

// Each held root claims one root of the state matrix, the closest pairs first, so that the roots
// of branches close together do not all claim the same one.
Claims claim(std::span<const std::complex<double>> roots, std::span<const FlutterBranch> branches, double merged) {
  Claims out;
  out.upper = upper_roots(roots);
  out.held = held_roots(branches, merged);
  const std::vector<std::complex<double>>& held = out.held.roots;
  struct Pair {
    double distance;
    std::size_t held;
    std::size_t root;
  };
  std::vector<Pair> pairs;
  pairs.reserve(held.size() * out.upper.size());
  for (std::size_t i = 0; i < held.size(); ++i) {
    for (std::size_t j = 0; j < out.upper.size(); ++j) pairs.push_back({std::abs(out.upper[j] - held[i]), i, j});
  }
  std::ranges::sort(pairs, [](const Pair& a, const Pair& b) {
    return a.distance != b.distance ? a.distance < b.distance : (a.held != b.held ? a.held < b.held : a.root < b.root);
  });
  out.by.assign(out.upper.size(), Claims::none);
  std::vector<bool> placed(held.size(), false);
  for (const Pair& p : pairs) {
    if (placed[p.held] || out.by[p.root] != Claims::none) continue;
    placed[p.held] = true;
    out.by[p.root] = p.held;
  }
  return out;
}

// The settled roots that stand on their own: converged, in the upper half-plane, held by no
// branch and none of those kept before them.
std::vector<FlutterBranch> apart(std::vector<FlutterBranch> settled, std::span<const FlutterBranch> branches,
                                 double merged) {
  std::vector<FlutterBranch> out;
  for (FlutterBranch& found : settled) {
    if (!found.converged || !(found.root.imag() > 0.0)) continue;
    if (held(found, branches, merged) || held(found, out, merged)) continue;
    out.push_back(std::move(found));
  }
  return out;
}

}  // namespace

bool meets(const std::complex<double>& a, const std::complex<double>& b, double merged) {
  return std::abs(a - b) <= merged * std::abs(b);
}

ReducedFrequencyKnots reduced_frequency_knots(const AeroDerivatives& derivs, std::span<const AeroStrip> strips,
                                              double q) {
  ReducedFrequencyKnots out;
  const auto* table = std::get_if<TabulatedDerivatives>(&derivs.source);
  if (table == nullptr || table->rows.size() < 2) return out;
  for (std::size_t i = 0; i < table->rows.size(); ++i) {
    const double k = table->rows[i][0];
    double nearest = std::numeric_limits<double>::infinity();
    if (i > 0) nearest = k - table->rows[i - 1][0];
    if (i + 1 < table->rows.size()) nearest = std::min(nearest, table->rows[i + 1][0] - k);
    out.knots.push_back(k);
    out.slivers.push_back(knot_sliver * nearest);
  }
  for (const AeroStrip& s : strips) {
    const double scale = s.b * q;
    if (std::ranges::find(out.scales, scale) == out.scales.end()) out.scales.push_back(scale);
  }
  return out;
}

std::optional<double> first_knot_passed(const ReducedFrequencyKnots& knots, std::span<const FlutterBranch> from,
                                        std::span<const FlutterBranch> to, double u0, double u1) {
  std::optional<double> first;
  const double du = u1 - u0;
  for (std::size_t k = 0; k < from.size() && k < to.size(); ++k) {
    const double w0 = from[k].root.imag();
    const double w1 = to[k].root.imag();
    for (const double scale : knots.scales) {
      const double k0 = scale * w0 / u0;
      const double k1 = scale * w1 / u1;
      for (std::size_t j = 0; j < knots.knots.size(); ++j) {
        const double knot = knots.knots[j];
        if (!(std::min(k0, k1) < knot && knot < std::max(k0, k1))) continue;
        if (std::abs(knot - k0) <= knots.slivers[j] || std::abs(knot - k1) <= knots.slivers[j]) continue;
        // scale (w0 + t (w1 - w0)) = knot (u0 + t du)
        const double t = (knot * u0 - scale * w0) / (scale * (w1 - w0) - knot * du);
        const double at = u0 + std::clamp(std::isfinite(t) ? t : 0.5, 0.0, 1.0) * du;
        if (at > u0 && at < u1 && (!first || at < *first)) first = at;
      }
    }
  }
  return first;
}

bool damping_bounded(std::span<const FlutterBranch> from, std::span<const FlutterBranch> to) {
  for (std::size_t k = 0; k < from.size() && k < to.size(); ++k) {
    const double a = from[k].root.real();
    const double b = to[k].root.real();
    if (!(a < 0.0 && b < 0.0)) continue;
    if (!(std::abs(b - a) <= damping_share * std::max(-a, -b))) return false;
  }
  return true;
}

std::vector<std::complex<double>> distinct_roots(std::span<const FlutterBranch> branches, double merged) {
  return held_roots(branches, merged).roots;
}

bool every_root_claimed(std::span<const FlutterBranch> branches, std::size_t n, double merged) {
  return distinct_roots(branches, merged).size() >= n;
}

std::vector<FlutterBranch> lost_roots(const FrozenRoots& roots, std::span<const FlutterBranch> branches,
                                      double merged, SettleRoots settle) {
  const Claims claims = claim(roots.roots, branches, merged);
  std::vector<FrozenRoot> unclaimed;
  std::vector<FrozenRoot> claimed_by_shared;
  for (std::size_t i = 0; i < claims.upper.size(); ++i) {
    if (claims.by[i] == Claims::none) {
      unclaimed.push_back({claims.upper[i], roots.w});
    } else if (claims.held.shared[claims.by[i]] > 1) {
      claimed_by_shared.push_back({claims.upper[i], roots.w});
    }
  }
  if (unclaimed.empty()) return {};
  std::vector<FlutterBranch> lost = apart(settle(unclaimed), branches, merged);
  // Where one settles onto a held root, the image a shared root claimed may be the lost root's.
  if (lost.size() < unclaimed.size()) {
    std::vector<FlutterBranch> more = apart(settle(claimed_by_shared), branches, merged);
    for (FlutterBranch& b : more) {
      if (!held(b, lost, merged)) lost.push_back(std::move(b));
    }
  }
  return lost;
}

std::vector<FlutterBranch> shared_partner(std::span<const FlutterBranch> set, std::span<const FlutterBranch> settled,
                                          double merged, ReadRootsAt read_at, SettleRoots settle) {
  for (std::size_t j = 1; j < set.size(); ++j) {
    for (std::size_t i = 0; i < j; ++i) {
      if (!same_root(set[j], set[i], merged)) continue;
      const auto onto = [&](const FlutterBranch& b) { return same_root(b, set[i], merged); };
      if (std::ranges::none_of(settled, onto)) break;
      const FrozenRoots read = read_at(set[i]);
      FrozenRoots near{read.w, {}};
      for (const std::complex<double>& r : read.roots) {
        if (beside(r, set[i], set, merged)) near.roots.push_back(r);
      }
      const std::vector<FlutterBranch> pair{set[i], set[j]};
      std::vector<FlutterBranch> out;
      for (FlutterBranch& found : lost_roots(near, pair, merged, settle)) {
        if (!held(found, set, merged)) out.push_back(std::move(found));
      }
      if (!out.empty()) return out;
      break;
    }
  }
  return {};
}

}  // namespace ksn::analysis::detail
