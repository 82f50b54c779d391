// Timing helpers shared by the benchmarks of the LDLT-based drivers.
#pragma once

#include "clock.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "ksn/solver/csc_matrix.hpp"
#include "ksn/solver/sparse_ldlt.hpp"

namespace ksn::bench {

/// The best of three runs of one numeric refactorisation plus one single-column solve of `a`
/// on a kept analysis: the reference cost of one driver pass.
inline double refactor_and_solve_seconds(const solver::CscMatrix& a) {
  const auto symbolic = solver::LdltSymbolic::analyze(a).value();
  auto factor = solver::LdltFactor::factorize(symbolic, a).value();
  std::vector<double> rhs(a.n(), 1.0);
  double best = 1e300;
  for (int rep = 0; rep < 3; ++rep) {
    const auto t0 = Clock::now();
    if (!factor.refactorize(symbolic, a)) std::exit(1);
    factor.solve(rhs.data(), rhs.size(), 1);
    best = std::min(best, seconds_since(t0));
  }
  return best;
}

}  // namespace ksn::bench
