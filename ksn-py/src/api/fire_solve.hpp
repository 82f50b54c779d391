// Payloads of the Python fire-analysis classes: `FireBar`, `NewtonOptions`, `FireBarState` and
// `FireResult`.
#pragma once

#include <vector>

#include "api/fire_material.hpp"
#include "core/instance.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/fiber/mesh.hpp"
#include "ksn/fire/newton.hpp"

namespace ksn::py {

/// What a Python `FireBar` holds: copies of everything it was built from, unchecked.
struct PyFireBar {
  std::int64_t bar = 0;
  fiber::FiberMesh mesh;
  fiber::FireMaterial material;
  std::vector<double> temps_c;
  std::vector<fire::RebarFiber> rebar;
};

/// What a Python `NewtonOptions` holds.
struct PyNewtonOptions {
  fire::NewtonOptions options;
};

/// What a Python `FireBarState` holds.
struct PyFireBarState {
  fire::FireBarState state;
};

/// What a Python `FireResult` holds: the converged case as one-case results, the bar states and
/// the iteration count.
struct PyFireResult {
  analysis::Results results;
  std::vector<fire::FireBarState> bar_states;
  std::uint64_t iterations = 0;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyFireBar, FireBar)
KSN_PY_PAYLOAD(ksn::py::PyNewtonOptions, NewtonOptions)
KSN_PY_PAYLOAD(ksn::py::PyFireBarState, FireBarState)
KSN_PY_PAYLOAD(ksn::py::PyFireResult, FireResult)
