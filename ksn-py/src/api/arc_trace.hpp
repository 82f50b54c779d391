// Payloads of the Python `ArcTrace` and `RuinLoad` classes: one finished arc-length trace
// and one ruin-load bracket of a co-rotational model.
#pragma once

#include "core/instance.hpp"
#include "ksn/analysis/arc_length.hpp"
#include "ksn/analysis/ruin_load.hpp"

namespace ksn::py {

/// What a Python `ArcTrace` holds: the traced path, never changed afterwards.
struct PyArcTrace {
  analysis::ArcTrace record;
};

/// What a Python `RuinLoad` holds: the certified bracket, never changed afterwards.
struct PyRuinLoad {
  analysis::RuinLoad record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyArcTrace, ArcTrace)
KSN_PY_PAYLOAD(ksn::py::PyRuinLoad, RuinLoad)
