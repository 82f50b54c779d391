// LM71 in its most adverse arrangement: the axle group slid along the line with relieving
// axles left out of each extreme, plus the distributed load on the sign-matched zones outside
// the widened group footprint.
#include <cmath>

#include "ksn/analysis/il_kernels.hpp"
#include "ksn/analysis/rail_loads.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis {

namespace {

/// A NaN candidate never replaces a number; a number replaces a NaN.
void keep_larger(double& current, double candidate) {
  if (std::isnan(current) ? !std::isnan(candidate) : candidate > current) current = candidate;
}
void keep_smaller(double& current, double candidate) {
  if (std::isnan(current) ? !std::isnan(candidate) : candidate < current) current = candidate;
}

}  // namespace

std::expected<Extreme, RailLoadError> lm71_extreme(const InfluenceLine& line, double alpha, ScanSteps steps) {
  if (!lm71_alpha_admitted(alpha)) return std::unexpected(RailLoadError{RailLoadError::AlphaNotInClassList{alpha}});
  if (line.x.empty()) return Extreme{0.0, 0.0};
  const IlPrimitive primitive(line);
  const double q = alpha * 80.0;
  const double axle = 250.0 * alpha;
  double max = q * primitive.positive().back();
  double min = q * primitive.negative().back();
  const double start = line.x.front() - 4.8;
  const double dr = (line.x.back() - start) / static_cast<double>(steps.increments());
  constexpr double offsets[] = {0.0, 1.6, 3.2, 4.8};
  for (std::size_t i = 0; i < steps.positions(); ++i) {
    poll_interrupt();
    const double r = static_cast<double>(i) * dr + start;
    double p = 0.0;
    double n = 0.0;
    for (double o : offsets) {
      const double t = axle * il_ordinate_at(line, r + o);
      if (t > 0.0) {
        p += t;
      } else {
        n += t;
      }
    }
    const SignedAreas outside = primitive.areas_outside(r - 0.8, r + 4.8 + 0.8);
    p += q * outside.first;
    n += q * outside.second;
    keep_larger(max, p);
    keep_smaller(min, n);
  }
  return Extreme{max, min};
}

}  // namespace ksn::analysis
