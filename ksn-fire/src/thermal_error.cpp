// Display texts of the thermal solver's errors.
#include <cmath>
#include <type_traits>

#include "ksn/fire/thermal.hpp"
#include "ksn/text/format.hpp"

namespace ksn::fire {

// Turns whichever error the variant holds into display text, choosing the wording at compile time
// by the type that std::visit passes in. The final branch has no type test and reads e.minutes, so
// a new alternative needs its own branch ahead of it.
std::string ThermalError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        // E has its const and reference stripped; without that, no comparison would match.
        if constexpr (std::is_same_v<E, EdgeCount>) {
          return text::format("expected one boundary condition per polygon edge ({}), got {}", e.expected, e.got);
        } else if constexpr (std::is_same_v<E, InvalidEdge>) {
          return text::format("invalid boundary condition on edge {}: {}", e.edge, e.reason);
        } else if constexpr (std::is_same_v<E, FieldLength>) {
          return text::format("temperature field has {} entries for a mesh of {} fibers", e.length, e.fibers);
        } else if constexpr (std::is_same_v<E, BadTemperature>) {
          return text::format("temperature of fiber {} is non-finite or below absolute zero", e.fiber);
        } else if constexpr (std::is_same_v<E, TimeStep>) {
          return "time step must be finite and > 0";
        } else if constexpr (std::is_same_v<E, SubstepCap>) {
          return text::format("CFL sub-stepping exceeded max_substeps = {}", e.max_substeps);
        } else if constexpr (std::is_same_v<E, BadMaterial>) {
          return "concrete " + e.error.message();
        } else {
          // NaN gets its own wording because it is not a number at all, whereas an infinite
          // duration is one that merely lacks a finite value.
          return std::isnan(e.minutes) ? text::format("duration_min must be a number of minutes, got {}", e.minutes)
                                       : text::format("duration_min must be a finite number of minutes, got {}", e.minutes);
        }
      },
      value);
}

}  // namespace ksn::fire
