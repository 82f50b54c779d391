// The held EN 1991-2 LM1 factors and the lane loads built from them.
#include "ksn/analysis/lm1_loads.hpp"

#include "ksn/text/format.hpp"

namespace ksn::analysis {

std::string UnknownTrafficClass::message() const {
  return text::format(
      "EN 1991-2 traffic class must be 1, 2, 3 (EN/Setra) or 4, 5, 6 (tonnage class 19t/12t/3.5t) (got {}); the class "
      "is required - no default",
      number);
}

std::expected<TrafficClass, UnknownTrafficClass> parse_traffic_class(std::uint8_t number) {
  // The range is tested before the cast, which would otherwise produce a class that no switch
  // handles.
  if (number < 1 || number > 6) return std::unexpected(UnknownTrafficClass{number});
  return static_cast<TrafficClass>(number);
}

TrafficError class_3_not_held() {
  return TrafficError{TrafficError::LoadSystemNotHeld{
      "EN 1991-2 LM1 class 3",
      "the legacy reference lists class-3 alpha factors only as 'per the legacy .par file' (not in the held primary "
      "source); supply alpha_Q/alpha_q/beta explicitly via EurocodeAlpha, or from Python via "
      "lm1_lane_loads_from_alphas"}};
}

// The initialisers are positional, so reordering the fields of EurocodeAlpha would silently
// reassign the factors. C3 leaves the switch and ends in the error below it.
std::expected<EurocodeAlpha, TrafficError> EurocodeAlpha::of_class(TrafficClass c) {
  switch (c) {
    case TrafficClass::C1: return EurocodeAlpha{1.0, 1.0, 1.0, 1.2, 1.2, 0.8};
    case TrafficClass::C2: return EurocodeAlpha{0.9, 0.8, 0.7, 1.0, 1.0, 0.8};
    case TrafficClass::C3: break;
    case TrafficClass::C4: return EurocodeAlpha{0.32, 0.48, 0.58, 2.09, 2.09, 0.56};
    case TrafficClass::C5: return EurocodeAlpha{0.2, 0.3, 0.36, 1.3, 1.3, 0.36};
    case TrafficClass::C6: return EurocodeAlpha{0.06, 0.09, 0.21, 0.76, 0.76, 0.15};
  }
  return std::unexpected(class_3_not_held());
}

std::vector<LaneLoad> lane_loads_from_alphas(const EurocodeAlpha& alphas, std::span<const double> lane_widths,
                                             double alpha_wq) {
  std::vector<LaneLoad> out;
  out.reserve(lane_widths.size());
  for (std::size_t k = 0; k < lane_widths.size(); ++k) {
    // The rank in the span decides the axle load: with unit axle factors, 300, 200 and 100 for the
    // first three lanes and 0 after. The order of lane_widths therefore matters, even between
    // equal widths.
    const double q = k == 0 ? 300.0 * alphas.alpha_q1_axle
                     : k == 1 ? 200.0 * alphas.alpha_qi_axle
                     : k == 2 ? 100.0 * alphas.alpha_qi_axle
                              : 0.0 * alphas.alpha_qi_axle;
    LaneLoad lane;
    // A lane without axle load gets no axles at all, so lane_load_extreme can treat it as pure UDL
    // and skip the sweep. Otherwise q is the load of each of the two axles, 1.2 apart.
    if (q != 0.0) lane.axles = {{0.0, q}, {1.2, q}};
    const double b = lane_widths[k];
    // The UDL is per unit length, with the lane width already multiplied in: for C1 and a width of
    // 3, the first lane has 27 and the others 3 x 1.2 x 2.5 = 9.
    lane.udl = k == 0 ? b * ((alphas.alpha_q1 * 9.0) * alpha_wq) : b * (alpha_wq * (alphas.alpha_qi * 2.5));
    out.push_back(std::move(lane));
  }
  return out;
}

std::expected<std::vector<LaneLoad>, TrafficError> lm1_lane_loads_for_class(TrafficClass c,
                                                                            std::span<const double> lane_widths,
                                                                            double chargeable_width) {
  const auto alphas = EurocodeAlpha::of_class(c);
  if (!alphas) return std::unexpected(alphas.error());
  double alpha_wq = 1.0;
  const bool tonnage = c == TrafficClass::C4 || c == TrafficClass::C5 || c == TrafficClass::C6;
  if (tonnage && chargeable_width > 0.0) {
    // Rescales the UDL as if each lane were 3 wide. Two lanes of 3.5 on a width of 7 give 6/7, and
    // 3.5 x 6/7 = 3. A width that is not positive keeps the factor at 1.
    alpha_wq = (static_cast<double>(lane_widths.size()) / chargeable_width) * 3.0;
  }
  return lane_loads_from_alphas(*alphas, lane_widths, alpha_wq);
}

std::expected<EnLm1Loads, TrafficError> en_notional_lane_loads(const NotionalLanes& lanes, TrafficClass c) {
  const auto alphas = EurocodeAlpha::of_class(c);
  if (!alphas) return std::unexpected(alphas.error());
  // Notional lanes all share one width and take no width correction, hence the 1.0 passed below.
  // With no lanes, just the residual area is loaded.
  const std::vector<double> widths(lanes.n_lanes, lanes.lane_width);
  EnLm1Loads out;
  out.lanes = lane_loads_from_alphas(*alphas, widths, 1.0);
  out.residual.udl = (alphas->alpha_qr * 2.5) * lanes.residual_width;
  return out;
}

}  // namespace ksn::analysis
