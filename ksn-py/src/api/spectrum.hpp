// Payload of the Python `Spectrum` class: one acceleration response spectrum.
#pragma once

#include "core/instance.hpp"
#include "ksn/analysis/spectrum.hpp"

namespace ksn::py {

/// What a Python `Spectrum` holds: the record, never changed once the instance exists.
struct PySpectrum {
  analysis::Spectrum record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PySpectrum, Spectrum)
