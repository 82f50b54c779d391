// The check that a combined state holds finite values only, naming the first that is not.
#pragma once

#include <optional>

#include "ksn/analysis/results.hpp"
#include "ksn/analysis/results_algebra_error.hpp"

namespace ksn::analysis {

/// The first value of `state`, a combination of states of `results`, that is NaN or infinite,
/// with what it is (nodes named by their id in `results`, bars by theirs); nothing when every
/// displacement, reaction, end value and span load is finite.
std::optional<ResultsAlgebraError::NonFiniteValue> first_non_finite_value(const Results& results,
                                                                          const CaseResults& state);

}  // namespace ksn::analysis
