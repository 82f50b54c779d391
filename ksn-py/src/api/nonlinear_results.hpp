// Payloads of the Python `NonlinearResults` and `SecondOrderResults` classes: one finished
// co-rotational or second-order solve each.
#pragma once

#include "core/instance.hpp"
#include "ksn/analysis/corot_solve.hpp"
#include "ksn/analysis/second_order.hpp"

namespace ksn::py {

/// What a Python `NonlinearResults` holds: the converged state, never changed afterwards.
struct PyNonlinearResults {
  analysis::CorotResult record;
};

/// What a Python `SecondOrderResults` holds: the converged state, never changed afterwards.
struct PySecondOrderResults {
  analysis::SecondOrderResults record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyNonlinearResults, NonlinearResults)
KSN_PY_PAYLOAD(ksn::py::PySecondOrderResults, SecondOrderResults)
