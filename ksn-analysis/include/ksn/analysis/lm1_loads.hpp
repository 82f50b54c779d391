// EN 1991-2 Load Model 1: the traffic classes and their held adjustment factors, the load of
// one traffic lane (tandem, blocks and line load), the per-lane builders and the loads of the
// notional-lane model with its residual area. Forces in kN, line loads in kN/m.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "ksn/analysis/carriageway.hpp"
#include "ksn/analysis/moving_load.hpp"
#include "ksn/analysis/traffic_error.hpp"

namespace ksn::analysis {

/// EN classes 1, 2, 3 and the tonnage classes 4, 5, 6 (19 t, 12 t, 3.5 t); class 3 is valid
/// but its factors are not held.
enum class TrafficClass : std::uint8_t { C1 = 1, C2 = 2, C3 = 3, C4 = 4, C5 = 5, C6 = 6 };

/// A traffic class number outside 1..6.
struct UnknownTrafficClass {
  unsigned number = 0;
  std::string message() const;
};

/// @brief The class of number 1..6.
std::expected<TrafficClass, UnknownTrafficClass> parse_traffic_class(std::uint8_t number);

/// The refusal of class 3 wherever its factors are needed.
TrafficError class_3_not_held();

struct EurocodeAlpha {
  double alpha_q1_axle = 0.0;  ///< alpha_Q1: tandem of lane 1
  double alpha_qi_axle = 0.0;  ///< alpha_Qi: tandems of lanes 2 and 3
  double alpha_q1 = 0.0;       ///< UDL of lane 1
  double alpha_qi = 0.0;       ///< UDL of the other lanes
  double alpha_qr = 0.0;       ///< UDL of the residual area
  double beta_q = 0.0;         ///< LM2 axle factor

  /// @brief The held row of a class; class 3 is refused.
  static std::expected<EurocodeAlpha, TrafficError> of_class(TrafficClass c);
};

/// What one traffic lane carries on a longitudinal influence line.
struct LaneLoad {
  std::vector<PatternAxle> axles;
  std::vector<PatternSegment> segments;
  /// Line load on the sign-matched zones, kN/m.
  double udl = 0.0;
};

struct EnLm1Loads {
  /// Notional lane 1 (the heaviest) first.
  std::vector<LaneLoad> lanes;
  /// The residual area: a line load only.
  LaneLoad residual;
};

/// @brief One lane load per width, lane 1 first: tandems 300 alpha_Q1, 200 and 100 alpha_Qi
/// (none from lane 4), UDL b_0 ((alpha_q1 9) alpha_wq) on lane 1 and b_k (alpha_wq
/// (alpha_qi 2.5)) on the others.
std::vector<LaneLoad> lane_loads_from_alphas(const EurocodeAlpha& alphas, std::span<const double> lane_widths,
                                             double alpha_wq);

/// @brief The lane loads of a class; the tonnage classes scale the UDLs by (n / w) x 3.
std::expected<std::vector<LaneLoad>, TrafficError> lm1_lane_loads_for_class(TrafficClass c,
                                                                            std::span<const double> lane_widths,
                                                                            double chargeable_width);

/// @brief The loads of the notional lanes and of the residual area for a class.
std::expected<EnLm1Loads, TrafficError> en_notional_lane_loads(const NotionalLanes& lanes, TrafficClass c);

}  // namespace ksn::analysis
