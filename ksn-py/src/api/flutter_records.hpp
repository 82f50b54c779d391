// Payloads of the Python flutter classes: each holds one engine record.
#pragma once

#include "core/instance.hpp"
#include "ksn/analysis/flutter.hpp"

namespace ksn::py {

struct PyFlutterSweep {
  analysis::FlutterSweep record;
};

struct PyAeroDerivatives {
  analysis::AeroDerivatives record;
};

struct PyFlutterResult {
  analysis::FlutterResult record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyFlutterSweep, FlutterSweep)
KSN_PY_PAYLOAD(ksn::py::PyAeroDerivatives, AeroDerivatives)
KSN_PY_PAYLOAD(ksn::py::PyFlutterResult, FlutterResult)
