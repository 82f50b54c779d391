// Payload of the Python `NodeEnvelope` class, and the `Results` method that makes one.
#pragma once

#include "api/envelope.hpp"
#include "api/results.hpp"
#include "core/instance.hpp"
#include "ksn/analysis/typed_envelope.hpp"

namespace ksn::py {

/// What a Python `NodeEnvelope` holds: its own copy of the entries.
struct PyNodeEnvelope {
  analysis::NodeEnvelope record;
};

/// `Results.eval_node_envelope(env)`: the envelope over the load cases of `results`, by
/// load-case id; ValueError with the one evaluation-failed text on any refusal.
PyNodeEnvelope eval_node_envelope(const PyResults& results, const PyEnvelope& env);

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyNodeEnvelope, NodeEnvelope)
