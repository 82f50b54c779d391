// Payloads of the Python road-traffic classes (`Carriageway`, `GoverningPlacement`,
// `EnLm1Loads`, `EnLm1Placement`) and the conversions their methods and the traffic
// functions share: the traffic class, lane loads as (udl, axles) tuples, and the transverse
// weights a placement is handed.
#pragma once

#include <cstdint>
#include <expected>
#include <utility>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "api/influence_line.hpp"
#include "core/error.hpp"
#include "core/instance.hpp"
#include "ksn/analysis/carriageway.hpp"
#include "ksn/analysis/en_placement.hpp"
#include "ksn/analysis/lm1_loads.hpp"
#include "ksn/analysis/placement.hpp"

namespace ksn::py {

struct PyCarriageway {
  analysis::Carriageway record;
};
struct PyGoverningPlacement {
  analysis::GoverningPlacement record;
};
struct PyEnLm1Loads {
  analysis::EnLm1Loads record;
};
struct PyEnLm1Placement {
  analysis::EnLm1Placement record;
};

/// A lane load as results give it: (udl, [(offset, load), ...]).
using LaneLoadTuple = std::tuple<double, std::vector<AxleTuple>>;
/// Transverse weights of the lanes as scripts give them (None: the model's own); a negative
/// weight turns a lane's loads over (an influence line drawn for an upward load), and a NaN
/// product is passed over by the partition.
using WeightsArg = std::optional<std::vector<double>>;

/// A lane load as scripts give it.
using LaneLoadArg = Fields<"udl, axles", double, std::vector<AxleArg>>;

/// The traffic class of a number 1..6; another number raises ValueError with the parser's text.
analysis::TrafficClass traffic_class_arg(std::uint8_t number);

/// The value, or ValueError with the error's text.
template <class T, class E>
T value_or_raise(std::expected<T, E> outcome) {
  if (!outcome) raise_value_error(outcome.error().message());
  if constexpr (!std::is_void_v<T>) return std::move(*outcome);
}

LaneLoadTuple lane_load_tuple(const analysis::LaneLoad& load);
std::vector<LaneLoadTuple> lane_load_tuples(const std::vector<analysis::LaneLoad>& loads);

/// @brief The weights a placement is handed: the caller's unchanged without a degressivity;
/// else the scheme's vector for `lanes` loaded files (refusals raised), alone or times the
/// caller's weights, whose count must then be `lanes` ("supplied weights length {} does not
/// match the lane count {}"). With `loads_carry_class_factors` the EN-class scheme contributes
/// unit weights, its factors being already inside the LM1 loads.
std::optional<std::vector<double>> resolve_transverse_weights(std::optional<std::vector<double>> weights,
                                                              const std::optional<std::string>& degressivity,
                                                              std::size_t lanes, analysis::BridgeClass bridge_class,
                                                              std::optional<analysis::TrafficClass> traffic_class,
                                                              bool loads_carry_class_factors);

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyCarriageway, Carriageway)
KSN_PY_PAYLOAD(ksn::py::PyGoverningPlacement, GoverningPlacement)
KSN_PY_PAYLOAD(ksn::py::PyEnLm1Loads, EnLm1Loads)
KSN_PY_PAYLOAD(ksn::py::PyEnLm1Placement, EnLm1Placement)
