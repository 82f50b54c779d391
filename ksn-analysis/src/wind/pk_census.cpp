// The census of a speed's p-k roots over a band of frequencies: the state matrix solved on a grid
// of frequencies split where its roots are not yet told apart, and every root whose path can meet
// its own frequency within a cell, and that no held root accounts for, settled at that frequency.
#include "pk_census.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "branch_tracking.hpp"
#include "strip_groups.hpp"
#include "ksn/analysis/flutter_tools.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis::detail {

namespace {

using Complex = std::complex<double>;

// A path whose frequency rises over a cell by more than this share of its width may meet its own
// frequency twice there (a fold of the roots).
constexpr double moved_share = 0.5;
// A census splits a cell while it holds a root it cannot clear, at most this many times, at the
// cell's geometric mean: the modes may span decades below the band's top, where a root's reach
// and damping scale with its own frequency.
constexpr int max_splits = 8;

// The distance between two roots of the census, whose frequencies are the modes' own scaled to
// the highest: the plain sum of squares neither overflows nor underflows short of rounding, and
// the census takes it for every pair of roots of a cell.
double distance(const Complex& a, const Complex& b) { return std::sqrt(std::norm(a - b)); }

struct GridPoint {
  double w;
  std::vector<Complex> roots;
  // The rest of the upper half-plane's roots, the real axis's included: where a root leaving the
  // window goes (a pair turning real as the air's added mass grows with the frequency, say).
  std::vector<Complex> outside;
};

// The roots of the state matrix built at w whose frequency lies within a factor of two of the band
// [lo, hi]: those far from it meet their own frequency nowhere near it.
GridPoint at(std::span<const AeroStrip> strips, const StripGroups& groups, const AeroDerivatives& derivs,
             std::span<const double> omega_hat, double zeta, double q, double w, double lo, double hi) {
  const FlutterMatrices m = grouped_modal_matrices(strips, groups, derivs, omega_hat, zeta, q, w);
  GridPoint out{w, {}, {}};
  for (const Complex& r : state_matrix_roots(m.k, m.c)) {
    if (!std::isfinite(r.real()) || r.imag() < 0.0) continue;
    (r.imag() >= 0.5 * lo && r.imag() <= 2.0 * hi ? out.roots : out.outside).push_back(r);
  }
  return out;
}

// The window of frequencies, this factor beyond a cell on either side, that a path may meet
// the cell from: a path wholly outside it would have to leave and come back within the cell.
constexpr double cell_window = 2.0;

// How much nearer than every root of the band a root below it at a cell's other end must lie for
// a path to be taken to end there, on the real axis.
constexpr double axis_apart = 2.0;

// How the roots of a cell's two ends bear on it: the most any of them moved over it, which roots of
// its start lie on a path that may meet the cell, and which of its end came off the real axis
// through their own frequency. A root's path lies within twice its distance to the nearest root at
// the other end, the real axis's among them (a root that turns real there ends on it); a root bears
// on the cell where that reach meets the cell's window, or where it is the nearest, among the other
// end's roots of the band, of a root there that bears. A root turns real over the cell (or, seen
// from its end, came off the axis) where its nearest root at the other end lies below the band,
// twice as near as any root of the band, and no root of the band there takes it for its nearest: a
// family of low or light modes does so as the air's added mass grows with the frequency the matrix
// is read at. Its frequency then falls to zero across the cell (rises from zero, seen from the
// end), so one below its own frequency at its start (at its end) never meets it there and does not
// bear, and one at or above it at its end has met it in the cell. One at or above its frequency at
// the start meets it there once, and moves as far as the axis's root lies. The most they moved is
// each bearing root's distance to the nearest root of the band at the other end, the larger over
// both ends (a root entering or leaving the band moves as far as its nearest neighbour there lies).
// Where the end holds more roots of the band than the start, paths entered the band over the cell
// (off the real axis, where a pair stops being real, or from above it) that no root of its start
// shows, and each may meet its own frequency there, once or, rising and falling back, twice: the
// end's roots that no root of the start takes for its nearest are where they went.
struct CellMotion {
  double motion = 0.0;
  std::vector<bool> bears;
  // The roots of the cell's end that came off the axis at or above its frequency.
  std::vector<Complex> risen;
  // Where paths entered the band over the cell, the end's roots no root of the start takes (the
  // risen ones aside).
  std::vector<Complex> entered;
  // For each root of the start that turns real over the cell from at or above its frequency,
  // its distance to the axis's root it ends on; negative for the others.
  std::vector<double> to_axis;
};
CellMotion cell_motion(const GridPoint& a, const GridPoint& b) {
  // Each root's nearest root of the band at the other end (its index and distance), its distance
  // to the nearest root there of any, and to the nearest below the band.
  struct Nearest {
    std::size_t index;
    double band;
    double any;
    double below;
  };
  const auto nearest = [](const GridPoint& from, const GridPoint& to) {
    std::vector<Nearest> out;
    out.reserve(from.roots.size());
    for (const Complex& r : from.roots) {
      constexpr double none = std::numeric_limits<double>::infinity();
      Nearest n{to.roots.size(), none, 0.0, none};
      for (std::size_t j = 0; j < to.roots.size(); ++j) {
        const double d = distance(r, to.roots[j]);
        if (d < n.band) {
          n.band = d;
          n.index = j;
        }
      }
      n.any = n.band;
      for (const Complex& s : to.outside) {
        const double d = distance(r, s);
        n.any = std::min(n.any, d);
        if (s.imag() < r.imag()) n.below = std::min(n.below, d);
      }
      out.push_back(n);
    }
    return out;
  };
  const std::vector<Nearest> from_a = nearest(a, b);
  const std::vector<Nearest> from_b = nearest(b, a);
  const auto reaches_window = [&](const Complex& r, const Nearest& n) {
    return r.imag() - 2.0 * n.any <= b.w * cell_window && r.imag() + 2.0 * n.any >= a.w / cell_window;
  };
  // A root that a root of the band at the other end takes for its nearest may go on there.
  std::vector<bool> taken_a(a.roots.size(), false);
  std::vector<bool> taken_b(b.roots.size(), false);
  for (const Nearest& n : from_b) {
    if (n.index < a.roots.size()) taken_a[n.index] = true;
  }
  for (const Nearest& n : from_a) {
    if (n.index < b.roots.size()) taken_b[n.index] = true;
  }
  const auto on_axis = [](const Nearest& n, bool taken) { return !taken && axis_apart * n.below <= n.band; };
  CellMotion out;
  std::vector<bool> reach_a(a.roots.size());
  std::vector<bool> reach_b(b.roots.size());
  out.to_axis.assign(a.roots.size(), -1.0);
  for (std::size_t i = 0; i < a.roots.size(); ++i) {
    const bool real = on_axis(from_a[i], taken_a[i]);
    const bool below_own = a.roots[i].imag() < a.w;
    reach_a[i] = reaches_window(a.roots[i], from_a[i]) && !(real && below_own);
    if (real && !below_own) out.to_axis[i] = from_a[i].below;
  }
  // Where the end holds more roots of the band than the start, those no root of the start takes
  // entered it; one come off the axis through its own frequency is settled as risen already.
  const bool entering = b.roots.size() > a.roots.size();
  for (std::size_t j = 0; j < b.roots.size(); ++j) {
    const bool off_axis = on_axis(from_b[j], taken_b[j]);
    const bool risen = off_axis && b.roots[j].imag() >= b.w;
    if (risen) {
      out.risen.push_back(b.roots[j]);
    } else if (entering && !taken_b[j]) {
      out.entered.push_back(b.roots[j]);
    }
    reach_b[j] = reaches_window(b.roots[j], from_b[j]) && !off_axis;
  }
  // A root that reaches the window bears, and so does the one it names at the other end.
  std::vector<bool> bears_a = reach_a;
  std::vector<bool> bears_b = reach_b;
  for (std::size_t i = 0; i < a.roots.size(); ++i) {
    if (reach_a[i] && from_a[i].index < b.roots.size()) bears_b[from_a[i].index] = true;
  }
  for (std::size_t j = 0; j < b.roots.size(); ++j) {
    if (reach_b[j] && from_b[j].index < a.roots.size()) bears_a[from_b[j].index] = true;
  }
  for (std::size_t i = 0; i < a.roots.size(); ++i) {
    const double moved = out.to_axis[i] >= 0.0 ? out.to_axis[i] : from_a[i].band;
    if (bears_a[i]) out.motion = std::max(out.motion, moved);
  }
  for (std::size_t j = 0; j < b.roots.size(); ++j) {
    if (bears_b[j]) out.motion = std::max(out.motion, from_b[j].band);
  }
  out.bears = std::move(bears_a);
  return out;
}

// Whether the path of a cell's start's root i, within its reach, may meet its own frequency in
// the cell: only a root that bears on the cell may, and one that bears and turns real does.
bool meets_cell(const GridPoint& a, const GridPoint& b, const CellMotion& cell, std::span<const double> reach,
                std::size_t i) {
  if (cell.to_axis[i] >= 0.0) return cell.bears[i];
  return cell.bears[i] && a.roots[i].imag() >= a.w - reach[i] && a.roots[i].imag() <= b.w + reach[i];
}

// Visits each cell of the census grid over [lo, hi], left to right, from the band as one cell,
// told its start, its end, how their roots bear on it and whether it may still be split; a
// visit that returns false has the cell split in two at its geometric mean and each half visited.
// The band's ends are solved on the pool, each alone.
template <class Visit>
void walk_cells(std::span<const AeroStrip> strips, const StripGroups& groups, const AeroDerivatives& derivs,
                std::span<const double> omega_hat, double zeta, double q, double lo, double hi, Visit visit) {
  const auto solve = [&](double w) { return at(strips, groups, derivs, omega_hat, zeta, q, w, lo, hi); };
  struct Cell {
    GridPoint a;
    GridPoint b;
    int splits;
  };
  const std::array<double, 2> ends{lo, hi};
  std::vector<GridPoint> band = pool::par_map(ends.size(), 1, [&](std::size_t i) { return solve(ends[i]); });
  std::vector<Cell> pending{{std::move(band[0]), std::move(band[1]), 0}};
  while (!pending.empty()) {
    Cell cell = std::move(pending.back());
    pending.pop_back();
    if (visit(cell.a, cell.b, cell_motion(cell.a, cell.b), cell.splits < max_splits)) continue;
    GridPoint mid = solve(std::sqrt(cell.a.w * cell.b.w));
    pending.push_back({mid, std::move(cell.b), cell.splits + 1});
    pending.push_back({std::move(cell.a), std::move(mid), cell.splits + 1});
  }
}

// For each root at a cell's start, how far from it its path's p-k root in the cell can lie, how
// far its damping can move there, and how far its frequency rises over the cell. A root's path
// ends at one of the end's roots within the cell's motion of it, the farthest of which bounds it
// (twice its move, as the census widens the cell by twice the motion). Not the nearest alone: a
// family of nearly equal frequencies shifts by a spacing over a cell, and the nearest is then a
// neighbour's end, whose held root would vouch for the path. A root turning real ends on the
// axis: its path lies within twice its move there, its frequency falls, and its damping is not
// bounded. Any other path with no end in the cell's window (one that leaves it) is unbounded until
// the cell is `last` split; then, as where it lies within the motion, only the end's roots bound it.
struct Reach {
  std::vector<double> root;
  std::vector<double> damping;
  std::vector<double> rise;
};
Reach reaches(const GridPoint& a, const GridPoint& b, const CellMotion& cell, bool last) {
  const double motion = cell.motion;
  Reach out;
  const double none = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < a.roots.size(); ++i) {
    const Complex& r = a.roots[i];
    if (cell.to_axis[i] >= 0.0) {
      out.root.push_back(2.0 * cell.to_axis[i]);
      out.damping.push_back(none);
      out.rise.push_back(-r.imag());
      continue;
    }
    double farthest = -std::numeric_limits<double>::infinity();
    double damping = farthest;
    double rise = farthest;
    for (std::size_t j = 0; j < b.roots.size(); ++j) {
      const double d = distance(r, b.roots[j]);
      if (d <= motion) {
        farthest = std::max(farthest, d);
        damping = std::max(damping, std::abs(r.real() - b.roots[j].real()));
        rise = std::max(rise, b.roots[j].imag() - r.imag());
      }
    }
    const double unbounded = last ? 0.0 : none;
    out.root.push_back(farthest < 0.0 ? unbounded : 2.0 * farthest);
    out.damping.push_back(damping < 0.0 ? unbounded : 2.0 * damping);
    out.rise.push_back(farthest < 0.0 ? none : rise);
  }
  return out;
}

// Which roots of a cell's start lie on a path whose p-k root in the cell, if it has one, a held
// root accounts for; `reach` bounds each path over the cell, which must meet its own frequency
// once at most there. A held root of the cell's frequencies lies on a path whose start reaches
// it. A path turning real reaches a held root below its start's frequency only, within twice its
// move to the axis scaled to the share of its frequency it has lost there: over a cell many times
// wide, a root that leaves the axis and returns within it (a twist the air overdamps at both ends)
// is held beside a path turning real at no point near it.
std::vector<bool> vouched(const GridPoint& a, const GridPoint& b, const CellMotion& cell,
                          std::span<const double> reach, std::span<const Complex> held, double merged) {
  const std::size_t n = a.roots.size();
  const auto near = [&](const Complex& h, std::size_t i) {
    const Complex& r = a.roots[i];
    if (cell.to_axis[i] >= 0.0) {
      const double fall = r.imag() - h.imag();
      return cell.bears[i] && fall >= 0.0 && distance(h, r) <= 2.0 * cell.to_axis[i] * fall / r.imag();
    }
    return cell.bears[i] && distance(h, r) <= reach[i];
  };
  // Roots equal to within `merged` are one path: they move as one. A path is named by the
  // first of its roots and holds as many p-k roots as it has roots (twin modes' double root).
  std::vector<std::size_t> path(n);
  std::vector<std::size_t> roots_on(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    path[i] = i;
    for (std::size_t j = 0; j < i && path[i] == i; ++j) {
      if (meets(a.roots[i], a.roots[j], merged)) path[i] = path[j];
    }
    ++roots_on[path[i]];
  }
  // A held root of the cell's frequencies lies on a path whose start reaches it, and a path
  // meets its own frequency once at most within its reach (the census settles one root a
  // path). So a held root that one path alone reaches is that path's, and no other held root
  // is; the paths so held are set aside and the rest tried again.
  std::vector<Complex> in_cell;
  for (const Complex& h : held) {
    if (h.imag() >= a.w && h.imag() <= b.w) in_cell.push_back(h);
  }
  std::vector<std::size_t> held_on(n, 0);
  const auto left = [&](std::size_t i) { return held_on[path[i]] < roots_on[path[i]]; };
  std::vector<bool> used(in_cell.size(), false);
  for (bool peeled = true; peeled;) {
    peeled = false;
    for (std::size_t k = 0; k < in_cell.size(); ++k) {
      if (used[k]) continue;
      std::size_t only = n;
      bool several = false;
      for (std::size_t i = 0; i < n; ++i) {
        if (!left(i) || !near(in_cell[k], i)) continue;
        several = several || (only != n && only != path[i]);
        only = path[i];
      }
      if (only == n || several) continue;
      ++held_on[only];
      used[k] = true;
      peeled = true;
    }
  }
  // The paths left whose reaches overlap form a group, which the held roots left that it
  // reaches lie on: one that reaches as many as its paths that can meet the cell hold p-k roots
  // not yet held has every one of them held.
  std::vector<std::size_t> group(n);
  std::iota(group.begin(), group.end(), std::size_t{0});
  const auto find = [&](std::size_t i) {
    while (group[i] != i) i = group[i] = group[group[i]];
    return i;
  };
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (left(i) && left(j) && cell.bears[i] && cell.bears[j] && distance(a.roots[i], a.roots[j]) <= reach[i] + reach[j]) {
        group[find(j)] = find(i);
      }
    }
  }
  std::vector<std::size_t> members(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (left(i) && path[i] == i && meets_cell(a, b, cell, reach, i)) members[find(i)] += roots_on[i] - held_on[i];
  }
  std::vector<std::size_t> holds(n, 0);
  for (std::size_t k = 0; k < in_cell.size(); ++k) {
    if (used[k]) continue;
    for (std::size_t i = 0; i < n; ++i) {
      if (!left(i) || !near(in_cell[k], i)) continue;
      ++holds[find(i)];
      break;
    }
  }
  std::vector<bool> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = !left(i) || holds[find(i)] >= members[find(i)];
  return out;
}

// The settled roots kept: converged, in the upper half-plane (above the real axis by more than
// `merged` of its modulus: one settled on the axis has a frequency of rounding's), apart (beyond
// `merged`) from `held_roots` and from those kept before them (a root of one value with a kept one
// but a shape of its own, a near-double root, kept too), and passing `keep`.
template <class Keep>
std::vector<FlutterBranch> distinct(std::vector<FlutterBranch> settled, std::span<const Complex> held_roots,
                                    double merged, Keep keep) {
  std::vector<FlutterBranch> out;
  for (FlutterBranch& found : settled) {
    if (!found.converged || !(found.root.imag() > merged * std::abs(found.root)) || !keep(found)) continue;
    const auto same = [&](const Complex& r) { return meets(found.root, r, merged); };
    if (std::ranges::any_of(held_roots, same) || held(found, out, merged)) continue;
    out.push_back(std::move(found));
  }
  return out;
}

// The census of the p-k roots no held root accounts for: of every such root where `every`, else
// of the undamped ones only (a root whose damping keeps it damped over its cell is not settled).
std::vector<FlutterBranch> census(bool every, std::span<const AeroStrip> strips, const StripGroups& groups,
                                 const AeroDerivatives& derivs, std::span<const double> omega_hat, double zeta,
                                 double q, double lo, double hi, double merged, std::span<const Complex> held,
                                 SettleRoots settle) {
  std::vector<FrozenRoot> candidates;
  walk_cells(strips, groups, derivs, omega_hat, zeta, q, lo, hi,
             [&](const GridPoint& a, const GridPoint& b, const CellMotion& cell, bool can_split) {
    std::vector<FrozenRoot> found;
    const Reach bounds = reaches(a, b, cell, !can_split);
    const std::vector<double>& reach = bounds.root;
    const std::size_t n = a.roots.size();
    const auto may_meet = [&](std::size_t i) { return meets_cell(a, b, cell, reach, i); };
    // The p-k root a path meets lies within its reach of its start, and its damping within its
    // damping's reach: one damped by more stays damped, and a census of the undamped roots leaves
    // it. (The damping moves little where a root swings with the frequency it is read at.)
    const auto may_turn = [&](std::size_t i) {
      return every || !(a.roots[i].real() + std::min(reach[i], bounds.damping[i]) < 0.0);
    };
    const std::vector<bool> held_path = vouched(a, b, cell, reach, held, merged);
    for (std::size_t i = 0; i < n; ++i) {
      if (may_meet(i) && !held_path[i] && may_turn(i)) found.push_back({a.roots[i], a.w});
    }
    // A root come off the axis through its own frequency has no start to be judged from, nor a
    // bound on its damping: it is settled from the cell's end; so are the roots that entered the
    // band, once the cell is split no further.
    for (const Complex& r : cell.risen) found.push_back({r, b.w});
    if (!can_split) {
      for (const Complex& r : cell.entered) found.push_back({r, b.w});
    }
    // A held root vouches for one p-k root a path: a path whose frequency rises by less than half
    // the cell's width meets its own frequency once at most in it (its miss Im r - w falls all the
    // way), but one rising faster may meet it again (a fold of the roots). Such a path, unless its
    // damping clears it, has the cell split, as a path that entered the band over it has.
    bool folds = !cell.entered.empty();
    for (std::size_t i = 0; i < n; ++i) {
      folds = folds || (may_meet(i) && may_turn(i) && !(bounds.rise[i] <= moved_share * (b.w - a.w)));
    }
    if ((folds || !found.empty()) && can_split) return false;
    candidates.insert(candidates.end(), found.begin(), found.end());
    return true;
  });
  if (candidates.empty()) return {};
  // A census of every root leaves a settled root of a held one's value to the caller: it may be
  // a second root of that value, with a shape of its own.
  if (every) return distinct(settle(candidates), {}, merged, [](const FlutterBranch&) { return true; });
  return distinct(settle(candidates), held, merged, [](const FlutterBranch& b) { return !(b.root.real() < 0.0); });
}

}  // namespace

std::vector<FlutterBranch> pk_census(std::span<const AeroStrip> strips, const StripGroups& groups,
                                     const AeroDerivatives& derivs, std::span<const double> omega_hat, double zeta,
                                     double q, double lo, double hi, double merged, std::span<const Complex> held,
                                     SettleRoots settle) {
  return census(true, strips, groups, derivs, omega_hat, zeta, q, lo, hi, merged, held, settle);
}

std::vector<FlutterBranch> pk_census_undamped(std::span<const AeroStrip> strips, const StripGroups& groups,
                                              const AeroDerivatives& derivs,
                                              std::span<const double> omega_hat, double zeta, double q, double lo,
                                              double hi, double merged, std::span<const Complex> held,
                                              SettleRoots settle) {
  return census(false, strips, groups, derivs, omega_hat, zeta, q, lo, hi, merged, held, settle);
}

}  // namespace ksn::analysis::detail
