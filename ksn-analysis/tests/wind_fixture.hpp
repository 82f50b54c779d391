// The one-DOF deck of the wind tests: a 20 m bar along X at z = 10 (frame fixture material and
// section), clamped at node 1, node 2 free in one DOF only, so the model has a single mode.
#pragma once

#include <cstddef>

#include "frame_fixture.hpp"

namespace ksn::analysis::testing {

/// `free`: 1 = uy (drag under wind along +Y), 2 = uz (lift), 3 = rx (twist).
inline model::Model one_dof_deck(std::size_t free) {
  model::Model m = empty_frame();
  add_node(m, 1, 0.0, 0.0, 10.0);
  add_node(m, 2, 20.0, 0.0, 10.0);
  add_bar(m, 1, 1, 2);
  m.supports.push_back({1, kFixed, {}, std::nullopt});
  std::array<bool, 6> blocked = kFixed;
  blocked[free] = false;
  m.supports.push_back({2, blocked, {}, std::nullopt});
  return m;
}

}  // namespace ksn::analysis::testing
