// Payload of the Python `ResuTable` class: a RESU / LISTER presentation table. A method that
// builds a table returns `PyResuTable{std::move(table)}` and the binding wraps it.
#pragma once

#include "core/instance.hpp"
#include "ksn/analysis/resu_table.hpp"

namespace ksn::py {

/// What a Python `ResuTable` holds; never changed once the instance exists.
struct PyResuTable {
  analysis::ResuTable record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyResuTable, ResuTable)
