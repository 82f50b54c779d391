// Payloads of the Python report classes `ReportRow`, `Section` and `Report`. Check objects
// that hand out ready-made rows return a `PyReportRow`.
#pragma once

#include "core/instance.hpp"
#include "ksn/analysis/report.hpp"

namespace ksn::py {

/// What a Python `ReportRow` holds; never changed once the instance exists.
struct PyReportRow {
  analysis::ReportRow record;
};

/// What a Python `Section` (a report section) holds; grows only by `add_row`.
struct PyReportSection {
  analysis::ReportSection record;
};

/// What a Python `Report` holds; grows only by `add_section`.
struct PyReport {
  analysis::Report record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyReportRow, ReportRow)
KSN_PY_PAYLOAD(ksn::py::PyReportSection, Section)
KSN_PY_PAYLOAD(ksn::py::PyReport, Report)
