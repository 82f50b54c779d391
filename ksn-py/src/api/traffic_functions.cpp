// Module functions of road traffic: EN notional lanes and LM1 loads, the free LM1 lane-load
// builders, the frequent factors, degressivity weights, Courbon coefficients and the
// weighted sum of lane effects.
#include <tuple>

#include "api/keywords.hpp"
#include "api/road_traffic.hpp"
#include "api/traffic_refusals.hpp"
#include "core/declare.hpp"
#include "core/error.hpp"
#include "ksn/analysis/degressivity.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

// A negative factor or width turns the lane's loads upward, relieving every placement they enter.
using Factor = Number<traffic_domain::NotNegative>;
using Alphas = std::tuple<Factor, Factor, Factor, Factor, Factor, Factor>;
using LaneWidths = Numbers<traffic_domain::NotNegative>;

std::tuple<std::uint64_t, double, double> en_notional_lanes(Unchecked roulable_width) {
  const auto n = value_or_raise(analysis::NotionalLanes::create(roulable_width));
  return {n.n_lanes, n.lane_width, n.residual_width};
}

PyEnLm1Loads en_lm1_loads(Unchecked roulable_width, std::uint8_t number) {
  const analysis::TrafficClass c = traffic_class_arg(number);
  const auto lanes = value_or_raise(analysis::NotionalLanes::create(roulable_width));
  return PyEnLm1Loads{value_or_raise(analysis::en_notional_lane_loads(lanes, c))};
}

// A chargeable width not > 0 leaves the tonnage classes' UDLs unscaled: it is admitted so; a NaN
// one would leave them unscaled too, an answer a caller cannot tell from a real one. Both it and a
// negative lane width are refused by name after the class's own checks.
std::vector<LaneLoadTuple> lm1_lane_loads(std::uint8_t number, std::vector<double> lane_widths,
                                          double chargeable_width) {
  const analysis::TrafficClass c = traffic_class_arg(number);
  auto loads = value_or_raise(analysis::lm1_lane_loads_for_class(c, lane_widths, chargeable_width));
  require_each<traffic_domain::NotNegative>("lm1_lane_loads", "lane_widths", lane_widths);
  require<domain::NotNaN>("lm1_lane_loads", "chargeable_width", chargeable_width);
  return lane_load_tuples(loads);
}

std::vector<LaneLoadTuple> lm1_lane_loads_from_alphas(Alphas alphas, LaneWidths lane_widths,
                                                      Factor udl_density_correction) {
  const auto [q1, qi, u1, ui, ur, beta] = alphas;
  const analysis::EurocodeAlpha a{q1, qi, u1, ui, ur, beta};
  return lane_load_tuples(analysis::lane_loads_from_alphas(a, lane_widths, udl_density_correction));
}

std::tuple<double, double, double> psi_frequent() { return {0.4, 0.75, 0.75}; }

std::vector<double> degressivity_weights(std::string scheme, std::uint64_t lanes, Omittable<std::uint8_t> bridge_class,
                                         Omittable<std::uint8_t> eurocode_class) {
  const analysis::BridgeClass b = check_bridge_class(bridge_class.value_or(1));
  const analysis::TrafficClass t = traffic_class_arg(eurocode_class.value_or(2));
  const auto parsed = value_or_raise(analysis::parse_degressivity_scheme(scheme, b, t));
  return value_or_raise(analysis::degressivity_weight_vector(parsed, lanes));
}

// An offset that is not finite makes the spread S NaN, which the rule answers with the plain share
// 1/n: a figure a caller cannot tell from a real one, so such an offset is refused by name.
// A beam index past the last beam names no beam: refused, where a 0.0 would read as the
// coefficient of a beam that carries nothing.
double courbon_coefficient(Finites beam_x, double load_e, std::uint64_t beam_index) {
  const std::size_t n = beam_x.size();
  if (beam_index >= n) {
    raise_value_error(text::format("courbon_coefficient: beam_index {} names no beam of the {} in beam_x", beam_index, n));
  }
  double sum = 0.0;
  for (double x : beam_x) sum += x;
  const double mean = sum / static_cast<double>(n);
  double s = 0.0;
  for (double x : beam_x) s += (x - mean) * (x - mean);
  const double share = 1.0 / static_cast<double>(n);
  if (!(s > 0.0)) return share;
  return share + load_e * (beam_x[beam_index] - mean) / s;
}

// Lists of two lengths would leave the longer one's last lanes out of a sum that reads as whole,
// so they are refused; two empty lists give the empty sum, -0.0.
double combine_lanes(std::vector<double> lane_effects, std::vector<double> weights) {
  if (lane_effects.size() != weights.size()) {
    raise_value_error(text::format("combine_lanes: lane_effects has {} values and weights {}: each lane needs its weight",
                                   lane_effects.size(), weights.size()));
  }
  const std::size_t k = lane_effects.size();
  double sum = -0.0;
  for (std::size_t i = 0; i < k; ++i) sum += lane_effects[i] * weights[i];
  return sum;
}

}  // namespace

}  // namespace ksn::py

KSN_PY_FUNCTION(en_notional_lanes) = ksn::py::function<"en_notional_lanes(roulable_width)", ksn::py::en_notional_lanes>(
    "EN 1991-2 Table 4.1 notional lanes of a roulable width (m, kerb to kerb): `(n_lanes, lane_width,\n"
    "residual_width)`.");
KSN_PY_FUNCTION(en_lm1_loads) = ksn::py::function<"en_lm1_loads(roulable_width, class)", ksn::py::en_lm1_loads>(
    "EN 1991-2 LM1 loads of the notional lanes of a roulable width for a traffic class, as an `EnLm1Loads`.\n\n"
    "`roulable_width` in m. The loads are in kN (tandem axles: αQ·300, αQ·200, αQ·100 kN) and kN/m (each\n"
    "lane's αq·qk, with qk 9 kN/m² on lane 1 and 2.5 kN/m² elsewhere, times its width), while a model works in\n"
    "N: multiply by 1000 to load a model with them.");
KSN_PY_FUNCTION(lm1_lane_loads) =
    ksn::py::function<"lm1_lane_loads(class, lane_widths, chargeable_width)", ksn::py::lm1_lane_loads>(
        "EN 1991-2 LM1 `(udl, axles)` per lane width for a traffic class (tonnage classes scale the UDLs by\n"
        "`(len(lane_widths) / chargeable_width) · 3`, not at all for a chargeable width <= 0).\n\n"
        "Widths in m, each >= 0; a NaN chargeable width is refused. `udl` is each lane's line load per metre along\n"
        "the deck (kN/m: αq·qk in kN/m² times the lane width); axles are `(offset, load)` in m and kN per axle.");
KSN_PY_FUNCTION(lm1_lane_loads_from_alphas) = ksn::py::function<
    "lm1_lane_loads_from_alphas(alphas, lane_widths, udl_density_correction)", ksn::py::lm1_lane_loads_from_alphas>(
    "LM1 `(udl, axles)` per lane width from explicit factors `(αQ1, αQi, αq1, αqi, αqr, βQ)` and the UDL width\n"
    "factor: the way to use factors that are not held (class 3, national annexes).\n\n"
    "Widths in m. The factors and the widths are each >= 0. `udl` is each lane's line load per metre along the\n"
    "deck (kN/m: αq·qk in kN/m² times the lane width); axles are `(offset, load)` in m and kN per axle.");
KSN_PY_FUNCTION(psi_frequent) = ksn::py::function<"psi_frequent()", ksn::py::psi_frequent>(
    "EN 1991-2 frequent-combination factors `(ψ UDL, ψ tandem, ψ LM2)` = (0.4, 0.75, 0.75).");
KSN_PY_FUNCTION(degressivity_weights) = ksn::py::function<
    "degressivity_weights(scheme, lanes, bridge_class=1, eurocode_class=2)", ksn::py::degressivity_weights>(
    "Regulatory per-file transverse weights of a degressivity scheme (none / equal / fasc61_a / fasc61_b /\n"
    "en_class) for `lanes` loaded files. Both classes are checked first, whatever the scheme.");
KSN_PY_FUNCTION(courbon_coefficient) =
    ksn::py::function<"courbon_coefficient(beam_x, load_e, beam_index)", ksn::py::courbon_coefficient>(
        "Courbon distribution coefficient `1/n + e·(x_k − x̄)/Σ(x_i − x̄)²` of beam `beam_index` (`1/n` when all beams\n"
        "share one offset); an index past the last beam is refused.");
KSN_PY_FUNCTION(combine_lanes) = ksn::py::function<"combine_lanes(lane_effects, weights)", ksn::py::combine_lanes>(
    "Σ lane_effects[i] · weights[i] over two lists of one length (-0.0 when both are empty; lists of two\n"
    "lengths are refused, since the longer one's last lanes would be left out). A weight keeps its\n"
    "sign: a transverse coefficient below 0 (a lane beyond the axis of a Courbon distribution) takes its\n"
    "lane's effect away, so [1, 2] under [-1, 0.8] gives 0.6.");
