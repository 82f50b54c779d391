// Payloads of the Python hot-material classes: `FireMaterial`, `SteelFireMaterial` and
// `RebarFiber`.
#pragma once

#include "core/instance.hpp"
#include "ksn/fiber/hot_material.hpp"

namespace ksn::py {

/// What a Python `FireMaterial` holds.
struct PyFireMaterial {
  fiber::FireMaterial record;
};

/// What a Python `SteelFireMaterial` holds.
struct PySteelFireMaterial {
  fiber::SteelFireMaterial record;
};

/// What a Python `RebarFiber` holds: a steel point fibre with its own copy of the steel law.
struct PyRebarFiber {
  double y = 0.0;
  double z = 0.0;
  double area = 0.0;
  double temp_c = 0.0;
  fiber::SteelFireMaterial material;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyFireMaterial, FireMaterial)
KSN_PY_PAYLOAD(ksn::py::PySteelFireMaterial, SteelFireMaterial)
KSN_PY_PAYLOAD(ksn::py::PyRebarFiber, RebarFiber)
