// Refusals of traffic inputs named after the call's own checks.
#include "api/traffic_refusals.hpp"

#include <string>

namespace ksn::py {

void judge_weights(std::string_view callable, const std::optional<std::vector<double>>& weights) {
  if (weights) require_each<domain::NotNaN>(callable, "weights", *weights);
}

void judge_blocks(std::string_view callable, std::string_view param, const std::vector<SegmentArg>& blocks) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto& [start, length, total] = blocks[i];
    require<traffic_domain::BlockLength>(callable, param, length, "[" + std::to_string(i) + "] length");
  }
}

}  // namespace ksn::py
