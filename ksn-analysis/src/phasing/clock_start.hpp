// The start of a phasing clock: the age, in days, of the concrete loaded first.
#pragma once

#include <cmath>
#include <optional>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/model/concrete.hpp"

namespace ksn::analysis {

/// Why `t0` cannot start a phasing clock: NaN would pass every later backward-date test and
/// poison the states silently, an infinite clock never reaches a date, and a negative age has
/// no creep law (the laws read a power of the age at loading). Nothing for a finite t0 >= 0.
inline std::optional<AnalysisError> clock_start_error(double t0) {
  if (!std::isfinite(t0)) return AnalysisError(AnalysisError::ClockStartNotFinite{t0});
  if (t0 < 0.0) {
    return AnalysisError(AnalysisError::ConcreteLawRejected{model::ConcreteError{"the loading age t0", t0, "not >= 0"}});
  }
  return std::nullopt;
}

}  // namespace ksn::analysis
