// Display texts of the fibre-section engine errors.
#include "ksn/fiber/fiber_engine_error.hpp"

#include <type_traits>

#include "ksn/text/format.hpp"

namespace ksn::fiber {

std::string FiberEngineError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, NoFiber>) {
          return "fiber engine needs at least one fiber";
        } else if constexpr (std::is_same_v<E, NonFiniteFiber>) {
          return text::format("fiber {} has a non-finite coordinate or area", e.index);
        } else if constexpr (std::is_same_v<E, NegativeArea>) {
          return text::format("fiber {} has a negative area", e.index);
        } else if constexpr (std::is_same_v<E, LawIndex>) {
          return text::format("fiber {} references law {}, but only {} laws were supplied", e.fiber, e.law, e.count);
        } else if constexpr (std::is_same_v<E, NonFinite>) {
          return text::format("{} must be finite", e.name);
        } else if constexpr (std::is_same_v<E, BadOptions>) {
          return text::format("bad engine options: {}", e.text);
        } else if constexpr (std::is_same_v<E, NotConverged>) {
          return text::format("strain plane unreachable: {} failed after {} iterations", e.stage, e.iterations);
        } else if constexpr (std::is_same_v<E, NoStrainLimit>) {
          return "interaction capacity needs at least one fiber with a strain-limited law";
        } else if constexpr (std::is_same_v<E, BeyondCapacity>) {
          return "strain plane unreachable: the target resultants lie beyond the section's plastic capacity (every "
                 "fiber at its law's stress limit cannot carry them)";
        } else {
          return "sup-tangent section matrix is singular: the fiber layout cannot resist one of (N, Mz, My) \u2014 "
                 "spread the fibers in both y and z";
        }
      },
      value);
}

}  // namespace ksn::fiber
