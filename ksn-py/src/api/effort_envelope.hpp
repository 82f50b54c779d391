// Payload of the Python `EffortEnvelope` class, and the `Results` method that makes one.
#pragma once

#include "api/envelope.hpp"
#include "api/results.hpp"
#include "core/instance.hpp"
#include "ksn/analysis/typed_envelope.hpp"

namespace ksn::py {

/// What a Python `EffortEnvelope` holds: its own copy of the entries.
struct PyEffortEnvelope {
  analysis::EffortEnvelope record;
};

/// `Results.eval_effort_envelope(env)`: the bar-end envelope over the load cases of
/// `results`, by load-case id; ValueError with the one evaluation-failed text on any refusal.
PyEffortEnvelope eval_effort_envelope(const PyResults& results, const PyEnvelope& env);

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyEffortEnvelope, EffortEnvelope)
