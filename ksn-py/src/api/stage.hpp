// Payload of the Python `Stage` class: one construction stage of the legacy stage list.
#pragma once

#include <cstdint>
#include <vector>

#include "core/instance.hpp"
#include "ksn/model/loads.hpp"

namespace ksn::py {

/// What a Python `Stage` holds; every list is only appended to.
struct PyStage {
  std::vector<std::int64_t> activate_bars;
  std::vector<std::int64_t> deactivate_bars;
  std::vector<std::int64_t> activate_supports;
  std::vector<std::int64_t> deactivate_supports;
  std::vector<model::Load> loads;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyStage, Stage)
