// The frequencies the spectral response integrates: the user's grid, refined wherever it is too
// coarse for a mode's resonance peak.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ksn/analysis/wind_spectral_response.hpp"

namespace ksn::analysis {

namespace {

// Spacing within a resonance, as a share of the mode's half-power half-width zeta f.
constexpr double peak_step = 0.5;
// The narrowest half-width stepped, as a share of the frequency: steps of a smaller damping
// ratio's share would no longer advance in double precision, and the walk would never end.
constexpr double min_zeta = 1e-12;
// Spacing off the peak, as a share of the distance to the mode's frequency.
constexpr double flank_step = 0.1;
// Beyond this distance above a mode's frequency, as a share of it, the user's grid is left
// alone. Below it there is no such bound: a grid point far below a resonance may be the last
// before it, and the steps towards it cost only a few points per decade.
constexpr double reach = 0.5;
constexpr double min_omega = 1e-9;

}  // namespace

std::vector<double> resonance_refined_grid(std::span<const double> grid, std::span<const double> omega,
                                           std::span<const double> zeta) {
  const auto spacing = [&](double x) {
    double h = std::numeric_limits<double>::infinity();
    for (std::size_t m = 0; m < omega.size(); ++m) {
      const double f = omega[m] / kTwoPi;
      if (!(omega[m] > min_omega && std::isfinite(f) && zeta[m] > 0.0)) continue;
      const double d = std::abs(x - f);
      if (x > f && d > reach * f) continue;
      h = std::min(h, std::max(peak_step * std::max(zeta[m], min_zeta) * f, flank_step * d));
    }
    return h;
  };
  std::vector<double> out;
  if (grid.empty()) return out;
  out.push_back(grid[0]);
  for (std::size_t k = 1; k < grid.size(); ++k) {
    // Steps from the left point never reach a mode's frequency (each is at most a tenth of
    // the distance to it, or a share of its peak width once inside it).
    double x = grid[k - 1];
    for (double h = spacing(x); x + h < grid[k]; h = spacing(x)) {
      x += h;
      out.push_back(x);
    }
    out.push_back(grid[k]);
  }
  return out;
}

}  // namespace ksn::analysis
