// Payloads of the Python `BucklingMode` and `LtbResult` classes: one stability result each.
#pragma once

#include "core/instance.hpp"
#include "ksn/analysis/buckling.hpp"
#include "ksn/analysis/ltb.hpp"

namespace ksn::py {

/// What a Python `BucklingMode` holds: one mode, never changed once the instance exists.
struct PyBucklingMode {
  analysis::BucklingMode record;
};

/// What a Python `LtbResult` holds: one result, never changed once the instance exists.
struct PyLtbResult {
  analysis::LtbResult record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyBucklingMode, BucklingMode)
KSN_PY_PAYLOAD(ksn::py::PyLtbResult, LtbResult)
