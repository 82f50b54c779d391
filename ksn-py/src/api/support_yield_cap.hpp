// Payload of the Python `SupportYieldCap` class.
#pragma once

#include "core/instance.hpp"
#include "ksn/analysis/uplift.hpp"

namespace ksn::py {

/// One elastoplastic support yield cap (node, DOF index, yield force). Immutable once built.
struct PySupportYieldCap {
  analysis::SupportYieldCap record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PySupportYieldCap, SupportYieldCap)
