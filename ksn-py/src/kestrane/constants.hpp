// The module constants, each created anew for every module object.
#pragma once

#include "core/object.hpp"

namespace ksn::py::constants {

Ref LM71_ALPHA_CLASSES();
Ref EXCEPTIONAL_CONVOY_FACTOR();
Ref DELTA_CAP_THIRD_CLASS_DECK();
Ref version();
Ref RESULTS_SCHEMA_VERSION();
Ref SNAPSHOT_SCHEMA_VERSION();
Ref BAR_FORCE_SIGN_CONVENTION();
Ref THETA_REF();
Ref MATURITY_BASE_CREEP();
Ref MATURITY_BASE_RELAXATION();

}  // namespace ksn::py::constants
