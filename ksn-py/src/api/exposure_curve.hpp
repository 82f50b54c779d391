// Payloads of the Python `ExposureCurve` and `EdgeBc` classes.
#pragma once

#include "core/instance.hpp"
#include "ksn/fire/curves.hpp"
#include "ksn/fire/thermal.hpp"

namespace ksn::py {

/// What a Python `ExposureCurve` holds.
struct PyExposureCurve {
  fire::ExposureCurve curve;
};

/// What a Python `EdgeBc` holds: one edge condition, unchecked until a solver takes it.
struct PyEdgeBc {
  fire::EdgeBc bc;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyExposureCurve, ExposureCurve)
KSN_PY_PAYLOAD(ksn::py::PyEdgeBc, EdgeBc)
