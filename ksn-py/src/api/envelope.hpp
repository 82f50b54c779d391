// Payload of the Python `Envelope` class: a typed envelope definition, evaluated by
// `Results.eval_node_envelope` and `Results.eval_effort_envelope`.
#pragma once

#include <string_view>

#include "core/instance.hpp"
#include "ksn/analysis/typed_envelope.hpp"

namespace ksn::py {

/// What a Python `Envelope` holds; never changed once the instance exists.
struct PyEnvelope {
  analysis::Envelope def;
};

/// A term's source word ("case", "comb", "env", "etat", "phasage", "spectre",
/// "historique") in any letter case; anything else raises ValueError "unknown result-ref
/// kind '{}' (case/comb/env/etat/phasage/spectre/historique)" with the lowered text.
analysis::SourceKind parse_source_kind(std::string_view text);

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyEnvelope, Envelope)
