// Payloads of the Python `RebarLayout` builder and its `LayoutProperties` snapshot.
#pragma once

#include <vector>

#include "core/instance.hpp"
#include "ksn/rc/layout.hpp"

namespace ksn::py {

/// What a Python `RebarLayout` holds: its bars in order.
struct PyRebarLayout {
  std::vector<rc::RcRebar> bars;
};

/// What a Python `LayoutProperties` holds.
struct PyLayoutProperties {
  rc::LayoutProperties props;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyRebarLayout, RebarLayout)
KSN_PY_PAYLOAD(ksn::py::PyLayoutProperties, LayoutProperties)
