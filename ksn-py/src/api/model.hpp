// Payloads of the Python `Model` and `LoadCase` classes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/instance.hpp"
#include "ksn/model/model.hpp"

namespace ksn::py {

/// What a Python `Model` holds: the structural record and the per-kind id counters from
/// which the building methods draw ids (1, 2, 3 ... per kind in creation order).
struct PyModel {
  model::Model record;
  std::int64_t next_node_id = 1;
  std::int64_t next_section_id = 1;
  std::int64_t next_material_id = 1;
  std::int64_t next_bar_id = 1;
  std::int64_t next_cable_id = 1;
  std::int64_t next_load_case_id = 1;
};

/// A handle to one load case of a model: keeps the model alive; the case is reached
/// through the model at each call.
struct PyLoadCase {
  Handle<PyModel> model;
  std::size_t position = 0;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyModel, Model)
KSN_PY_PAYLOAD(ksn::py::PyLoadCase, LoadCase)
