// Payloads of the Python wind classes: each holds one engine record, copied whenever it is
// passed to another object or analysis.
#pragma once

#include "core/instance.hpp"
#include "ksn/analysis/wind_field.hpp"
#include "ksn/analysis/wind_buffeting.hpp"
#include "ksn/analysis/wind_spectra.hpp"
#include "ksn/analysis/wind_spectral_response.hpp"
#include "ksn/analysis/wind_synthesis.hpp"
#include "ksn/analysis/wind_temporal.hpp"

namespace ksn::py {

// The payloads share one shape, an aggregate with a single member called `record`. Code elsewhere
// builds them with braces, as in `PyWindPoint{*point}`, and reads them through `self.record`, so a
// second member or a constructor would change what those braces mean.
struct PyWindProfile {
  analysis::WindProfile record;
};

struct PyTurbulence {
  analysis::TurbulenceModel record;
};

struct PyAeroSection {
  analysis::AeroSection record;
};

struct PyWindField {
  analysis::WindField record;
};

struct PyWindPoint {
  analysis::WindPoint record;
};

struct PyFrequencyGrid {
  analysis::FrequencyGrid record;
};

struct PyTurbulenceField {
  analysis::TurbulenceField record;
};

struct PyBuffetingStation {
  analysis::BuffetingStation record;
};

// `layout_entry` and `layout_pair` take this payload as a template argument and call
// `self.record.dof(node, comp)`, then index a vector of the record with the result. The member
// name must therefore stay `record`, here and in `PyWindTimeResult`.
struct PyWindSpectralResult {
  analysis::WindSpectralResult record;
};

struct PyStochasticWindField {
  analysis::StochasticWindField record;
};

struct PyWindHistories {
  analysis::WindHistories record;
};

struct PyPsdCheck {
  analysis::PsdCheck record;
};

struct PyTemporalWindOptions {
  analysis::TemporalWindOptions record;
};

struct PyWindTimeResult {
  analysis::WindTimeResult record;
};

}  // namespace ksn::py

// The registrations stand outside `ksn::py`, hence the qualified type names. The second argument
// is the bare Python class name, the same one that `KSN_PY_CLASS` takes.
KSN_PY_PAYLOAD(ksn::py::PyWindProfile, WindProfile)
KSN_PY_PAYLOAD(ksn::py::PyTurbulence, Turbulence)
KSN_PY_PAYLOAD(ksn::py::PyAeroSection, AeroSection)
KSN_PY_PAYLOAD(ksn::py::PyWindField, WindField)
KSN_PY_PAYLOAD(ksn::py::PyWindPoint, WindPoint)
KSN_PY_PAYLOAD(ksn::py::PyFrequencyGrid, FrequencyGrid)
KSN_PY_PAYLOAD(ksn::py::PyTurbulenceField, TurbulenceField)
KSN_PY_PAYLOAD(ksn::py::PyBuffetingStation, BuffetingStation)
KSN_PY_PAYLOAD(ksn::py::PyWindSpectralResult, WindSpectralResult)
KSN_PY_PAYLOAD(ksn::py::PyStochasticWindField, StochasticWindField)
KSN_PY_PAYLOAD(ksn::py::PyWindHistories, WindHistories)
KSN_PY_PAYLOAD(ksn::py::PyPsdCheck, PsdCheck)
KSN_PY_PAYLOAD(ksn::py::PyTemporalWindOptions, TemporalWindOptions)
KSN_PY_PAYLOAD(ksn::py::PyWindTimeResult, WindTimeResult)
