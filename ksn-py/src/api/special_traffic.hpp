// Payloads of the Python special-vehicle and convoy classes (`Lm3Placement`, `Vehicle`,
// `Convoy`, `Remanence`) and the special-vehicle name parser.
#pragma once

#include <string_view>
#include <utility>

#include "core/instance.hpp"
#include "ksn/analysis/convoy.hpp"
#include "ksn/analysis/lm3.hpp"
#include "ksn/analysis/special_vehicles.hpp"

namespace ksn::py {

struct PyLm3Placement {
  analysis::Lm3Placement record;
};
struct PyVehicle {
  analysis::Vehicle record;
};
struct PyConvoy {
  analysis::ConvoyEntries entries;
};
/// A residual (max, min) of a prior effect carried into the current envelope.
struct PyRemanence {
  std::pair<double, double> carried{0.0, 0.0};
};

/// The library vehicle of a name: A-Z upper-cased, then '.', '_' and ' ' dropped; "VS48GRUE",
/// "VS48" and "GRUE48" name VS_48_GRUE. Anything else raises ValueError "unknown LM3 special
/// vehicle '{}'; ..." with the normalised name.
analysis::SpecialVehicle parse_special_vehicle(std::string_view name);

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyLm3Placement, Lm3Placement)
KSN_PY_PAYLOAD(ksn::py::PyVehicle, Vehicle)
KSN_PY_PAYLOAD(ksn::py::PyConvoy, Convoy)
KSN_PY_PAYLOAD(ksn::py::PyRemanence, Remanence)
