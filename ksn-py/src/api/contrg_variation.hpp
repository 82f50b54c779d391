// Payload of the Python `ContrgVariation` class: how the seven CONTRG weights vary along a bar.
#pragma once

#include "core/instance.hpp"
#include "ksn/model/study.hpp"

namespace ksn::py {

/// What a Python `ContrgVariation` holds: the stations as given.
struct PyContrgVariation {
  model::ContrgVariation value;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyContrgVariation, ContrgVariation)
