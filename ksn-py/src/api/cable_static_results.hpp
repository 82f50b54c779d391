// Payloads of the Python `CableStaticResults` and `CamberResults` classes: a converged
// cable-static state and a converged deck camber.
#pragma once

#include "core/instance.hpp"
#include "ksn/analysis/cable_static.hpp"
#include "ksn/analysis/deck_camber.hpp"

namespace ksn::py {

/// What a Python `CableStaticResults` holds: the converged state, never changed afterwards.
struct PyCableStaticResults {
  analysis::CableStaticResults record;
};

/// What a Python `CamberResults` holds: the converged camber, never changed afterwards.
struct PyCamberResults {
  analysis::CamberResults record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyCableStaticResults, CableStaticResults)
KSN_PY_PAYLOAD(ksn::py::PyCamberResults, CamberResults)
