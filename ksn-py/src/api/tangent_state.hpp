// Payload of the Python `TangentState` class: one saved linearisation of a structure.
#pragma once

#include "core/instance.hpp"
#include "ksn/analysis/tangent_state.hpp"

namespace ksn::py {

/// What a Python `TangentState` holds, never changed once the instance exists.
struct PyTangentState {
  analysis::TangentState record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyTangentState, TangentState)
