// Fibre sets shared by the engine tests.
#pragma once

#include <cstddef>
#include <vector>

#include "ksn/fiber/fiber.hpp"

namespace ksn::fiber::testing {

/// A b × h rectangle centred on the origin as n (along y) × m (along z) equal fibres of law
/// `law`.
inline std::vector<Fiber> rectangle(double b, double h, std::size_t n, std::size_t m, std::size_t law = 0) {
  std::vector<Fiber> fibers;
  const double dy = b / static_cast<double>(n);
  const double dz = h / static_cast<double>(m);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < m; ++j) {
      fibers.push_back(Fiber{(static_cast<double>(i) + 0.5) * dy - b / 2, (static_cast<double>(j) + 0.5) * dz - h / 2,
                             dy * dz, law});
    }
  }
  return fibers;
}

}  // namespace ksn::fiber::testing
