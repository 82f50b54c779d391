// Stress ranges of the ambient laws and the capacity test of a fibre section.
#include "capacity.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <type_traits>

#include "fiber_pass.hpp"

namespace ksn::fiber::detail {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// The range of σ over the values given (the law's stresses at its branch ends and at the
// stationary points of its curved branches), widened to hold 0.
StressBounds range_of(std::initializer_list<double> values) {
  StressBounds b{0.0, 0.0};
  for (double v : values) {
    if (std::isnan(v)) return {-inf, inf};
    b.first = std::min(b.first, v);
    b.second = std::max(b.second, v);
  }
  return b;
}

// Sargin's σ = -fcm·(kη - η²)/(1 + (k - 2)η) for η = -ε/ε_c1 in [0, η_u]: stationary at
// η = 1 and η = k/(2 - k); unbounded when the denominator vanishes on the range.
StressBounds sargin_range(const Ec2Sargin& l) {
  const double eta_u = l.eps_cu1 / l.eps_c1;
  if (!(eta_u >= 0.0)) return {-inf, inf};
  const double slope = l.k - 2.0;
  if (!(1.0 + slope * eta_u > 0.0)) return {-inf, inf};
  const auto sigma = [&](double eta) { return -l.fcm * (l.k * eta - eta * eta) / (1.0 + slope * eta); };
  StressBounds b = range_of({sigma(eta_u)});
  for (double eta : {1.0, slope < 0.0 ? -l.k / slope : -1.0}) {
    if (eta > 0.0 && eta < eta_u) {
      const StressBounds s = range_of({sigma(eta)});
      b = {std::min(b.first, s.first), std::max(b.second, s.second)};
    }
  }
  return b;
}

StressBounds law_range(const AmbientLaw& law) {
  return std::visit(
      [](const auto& l) -> StressBounds {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, Ec2ParabolaRectangle>) {
          return range_of({-l.fcd});
        } else if constexpr (std::is_same_v<L, Ec3Bilinear>) {
          return range_of({-l.fy, l.fy});
        } else if constexpr (std::is_same_v<L, TensionSoftening>) {
          return range_of({-l.fcd, l.ft});
        } else if constexpr (std::is_same_v<L, Ec2StrainHardening>) {
          const double f_ud = l.fy + l.e_h * (l.eps_ud - l.fy / l.e);
          return range_of({-l.fy, l.fy, -f_ud, f_ud});
        } else {
          return sargin_range(l);
        }
      },
      law);
}

}  // namespace

std::vector<StressBounds> stress_bounds(std::span<const AmbientLaw> laws) {
  std::vector<StressBounds> out;
  out.reserve(laws.size());
  for (const AmbientLaw& law : laws) out.push_back(law_range(law));
  return out;
}

double capacity_work(std::span<const Fiber> fibers, std::span<const StressBounds> bounds, const StrainPlane& d) {
  double h = 0.0;
  for (const Fiber& f : fibers) {
    const double eps = fiber_strain(f, d);
    if (eps == 0.0 || f.area == 0.0) continue;
    const StressBounds& b = bounds[f.law_index];
    h += f.area * (eps > 0.0 ? b.second * eps : b.first * eps);
  }
  return std::isnan(h) ? std::numeric_limits<double>::infinity() : h;
}

bool beyond_capacity(std::span<const Fiber> fibers, std::span<const StressBounds> bounds, const StrainPlane& d,
                     const Resultants& target) {
  const double h = capacity_work(fibers, bounds, d);
  if (!std::isfinite(h)) return false;
  const double w0 = d.eps0 * target.n;
  const double w1 = d.theta_z * target.mz;
  const double w2 = d.theta_y * target.my;
  const double magnitude = std::abs(w0) + std::abs(w1) + std::abs(w2);
  return w0 + w1 + w2 > h + 1e-12 * (h + magnitude);
}

}  // namespace ksn::fiber::detail
