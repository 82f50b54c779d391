// Payload of the Python `PhaseLoads` class: the load list of one staged-construction load
// increment, copied into the timeline's event when it is used.
#pragma once

#include <vector>

#include "core/instance.hpp"
#include "ksn/model/loads.hpp"

namespace ksn::py {

/// What a Python `PhaseLoads` holds; loads are only appended.
struct PyPhaseLoads {
  std::vector<model::Load> loads;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyPhaseLoads, PhaseLoads)
