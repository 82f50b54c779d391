// The most work the basic forces of a fibre element can do on a basic deformation rate while
// every station stays within its section's plastic capacity: the element's share of a collapse
// mechanism's dissipation.
#include <algorithm>
#include <cmath>
#include <limits>

#include "capacity.hpp"
#include "frame_basis.hpp"
#include "ksn/fiber/frame.hpp"

namespace ksn::fiber {

double FiberElement::plastic_work_bound(const Vec6& v_rate, std::span<const std::array<double, 3>> rates,
                                        double twist_floor) const {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const std::vector<detail::StressBounds> bounds = detail::stress_bounds(laws_);
  // |σ·A| and its moment arms at the laws' stress limits bound |N| and the sections' moments,
  // hence the end moments where a station sits at an end.
  double n_cap = 0.0, mz_cap = 0.0, my_cap = 0.0;
  for (const Fiber& f : fibers_) {
    const detail::StressBounds& b = bounds[f.law_index];
    const double force = f.area * std::max(std::abs(b.first), std::abs(b.second));
    n_cap += force;
    mz_cap += force * std::abs(f.y);
    my_cap += force * std::abs(f.z);
  }
  const bool at_origin = stations_.front().xi == 0.0;
  const bool at_extremity = stations_.back().xi == 1.0;
  const Vec6 q_bound{n_cap, inf, at_origin ? mz_cap : inf, at_extremity ? mz_cap : inf, at_origin ? my_cap : inf,
                     at_extremity ? my_cap : inf};

  // Σ w·h(d_i): each station's fibres at the stress limit matching their strain rate's sign.
  // The part of v_rate the rates do not carry does work q·remainder, bounded through q; a
  // twist up to `twist_floor` counts as none (the torsion, elastic, has no bound).
  const auto bound = [&](std::span<const std::array<double, 3>> d_rates) {
    Vec6 remainder = v_rate;
    double work = 0.0;
    for (std::size_t i = 0; i < stations_.size(); ++i) {
      const std::array<double, 3>& d = d_rates[i];
      if (d[0] == 0.0 && d[1] == 0.0 && d[2] == 0.0) continue;  // a station at rest does no work
      const StrainPlane plane{d[0], d[2], -d[1]};
      work += stations_[i].weight * detail::capacity_work(fibers_, bounds, plane);
      Vec6 carried{};
      detail::add_station_deformation(carried, stations_[i].weight, detail::interpolation(stations_[i].xi), d);
      for (int a = 0; a < 6; ++a) remainder[a] -= carried[a];
    }
    if (std::abs(remainder[1]) <= twist_floor) remainder[1] = 0.0;
    for (int a = 0; a < 6; ++a) {
      if (remainder[a] != 0.0) work += q_bound[a] * std::abs(remainder[a]);
    }
    return std::isnan(work) ? inf : work;
  };
  double work = bound(rates);

  // Any rates that carry v_rate bound the same work, since q·v_rate = Σ w·s_i·d_i + q·remainder
  // for stations in equilibrium with q. The stations' own rates include the elastic curvature
  // along the whole bar, which a mechanism with hinges at the ends does not dissipate: with a
  // station at each end, v_rate is also carried by those two alone, from rest or from their own
  // rates (a hinge's flow, with the elongation its axial force gives), with what is left of
  // v_rate added at them (the end rotations at their ends, the elongation at one or shared), and
  // the least of these bounds is taken.
  if (at_origin && at_extremity && stations_.size() >= 2) {
    const std::size_t last = stations_.size() - 1;
    const double w0 = stations_.front().weight, w1 = stations_[last].weight;
    for (const bool own : {false, true}) {
      std::vector<std::array<double, 3>> hinges(stations_.size(), {0.0, 0.0, 0.0});
      Vec6 left = v_rate;
      if (own) {
        hinges.front() = rates.front();
        hinges[last] = rates[last];
        Vec6 carried{};
        detail::add_station_deformation(carried, w0, detail::interpolation(0.0), rates.front());
        detail::add_station_deformation(carried, w1, detail::interpolation(1.0), rates[last]);
        for (int a = 0; a < 6; ++a) left[a] -= carried[a];
      }
      for (const double share : {0.0, w0 / (w0 + w1), 1.0}) {
        std::vector<std::array<double, 3>> d = hinges;
        d.front()[0] += share * left[0] / w0;
        d.front()[1] -= left[2] / w0;
        d.front()[2] -= left[4] / w0;
        d[last][0] += (1.0 - share) * left[0] / w1;
        d[last][1] += left[3] / w1;
        d[last][2] += left[5] / w1;
        work = std::min(work, bound(d));
      }
    }
  }
  return work;
}

}  // namespace ksn::fiber
