// Payload of the Python `StoredResults` class: one results store read back from JSON.
#pragma once

#include "core/instance.hpp"
#include "ksn/io/results_store.hpp"

namespace ksn::py {

/// What a Python `StoredResults` holds: the store as read, never changed.
struct PyStoredResults {
  io::StoredResults record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyStoredResults, StoredResults)
