// One fibre of an ambient cross-section.
#pragma once

#include <cstddef>

namespace ksn::fiber {

/// A fibre at (`y`, `z`) in the section's local axes (m), of area `area` (m^2, >= 0),
/// whose law is entry `law_index` of the section's law table. No prestrain, no temperature.
struct Fiber {
  double y = 0.0;
  double z = 0.0;
  double area = 0.0;
  std::size_t law_index = 0;

  bool operator==(const Fiber&) const = default;
};

}  // namespace ksn::fiber
