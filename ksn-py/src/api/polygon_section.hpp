// Payloads of the Python `PolygonSection` builder and its `PolygonProperties` result.
#pragma once

#include "core/instance.hpp"
#include "ksn/thinwall/polygon.hpp"

namespace ksn::py {

/// What a Python `PolygonSection` holds: the exterior and the voids as added, unchecked.
struct PyPolygonSection {
  thinwall::PolygonSection section;
};

/// What a Python `PolygonProperties` holds.
struct PyPolygonProperties {
  thinwall::PolygonProperties props;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyPolygonSection, PolygonSection)
KSN_PY_PAYLOAD(ksn::py::PyPolygonProperties, PolygonProperties)
