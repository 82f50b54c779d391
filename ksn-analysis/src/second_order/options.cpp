// Option rules of the second-order analysis and the bisection.
#include <cmath>

#include "ksn/analysis/second_order.hpp"

namespace ksn::analysis {

// Returns the first rule broken, or nothing when all hold, so that both drivers can enter their
// loops with finite tolerances between 0 and 1 and at least one pass allowed.
std::optional<SecondOrderError> check_second_order_options(const SecondOrderOptions& o) {
  const auto bad = [](const char* reason) {
    return SecondOrderError{SecondOrderError::BadOptions{reason}};
  };
  const auto positive = [](double x) { return std::isfinite(x) && x > 0.0; };
  if (o.max_iterations == 0) return bad("max_iterations must be >= 1");
  if (!positive(o.tol_rel_du) || !(o.tol_rel_du < 1.0)) return bad("tol_rel_du must be finite, > 0 and < 1");
  if (!positive(o.tol_rel_res) || !(o.tol_rel_res < 1.0)) return bad("tol_rel_res must be finite, > 0 and < 1");
  // With a tolerance of 1 or more, hi - lo <= tol * hi would hold for the first bracket and
  // nothing would be bisected.
  if (!positive(o.lambda_tol_rel) || !(o.lambda_tol_rel < 1.0)) {
    return bad("lambda_tol_rel must be finite, > 0 and < 1");
  }
  // An infinite limit would never stop the doubling of hi.
  if (!positive(o.lambda_max)) return bad("lambda_max must be finite and > 0");
  return std::nullopt;
}

}  // namespace ksn::analysis
