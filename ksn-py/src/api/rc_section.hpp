// Payload of the Python `RcSection` class: a reinforced-concrete section being justified.
#pragma once

#include <optional>
#include <vector>

#include "core/instance.hpp"
#include "ksn/rc/section.hpp"

namespace ksn::py {

/// What a Python `RcSection` holds: the concrete law once set, the rebar modulus, the
/// concrete fibres and the rebars, as given.
struct PyRcSection {
  std::optional<rc::RcConcreteLaw> law;
  double steel_e = 0.0;
  std::vector<rc::RcFibre> fibres;
  std::vector<rc::RcRebar> rebars;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyRcSection, RcSection)
