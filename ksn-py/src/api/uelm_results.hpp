// Payload of the Python `UelmResults` class: one converged UELM form finding.
#pragma once

#include "core/instance.hpp"
#include "ksn/analysis/uelm.hpp"

namespace ksn::py {

/// What a Python `UelmResults` holds, never changed once the instance exists.
struct PyUelmResults {
  analysis::UelmResults record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyUelmResults, UelmResults)
