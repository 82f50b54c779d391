// Payload of the Python `CablePhaseState` class: one cable active at the end of a cable-aware
// staged-construction run.
#pragma once

#include "core/instance.hpp"
#include "ksn/analysis/phasing_cables.hpp"

namespace ksn::py {

/// What a Python `CablePhaseState` holds, never changed once the instance exists.
struct PyCablePhaseState {
  analysis::CablePhaseState record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyCablePhaseState, CablePhaseState)
