// `InfluenceLine` rail methods: LM71 in its most adverse arrangement, with and without the
// dynamic factor, and any pattern's extremes scaled by the dynamic factor.
#include "api/influence_line_methods.hpp"
#include "api/rail_args.hpp"
#include "api/traffic_refusals.hpp"

namespace ksn::py::influence_api {

namespace {

/// Phi of the maintenance keyword (default "standard") and L_phi, refused in that order.
double dynamic_factor(double l_phi, const Omittable<std::string>& maintenance) {
  const analysis::Maintenance m = parse_maintenance(maintenance.value_or("standard"));
  return value_or_raise(analysis::rail_dynamic_factor(l_phi, m));
}

std::pair<double, double> scaled(std::pair<double, double> e, double phi) { return {e.first * phi, e.second * phi}; }

}  // namespace

std::pair<double, double> lm71(const PyInfluenceLine& self, Unchecked alpha, Omittable<std::uint64_t> steps) {
  const analysis::ScanSteps s = scan_steps(steps.value_or(2000));
  return value_or_raise(analysis::lm71_extreme(self.record, alpha, s));
}

std::pair<double, double> lm71_dynamic(const PyInfluenceLine& self, Unchecked alpha, Unchecked l_phi,
                                       Omittable<std::uint64_t> steps, Omittable<std::string> maintenance) {
  const std::pair<double, double> e = lm71(self, alpha, steps);
  return scaled(e, dynamic_factor(l_phi, maintenance));
}

std::pair<double, double> pattern_extreme_dynamic(const PyInfluenceLine& self, std::vector<AxleArg> axles,
                                                  std::vector<SegmentArg> segments, Unchecked l_phi,
                                                  Omittable<std::uint64_t> steps,
                                                  Omittable<std::string> maintenance) {
  const analysis::ScanSteps s = scan_steps(steps.value_or(1000));
  // The factor's refusals come first, as the extreme itself refuses nothing; then the blocks.
  const double phi = dynamic_factor(l_phi, maintenance);
  judge_blocks("pattern_extreme_dynamic", "segments", segments);
  return scaled(analysis::il_pattern_extreme(self.record, pattern_of(axles, segments), s), phi);
}

}  // namespace ksn::py::influence_api
