// Payload of the Python `Timeline` class: the ordered event list of a staged-construction
// study, which the phasage solves hand to the engine.
#pragma once

#include <vector>

#include "core/instance.hpp"
#include "ksn/analysis/phase_event.hpp"

namespace ksn::py {

/// What a Python `Timeline` holds; events are only appended.
struct PyTimeline {
  std::vector<analysis::PhaseEvent> events;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyTimeline, Timeline)
