// Payload of the Python `ReglageResults` class: one converged reglage.
#pragma once

#include "core/instance.hpp"
#include "ksn/analysis/reglage.hpp"

namespace ksn::py {

/// What a Python `ReglageResults` holds, never changed once the instance exists.
struct PyReglageResults {
  analysis::ReglageResults record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyReglageResults, ReglageResults)
