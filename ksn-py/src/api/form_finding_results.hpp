// Payload of the Python `FormFindingResults` class: one converged initial-state form finding.
#pragma once

#include "core/instance.hpp"
#include "ksn/analysis/form_finding.hpp"

namespace ksn::py {

/// What a Python `FormFindingResults` holds, never changed once the instance exists.
struct PyFormFindingResults {
  analysis::FormFindingResults record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyFormFindingResults, FormFindingResults)
