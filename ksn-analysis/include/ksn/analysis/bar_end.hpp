// The two ends of a bar, as staged-construction events and their errors name them.
#pragma once

#include <cstdint>
#include <string_view>

namespace ksn::analysis {

/// A bar end: the origin (node n1) or the extremity (node n2).
enum class BarEnd : std::uint8_t { Origin = 0, Extremity = 1 };

/// Display name of a bar end in messages: "Origin" or "Extremity".
constexpr std::string_view display_name(BarEnd end) {
  return end == BarEnd::Origin ? "Origin" : "Extremity";
}

}  // namespace ksn::analysis
