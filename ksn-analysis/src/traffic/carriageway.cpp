// Lane division of a Fascicule 61 carriageway and notional lanes of an EN roulable width.
#include "ksn/analysis/carriageway.hpp"

#include <cmath>
#include <limits>
#include <utility>

namespace ksn::analysis {

std::size_t saturating_lane_count(double width) {
  const double q = std::floor(width / 3.0);
  if (!(q > 0.0)) return 0;
  if (q >= static_cast<double>(std::numeric_limits<std::size_t>::max())) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(q);
}

std::expected<Carriageway, TrafficError> Carriageway::create(std::vector<std::int64_t> carried_bars,
                                                             double chargeable_width, BridgeClass bridge_class) {
  const double w = chargeable_width;
  if (!std::isfinite(w) || !(w > 0.0)) return std::unexpected(TrafficError{TrafficError::ChargeableWidth{w}});
  // Here two lanes share the width although only one of 3.0 fits: 5.5 gives two of 2.75.
  const bool band = w >= 5.0 && w < 6.0;
  const std::size_t n = band ? 2 : saturating_lane_count(w);
  if (n > kMaxLanes) return std::unexpected(TrafficError{TrafficError::TooManyLanes{n, kMaxLanes}});
  // A width under 3.0 is accepted with no lanes, so the division is skipped; check_has_lanes()
  // reports that case later.
  const double lane_width = band ? 0.5 * w : (n == 0 ? 0.0 : w / static_cast<double>(n));
  Carriageway c;
  c.carried_bars = std::move(carried_bars);
  c.chargeable_width = w;
  c.bridge_class = bridge_class;
  c.lanes.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Offsets are measured from the middle of the width: 9.0 gives centres -3, 0 and 3.
    const double centre = (static_cast<double>(i) - static_cast<double>(n - 1) * 0.5) * lane_width;
    c.lanes.push_back(Lane{i, lane_width, centre});
  }
  return c;
}

std::expected<void, TrafficError> Carriageway::check_lane_count(std::size_t requested) const {
  if (requested == lanes.size()) return {};
  return std::unexpected(TrafficError{TrafficError::LaneCountContradiction{requested, chargeable_width, lanes.size()}});
}

std::expected<void, TrafficError> Carriageway::check_has_lanes() const {
  if (!lanes.empty()) return {};
  return std::unexpected(TrafficError{TrafficError::NoLane{chargeable_width}});
}

std::expected<NotionalLanes, TrafficError> NotionalLanes::create(double roulable_width) {
  const double w = roulable_width;
  if (!std::isfinite(w) || w < 3.0) return std::unexpected(TrafficError{TrafficError::RoulableWidth{w, 3.0}});
  NotionalLanes out;
  out.roulable_width = w;
  if (w < 5.4) {
    out.n_lanes = 1;
    out.lane_width = 3.0;
  } else if (w < 6.0) {
    out.n_lanes = 2;
    out.lane_width = 0.5 * w;
  } else {
    out.n_lanes = saturating_lane_count(w);
    out.lane_width = 3.0;
  }
  if (out.n_lanes > kMaxLanes) return std::unexpected(TrafficError{TrafficError::TooManyLanes{out.n_lanes, kMaxLanes}});
  // What the lanes leave over: 5.0 leaves 2.0, 5.4 leaves nothing and 10.0 leaves 1.0.
  out.residual_width = w - out.lane_width * static_cast<double>(out.n_lanes);
  return out;
}

}  // namespace ksn::analysis
