// Linear combination of the solved states of a results record, addressed by position.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "ksn/analysis/results.hpp"
#include "ksn/analysis/results_algebra_error.hpp"

namespace ksn::analysis {

/// One term of a combination: the state at position `case_pos` of a `Results`, times `coef`.
struct CaseTerm {
  std::size_t case_pos = 0;
  double coef = 0.0;
};

/// The sum of coef × state over `terms`, in term order (a repeated term counts each time).
/// Bar ids, lengths and rigidities come from the record's first state; end forces, end
/// displacements and span loads are summed bar by bar. The result is synthesised and
/// superposable. Refused (`Combine`) when `terms` is empty, a position is out of range or a
/// named state has fewer bars than the first state (`CaseOutOfRange`), a named state is not
/// superposable (`NotSuperposable`, saying whether it is a state of an envelope), a factor is
/// NaN or infinite (`NonFiniteFactor`), or a combined value is not finite (`NonFiniteValue`,
/// naming the first: large factors overflow).
std::expected<CaseResults, ResultsAlgebraError> combine_cases(const Results& results,
                                                              std::span<const CaseTerm> terms);

/// `combine_cases` wrapped as a record with the combination as its only state, sharing the
/// node index and the model of `results`.
std::expected<Results, ResultsAlgebraError> combine(const Results& results,
                                                    std::span<const CaseTerm> terms);

/// A record holding `states` with the node index, DOF count and model of `source`.
Results results_like(const Results& source, std::vector<CaseResults> states);

}  // namespace ksn::analysis
