// Payload of the Python `MaterialNlResults` class and the error of `Model.solve_material_nl`.
#pragma once

#include <string>

#include "core/instance.hpp"
#include "ksn/fiber/matnl.hpp"

namespace ksn::py {

/// What a Python `MaterialNlResults` holds: the converged state of a material-nonlinear solve.
struct PyMaterialNlResults {
  fiber::MaterialNlResults results;
};

/// A failed material-nonlinear solve, shown behind "material-NL analysis failed: ".
struct MaterialNlFailure {
  fiber::MaterialNlError error;
  std::string message() const;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyMaterialNlResults, MaterialNlResults)
