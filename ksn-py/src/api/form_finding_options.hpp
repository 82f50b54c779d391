// The solver settings that the form-finding and reglage methods hand to the engine: the
// script gives the tolerances and the caps it may change, the other fields are fixed.
#pragma once

#include <cstdint>

#include "ksn/analysis/cable_static.hpp"
#include "ksn/analysis/form_finding.hpp"

namespace ksn::py {

/// Every inner equilibrium: 60 iterations, one substep, 40 backtracks; the catenary at 100
/// Newton and 200 Brent iterations with the Brent tolerance 1e-13.
inline analysis::CableStaticOptions inner_cable_options(double tol_rel, double newton_tol_rel) {
  return analysis::CableStaticOptions{
      .element = {.max_iterations = 100, .tol_rel = newton_tol_rel, .brent_max_iterations = 200,
                  .brent_tol_rel = 1e-13},
      .max_iterations = 60,
      .tol_rel = tol_rel,
      .substeps = 1,
      .max_backtracks = 40,
  };
}

/// Both form-finding drivers: rank threshold 1e-10 and 8 step halvings.
inline analysis::FormFindingOptions form_finding_options(std::uint64_t max_iterations, double tol_dev_rel,
                                                         bool least_squares, double inner_tol_rel,
                                                         double inner_newton_tol_rel) {
  return analysis::FormFindingOptions{
      .max_iterations = max_iterations,
      .tol_dev_rel = tol_dev_rel,
      .svd_rank_tol = 1e-10,
      .max_step_halvings = 8,
      .cable_static = inner_cable_options(inner_tol_rel, inner_newton_tol_rel),
      .least_squares = least_squares,
  };
}

}  // namespace ksn::py
