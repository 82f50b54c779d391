// Payload of the Python `Phasage` class: everything a finished staged-construction run
// reports, owned outright, and how a solve builds it from the engine's result.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/instance.hpp"
#include "ksn/analysis/phasage_result.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/model/model.hpp"

namespace ksn::py {

/// What a Python `Phasage` holds; never changed once the instance exists.
struct PyPhasage {
  /// One case per Etat in timeline order, then the final state.
  analysis::Results results;
  analysis::Phasage run;
  /// One (label, JSON text) per SAUVER save point, in the order the run took them.
  std::vector<std::pair<std::string, std::string>> snapshots;
};

/// The result of a finished run on `model`; every `Results` built from it later shares the
/// node index and model of `results`. Every save point is serialised here; the first that
/// cannot be raises ValueError "snapshot serialization failed: …" and nothing of the run is
/// kept.
PyPhasage phasage_from_run(analysis::Phasage run, const model::Model& model);

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyPhasage, Phasage)
