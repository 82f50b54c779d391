// Payload of the Python `PointScalar` class: a named per-point scalar field of a fibre-point
// cloud, exported by `write_vtp` and `vtp_string`.
#pragma once

#include "core/instance.hpp"
#include "ksn/io/mesh_export.hpp"

namespace ksn::py {

/// What a Python `PointScalar` holds: the name and values as given, unchecked (the VTP
/// writer judges them against its points).
struct PyPointScalar {
  io::ScalarField field;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyPointScalar, PointScalar)
