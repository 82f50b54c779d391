// Payloads of the Python `Model` and `LoadCase` classes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/instance.hpp"
#include "ksn/analysis/bar_soil.hpp"
#include "ksn/analysis/winkler_soil.hpp"
#include "ksn/fiber/fiber_spec.hpp"
#include "ksn/model/model.hpp"

namespace ksn::py {

/// What a Python `Model` holds: the structural record, the declarations read only by
/// particular analyses, and the per-kind id counters from which the building
/// methods draw ids (1, 2, 3 ... per kind in creation order).
struct PyModel {
  model::Model record;
  /// Nonlinear soil springs, in registration order (`Model.soil_spring`).
  std::vector<analysis::SoilSpring> soil_springs;
  /// Pseudo-plastic caps of bar Winkler beds, in registration order (`Model.bar_soil_plastic`).
  std::vector<analysis::BarSoilCap> bar_soil_caps;
  /// Fibre layouts of bars, in declaration order (`Model.add_fiber_bar`), read by the
  /// material-nonlinear solve, which refuses a bad one.
  std::vector<fiber::FiberSpec> fiber_specs;
  std::int64_t next_node_id = 1;
  /// Shared by the constant, linearly varying and parabolic section methods.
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
