// Payload of the Python `StudySection` class: one recovered study-section row, made by the
// deck study solve.
#pragma once

#include "core/instance.hpp"
#include "ksn/analysis/study_sections.hpp"

namespace ksn::py {

/// What a Python `StudySection` holds. A body returning rows wraps each as
/// `PyStudySection{std::move(row)}`.
struct PyStudySection {
  analysis::StudySection row;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyStudySection, StudySection)
