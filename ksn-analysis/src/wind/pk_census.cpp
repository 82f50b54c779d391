// The census of a speed's p-k roots over a band of frequencies: the state matrix solved on a grid
// of frequencies fine enough that its roots pair off from one grid point to the next, and every
// root whose path can meet its own frequency within a cell settled at that frequency.
#include "pk_census.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "branch_tracking.hpp"
#include "ksn/analysis/flutter_tools.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis::detail {

namespace {

using Complex = std::complex<double>;

// A cell is split while a root moves over it by more than this share of its width, at most this
// many times: the roots taken from the cell's start then stay few.
constexpr double moved_share = 0.5;
constexpr int max_splits = 4;
// The band starts in this many equal cells for a census of every root, in one for a census of
// the undamped ones: a cell's roots are bounded by its motion, however wide, once split as far.
constexpr std::size_t first_cells = 2;

struct GridPoint {
  double w;
  std::vector<Complex> roots;
};

// The roots of the state matrix built at w whose frequency lies within a factor of two of the band
// [lo, hi]: those far from it meet their own frequency nowhere near it.
GridPoint at(std::span<const AeroStrip> strips, const AeroDerivatives& derivs, std::span<const double> omega_hat,
             double zeta, double q, double w, double lo, double hi) {
  const FlutterMatrices m = flutter_modal_matrices(strips, derivs, omega_hat, zeta, q, w);
  GridPoint out{w, {}};
  for (const Complex& r : state_matrix_roots(m.k, m.c)) {
    if (r.imag() >= 0.5 * lo && r.imag() <= 2.0 * hi && std::isfinite(r.real())) out.roots.push_back(r);
  }
  return out;
}

// The most any root moved between two grid points: each root's distance to the nearest root at
// the other point, the larger over both points (a root entering or leaving the window moves as
// far as its nearest neighbour lies).
double moved(const GridPoint& a, const GridPoint& b) {
  const auto farthest = [](const std::vector<Complex>& from, const std::vector<Complex>& to) {
    double out = 0.0;
    for (const Complex& r : from) {
      double nearest = std::numeric_limits<double>::infinity();
      for (const Complex& s : to) nearest = std::min(nearest, std::abs(r - s));
      out = std::max(out, nearest);
    }
    return out;
  };
  return std::max(farthest(a.roots, b.roots), farthest(b.roots, a.roots));
}

// Visits each cell of the census grid over [lo, hi], from `cells` equal ones, left to right, told
// its start, its end and the most any root moved over it. The first grid's points are solved on
// the pool, each alone.
template <class Visit>
void walk_cells(std::span<const AeroStrip> strips, const AeroDerivatives& derivs, std::span<const double> omega_hat,
                double zeta, double q, double lo, double hi, std::size_t cells, Visit visit) {
  const auto solve = [&](double w) { return at(strips, derivs, omega_hat, zeta, q, w, lo, hi); };
  // Cells left to right, each split in two while its roots move too far over it.
  struct Cell {
    GridPoint a;
    GridPoint b;
    int splits;
  };
  std::vector<Cell> pending;
  const auto n = static_cast<int>(cells);
  std::vector<GridPoint> grid =
      pool::par_map(cells + 1, 1, [&](std::size_t i) { return solve(lo + (hi - lo) * static_cast<int>(i) / n); });
  for (std::size_t i = cells; i-- > 0;) pending.push_back({grid[i], grid[i + 1], 0});
  while (!pending.empty()) {
    Cell cell = std::move(pending.back());
    pending.pop_back();
    const double width = cell.b.w - cell.a.w;
    const double motion = moved(cell.a, cell.b);
    if (cell.splits < max_splits && !(motion <= moved_share * width)) {
      GridPoint mid = solve((cell.a.w + cell.b.w) * 0.5);
      pending.push_back({mid, std::move(cell.b), cell.splits + 1});
      pending.push_back({std::move(cell.a), std::move(mid), cell.splits + 1});
      continue;
    }
    visit(cell.a, cell.b, motion);
  }
}

// How far from each root at a cell's start its path's p-k root in the cell can lie: no path moves
// farther than the cell's motion, so its path ends at a root of the cell's end within that of it,
// and lies within twice its move to the farthest of those (as the census widens the cell by
// twice the motion).
std::vector<double> own_reach(const GridPoint& a, const GridPoint& b, double motion) {
  std::vector<double> out;
  for (const Complex& r : a.roots) {
    double farthest = 0.0;
    for (const Complex& s : b.roots) {
      const double d = std::abs(r - s);
      if (d <= motion) farthest = std::max(farthest, d);
    }
    out.push_back(2.0 * farthest);
  }
  return out;
}

// Twice the most the real part moves from r to a root of the cell's end within `motion` of it.
double damping_reach(const Complex& r, const GridPoint& b, double motion) {
  double farthest = 0.0;
  for (const Complex& s : b.roots) {
    if (std::abs(r - s) <= motion) farthest = std::max(farthest, std::abs(r.real() - s.real()));
  }
  return 2.0 * farthest;
}

// The settled roots kept: converged, in the upper half-plane, apart (beyond `merged`) from
// `held_roots` and from those kept before them (a root of one value with a kept one but a shape of
// its own, a near-double root, kept too), and passing `keep`.
template <class Keep>
std::vector<FlutterBranch> distinct(std::vector<FlutterBranch> settled, std::span<const Complex> held_roots,
                                    double merged, Keep keep) {
  std::vector<FlutterBranch> out;
  for (FlutterBranch& found : settled) {
    if (!found.converged || !(found.root.imag() > 0.0) || !keep(found)) continue;
    const auto same = [&](const Complex& r) { return meets(found.root, r, merged); };
    if (std::ranges::any_of(held_roots, same) || held(found, out, merged)) continue;
    out.push_back(std::move(found));
  }
  return out;
}

}  // namespace

std::vector<FlutterBranch> pk_census(std::span<const AeroStrip> strips, const AeroDerivatives& derivs,
                                     std::span<const double> omega_hat, double zeta, double q, double lo, double hi,
                                     double merged, SettleRoots settle) {
  std::vector<Complex> candidates;
  walk_cells(strips, derivs, omega_hat, zeta, q, lo, hi, first_cells, [&](const GridPoint& a, const GridPoint& b, double motion) {
    // A root whose path meets its own frequency in the cell starts within its motion of it.
    const double reach = 2.0 * motion;
    for (const Complex& r : a.roots) {
      if (r.imag() >= a.w - reach && r.imag() <= b.w + reach) candidates.push_back(r);
    }
  });
  // Candidates of neighbouring cells may settle on one root: the settled roots are deduplicated.
  return distinct(settle(candidates), {}, merged, [](const FlutterBranch&) { return true; });
}

std::vector<FlutterBranch> pk_census_undamped(std::span<const AeroStrip> strips, const AeroDerivatives& derivs,
                                              std::span<const double> omega_hat, double zeta, double q, double lo,
                                              double hi, double merged, std::span<const Complex> held,
                                              SettleRoots settle) {
  std::vector<Complex> candidates;
  walk_cells(strips, derivs, omega_hat, zeta, q, lo, hi, 1, [&](const GridPoint& a, const GridPoint& b, double motion) {
    const std::vector<double> reach = own_reach(a, b, motion);
    const std::size_t n = a.roots.size();
    const auto near = [&](const Complex& h, std::size_t i) { return std::abs(h - a.roots[i]) <= reach[i]; };
    const auto meets_cell = [&](std::size_t i) {
      return a.roots[i].imag() >= a.w - reach[i] && a.roots[i].imag() <= b.w + reach[i];
    };
    // Roots equal to within `merged` are one path: they move as one. A path is named by the
    // first of its roots.
    std::vector<std::size_t> path(n);
    for (std::size_t i = 0; i < n; ++i) {
      path[i] = i;
      for (std::size_t j = 0; j < i && path[i] == i; ++j) {
        if (meets(a.roots[i], a.roots[j], merged)) path[i] = path[j];
      }
    }
    // A held root of the cell's frequencies lies on a path whose start reaches it, and a path
    // meets its own frequency once at most within its reach (the census settles one root a
    // path). So a held root that one path alone reaches is that path's, and no other held root
    // is; the paths so held are set aside and the rest tried again.
    std::vector<Complex> in_cell;
    for (const Complex& h : held) {
      if (h.imag() >= a.w && h.imag() <= b.w) in_cell.push_back(h);
    }
    std::vector<bool> holds_path(n, false);
    std::vector<bool> used(in_cell.size(), false);
    for (bool peeled = true; peeled;) {
      peeled = false;
      for (std::size_t k = 0; k < in_cell.size(); ++k) {
        if (used[k]) continue;
        std::size_t only = n;
        bool several = false;
        for (std::size_t i = 0; i < n; ++i) {
          if (holds_path[path[i]] || !near(in_cell[k], i)) continue;
          several = several || (only != n && only != path[i]);
          only = path[i];
        }
        if (only == n || several) continue;
        holds_path[only] = true;
        used[k] = true;
        peeled = true;
      }
    }
    // The paths left whose reaches overlap form a group, which the held roots left that it
    // reaches lie on: one that reaches as many as it has paths that can meet the cell has every
    // one of their p-k roots held.
    std::vector<std::size_t> group(n);
    std::iota(group.begin(), group.end(), std::size_t{0});
    const auto find = [&](std::size_t i) {
      while (group[i] != i) i = group[i] = group[group[i]];
      return i;
    };
    const auto left = [&](std::size_t i) { return !holds_path[path[i]]; };
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) {
        if (left(i) && left(j) && std::abs(a.roots[i] - a.roots[j]) <= reach[i] + reach[j]) group[find(j)] = find(i);
      }
    }
    std::vector<std::size_t> members(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      if (left(i) && path[i] == i && meets_cell(i)) ++members[find(i)];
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
    for (std::size_t i = 0; i < n; ++i) {
      const Complex& r = a.roots[i];
      if (!left(i) || !meets_cell(i) || holds[find(i)] >= members[find(i)]) continue;
      // The p-k root its path meets lies within its reach of it, and its damping within twice
      // the most the damping moves from r to a root of the cell's end within the motion: one
      // damped by more stays damped. (The damping moves little where a root swings with the
      // frequency it is read at.)
      if (r.real() + std::min(reach[i], damping_reach(r, b, motion)) < 0.0) continue;
      candidates.push_back(r);
    }
  });
  if (candidates.empty()) return {};
  return distinct(settle(candidates), held, merged, [](const FlutterBranch& b) { return !(b.root.real() < 0.0); });
}

}  // namespace ksn::analysis::detail
