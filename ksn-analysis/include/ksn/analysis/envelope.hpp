// Min/max envelope of the results algebra: per component, over a list of combinations.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "ksn/analysis/combine.hpp"
#include "ksn/analysis/results.hpp"

namespace ksn::analysis {

/// A record with two synthesised, non-superposable states: position 0 the component-wise
/// minimum and position 1 the maximum over the combinations in `combos` (each a term list as
/// for `combine_cases`). Every stored value takes its own extreme, so the values of one state
/// are not concomitant; span loads come from the first combination. Absent for an empty list,
/// a refused combination, or combinations of different shape.
std::optional<Results> envelope(const Results& results,
                                std::span<const std::vector<CaseTerm>> combos);

}  // namespace ksn::analysis
