// The Fascicule 61 Titre II bridge classes of the road-traffic load systems.
#pragma once

#include <cstdint>
#include <string_view>

namespace ksn::analysis {

/// Bridge classes 1, 2 and 3, held as the indices 0, 1 and 2.
enum class BridgeClass : std::uint8_t { Premiere = 0, Deuxieme = 1, Troisieme = 2 };

/// Name of a bridge class in messages: "Premiere", "Deuxieme" or "Troisieme".
constexpr std::string_view display_name(BridgeClass c) {
  switch (c) {
    case BridgeClass::Premiere: return "Premiere";
    case BridgeClass::Deuxieme: return "Deuxieme";
    case BridgeClass::Troisieme: return "Troisieme";
  }
  return "Premiere";
}

}  // namespace ksn::analysis
