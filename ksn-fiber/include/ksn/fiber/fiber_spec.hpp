// The declaration that turns one bar of a frame into a force-based fibre element: its
// integration rule, fibres and law table. Recorded as given; checked when the element is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "ksn/fiber/ambient_law.hpp"
#include "ksn/fiber/fiber.hpp"

namespace ksn::fiber {

/// `points` sections at the Gauss-Lobatto-Legendre abscissae of the bar (1 to 7).
struct GaussLobatto {
  std::size_t points = 0;

  bool operator==(const GaussLobatto&) const = default;
};

/// One section at relative abscissa `xi` in [0, 1] weighted by `hinge_length` (m, > 0);
/// the element is rigid in bending elsewhere.
struct Concentrated {
  double xi = 0.0;
  double hinge_length = 0.0;

  bool operator==(const Concentrated&) const = default;
};

/// Integration rule of a fibre element; the alternative's index is its tag.
using IntegrationRule = std::variant<GaussLobatto, Concentrated>;

/// The fibre layout of one bar: its fibres, their laws and the integration rule.
struct FiberSpec {
  /// Id of the bar this layout turns into a fibre bar.
  std::int64_t bar = 0;
  IntegrationRule rule;
  /// Fibres in the bar's local section axes.
  std::vector<Fiber> fibers;
  /// Law table indexed by the fibres' `law_index`.
  std::vector<AmbientLaw> laws;

  bool operator==(const FiberSpec&) const = default;
};

}  // namespace ksn::fiber
