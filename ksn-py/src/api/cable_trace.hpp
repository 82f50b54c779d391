// Payload of the Python `CableTrace` class: one polyline tendon record.
#pragma once

#include "core/instance.hpp"
#include "ksn/model/prestress.hpp"

namespace ksn::py {

/// What a Python `CableTrace` holds.
struct PyCableTrace {
  model::CableTrace record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyCableTrace, CableTrace)
