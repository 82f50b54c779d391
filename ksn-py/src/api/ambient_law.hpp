// Payload of the Python `AmbientLaw` class: one ambient fibre-law record.
#pragma once

#include "core/instance.hpp"
#include "ksn/fiber/ambient_law.hpp"

namespace ksn::py {

/// What a Python `AmbientLaw` holds.
struct PyAmbientLaw {
  fiber::AmbientLaw record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyAmbientLaw, AmbientLaw)
