// Conversions shared by the road-traffic classes and functions.
#include "api/road_traffic.hpp"

#include <variant>

#include "core/error.hpp"
#include "ksn/analysis/degressivity.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

analysis::TrafficClass traffic_class_arg(std::uint8_t number) {
  return value_or_raise(analysis::parse_traffic_class(number));
}

LaneLoadTuple lane_load_tuple(const analysis::LaneLoad& load) {
  std::vector<AxleTuple> axles;
  axles.reserve(load.axles.size());
  for (const analysis::PatternAxle& a : load.axles) axles.emplace_back(a.offset, a.load);
  return {load.udl, std::move(axles)};
}

std::vector<LaneLoadTuple> lane_load_tuples(const std::vector<analysis::LaneLoad>& loads) {
  std::vector<LaneLoadTuple> out;
  out.reserve(loads.size());
  for (const analysis::LaneLoad& l : loads) out.push_back(lane_load_tuple(l));
  return out;
}

std::optional<std::vector<double>> resolve_transverse_weights(std::optional<std::vector<double>> weights,
                                                              const std::optional<std::string>& degressivity,
                                                              std::size_t lanes, analysis::BridgeClass bridge_class,
                                                              std::optional<analysis::TrafficClass> traffic_class,
                                                              bool loads_carry_class_factors) {
  if (!degressivity) return weights;
  const analysis::DegressivityScheme scheme =
      value_or_raise(analysis::parse_degressivity_scheme(*degressivity, bridge_class, traffic_class));
  std::vector<double> factors = value_or_raise(analysis::degressivity_weight_vector(scheme, lanes));
  if (loads_carry_class_factors && std::holds_alternative<analysis::DegressivityScheme::EnClass>(scheme.value)) {
    factors.assign(lanes, 1.0);
  }
  if (!weights) return factors;
  if (weights->size() != lanes) {
    raise_value_error(
        text::format("supplied weights length {} does not match the lane count {}", weights->size(), lanes));
  }
  for (std::size_t i = 0; i < lanes; ++i) (*weights)[i] = (*weights)[i] * factors[i];
  return weights;
}

}  // namespace ksn::py
