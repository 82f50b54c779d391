// Payload of the Python `TendonLosses` class: the loss-chain inputs of one tendon.
#pragma once

#include <optional>
#include <string>

#include "core/declare.hpp"
#include "core/instance.hpp"
#include "ksn/model/prestress.hpp"

namespace ksn::py {

/// What a Python `TendonLosses` holds; never changed once the instance exists.
struct PyTendonLosses {
  model::TendonLosses record;
};

/// The loss inputs of the keyword arguments, absent ones at their no-loss defaults and no
/// pretension; the relaxation word is parsed last (ValueError of `parse_relaxation_class`).
model::TendonLosses losses_from_arguments(Omittable<double> p0, Omittable<double> mu, Omittable<double> alpha,
                                          Omittable<double> k, Omittable<double> s, Omittable<double> delta,
                                          Omittable<double> ep, Omittable<double> ap,
                                          const std::optional<std::string>& relaxation, Omittable<double> sigma_pi,
                                          Omittable<double> fpk, Omittable<bool> bonded);

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyTendonLosses, TendonLosses)
