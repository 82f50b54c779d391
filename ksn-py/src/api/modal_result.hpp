// Payload of the Python `ModalResult` class: one finished modal analysis.
#pragma once

#include <cstdint>

#include "core/instance.hpp"
#include "ksn/analysis/modal_result.hpp"

namespace ksn::py {

/// What a Python `ModalResult` holds: the record, never changed once the instance exists.
struct PyModalResult {
  analysis::ModalResult record;
};

/// The direction d as an index 0..5; ValueError "direction {} must be a global DOF in 0..5"
/// for anything larger.
std::size_t checked_direction(std::uint64_t d);

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyModalResult, ModalResult)
