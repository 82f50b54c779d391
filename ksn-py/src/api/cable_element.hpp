// Payloads of the Python `CableEndForces` and `CableElementForces` classes: one solved planar
// catenary and one solved cable element in space.
#pragma once

#include "core/instance.hpp"
#include "ksn/elements/cable_element.hpp"
#include "ksn/elements/catenary.hpp"

namespace ksn::py {

/// What a Python `CableEndForces` holds: the solved planar state, never changed afterwards.
struct PyCableEndForces {
  elements::CableEndForces record;
};

/// What a Python `CableElementForces` holds: the solved element, never changed afterwards.
struct PyCableElementForces {
  elements::CableElementForces record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyCableEndForces, CableEndForces)
KSN_PY_PAYLOAD(ksn::py::PyCableElementForces, CableElementForces)
