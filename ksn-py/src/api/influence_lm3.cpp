// `InfluenceLine` LM3 methods on one longitudinal line: the vehicle alone, with the
// accompanying line load outside its exclusion zone, and the vehicle-lane term of LM3.
#include "api/influence_line_methods.hpp"
#include "api/traffic_refusals.hpp"
#include "ksn/analysis/lm3.hpp"

namespace ksn::py::influence_api {

namespace {

/// The vehicle as a pattern; a vehicle without load raises the engine's refusal.
analysis::ConvoyPattern loaded_vehicle(const std::vector<AxleArg>& axles, const std::vector<SegmentArg>& segments) {
  analysis::ConvoyPattern vehicle = pattern_of(axles, segments);
  value_or_raise(analysis::check_special_vehicle(vehicle));
  return vehicle;
}

}  // namespace

std::pair<double, double> lm3(const PyInfluenceLine& self, std::vector<AxleArg> vehicle_axles,
                              Omittable<std::uint64_t> steps) {
  const analysis::ConvoyPattern vehicle = loaded_vehicle(vehicle_axles, {});
  const analysis::ScanSteps s = scan_steps(steps.value_or(1000));
  return analysis::il_axles_extreme(self.record, vehicle.axles, s);
}

std::pair<double, double> lm3_with_lm1(const PyInfluenceLine& self, std::vector<AxleArg> vehicle_axles,
                                       double clearance, double lm1_q_freq, Omittable<std::uint64_t> steps) {
  require<domain::AtLeastZero>("lm3_with_lm1", "clearance", clearance);
  const analysis::ConvoyPattern vehicle = loaded_vehicle(vehicle_axles, {});
  const analysis::ScanSteps s = scan_steps(steps.value_or(1000));
  // The frequent load goes on the zones of its sign as a downward load: a negative one relieves.
  require<traffic_domain::NotNegative>("lm3_with_lm1", "lm1_q_freq", lm1_q_freq);
  return analysis::il_lm3_with_lm1_extreme(self.record, vehicle.axles, clearance, lm1_q_freq, s);
}

std::pair<double, double> lm3_vehicle_lane_extreme(const PyInfluenceLine& self, std::vector<AxleArg> axles_kn,
                                                   std::vector<SegmentArg> segments_kn, double clearance,
                                                   double acc_udl, Omittable<std::uint64_t> steps) {
  judge_blocks("lm3_vehicle_lane_extreme", "segments_kn", segments_kn);
  require<domain::AtLeastZero>("lm3_vehicle_lane_extreme", "clearance", clearance);
  const analysis::ConvoyPattern vehicle = loaded_vehicle(axles_kn, segments_kn);
  const analysis::ScanSteps s = scan_steps(steps.value_or(2000));
  require<traffic_domain::NotNegative>("lm3_vehicle_lane_extreme", "acc_udl", acc_udl);
  return analysis::vehicle_lane_extreme(self.record, vehicle, clearance, acc_udl, s);
}

}  // namespace ksn::py::influence_api
