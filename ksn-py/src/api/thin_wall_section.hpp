// Payloads of the Python `ThinWallSection` builder and its `ThinWallProperties` result.
#pragma once

#include <array>

#include "core/instance.hpp"
#include "ksn/thinwall/geometry.hpp"

namespace ksn::py {

/// What a Python `ThinWallSection` holds: the wall graph as added, unchecked.
struct PyThinWallSection {
  thinwall::ThinWallGraph graph;
};

/// What a Python `ThinWallProperties` holds: the engine's properties and the extreme-fibre
/// distances (vy, wy, vz, wz) from the centroid to the walls' outer faces.
struct PyThinWallProperties {
  thinwall::ThinWallProperties props;
  std::array<double, 4> extreme_fibres{};
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyThinWallSection, ThinWallSection)
KSN_PY_PAYLOAD(ksn::py::PyThinWallProperties, ThinWallProperties)
