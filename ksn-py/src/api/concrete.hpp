// Payload of the Python `Concrete` class: one time-dependent concrete law.
#pragma once

#include "core/instance.hpp"
#include "ksn/model/concrete.hpp"

namespace ksn::py {

/// What a Python `Concrete` holds; never changed once the instance exists.
struct PyConcrete {
  model::TimeDependentConcrete law;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyConcrete, Concrete)
