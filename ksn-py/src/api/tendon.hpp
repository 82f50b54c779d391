// Payload of the Python `Tendon` class: one parabolic tendon record.
#pragma once

#include "core/instance.hpp"
#include "ksn/model/tendon.hpp"

namespace ksn::py {

/// What a Python `Tendon` holds.
struct PyTendon {
  model::Tendon record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyTendon, Tendon)
