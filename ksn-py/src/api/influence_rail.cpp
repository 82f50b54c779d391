// `InfluenceLine` rail methods: LM71 in its most adverse arrangement, with and without the
// dynamic factor, and any pattern's extremes scaled by the dynamic factor.
#include "api/influence_line_methods.hpp"
#include "api/rail_args.hpp"

namespace ksn::py::influence_api {

namespace {

std::pair<double, double> scaled(std::pair<double, double> e, double l_phi, const Omittable<std::string>& maintenance) {
  const analysis::Maintenance m = parse_maintenance(maintenance.value_or("standard"));
  const double phi = value_or_raise(analysis::rail_dynamic_factor(l_phi, m));
  return {e.first * phi, e.second * phi};
}

}  // namespace

std::pair<double, double> lm71(const PyInfluenceLine& self, Unchecked alpha, Omittable<std::uint64_t> steps) {
  const analysis::ScanSteps s = scan_steps(steps.value_or(2000));
  return value_or_raise(analysis::lm71_extreme(self.record, alpha, s));
}

std::pair<double, double> lm71_dynamic(const PyInfluenceLine& self, Unchecked alpha, Positive l_phi,
                                       Omittable<std::uint64_t> steps, Omittable<std::string> maintenance) {
  return scaled(lm71(self, alpha, steps), l_phi, maintenance);
}

std::pair<double, double> pattern_extreme_dynamic(const PyInfluenceLine& self, std::vector<AxleArg> axles,
                                                  std::vector<SegmentArg> segments, Positive l_phi,
                                                  Omittable<std::uint64_t> steps,
                                                  Omittable<std::string> maintenance) {
  const analysis::ScanSteps s = scan_steps(steps.value_or(1000));
  const analysis::ConvoyPattern pattern = pattern_of(axles, segments);
  return scaled(analysis::il_pattern_extreme(self.record, pattern, s), l_phi, maintenance);
}

}  // namespace ksn::py::influence_api
