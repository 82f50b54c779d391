// Payloads of the Python pretension-bond classes `BondLaw`, `BenchState` and
// `PretensionBond`; `TendonLosses` takes and gives back `PretensionBond` objects.
#pragma once

#include "core/instance.hpp"
#include "ksn/model/prestress.hpp"

namespace ksn::py {

/// What a Python `BondLaw` holds.
struct PyBondLaw {
  model::BondLaw law;
};

/// What a Python `BenchState` holds.
struct PyBenchState {
  model::BenchState state;
};

/// What a Python `PretensionBond` holds.
struct PyPretensionBond {
  model::PretensionBond record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyBondLaw, BondLaw)
KSN_PY_PAYLOAD(ksn::py::PyBenchState, BenchState)
KSN_PY_PAYLOAD(ksn::py::PyPretensionBond, PretensionBond)
