// Min/max envelope of the results algebra: per component, over a list of combinations, and
// the reads of its states between the bar ends, which take each combination's own value.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "ksn/analysis/combine.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/analysis/results_algebra_error.hpp"
#include "ksn/analysis/staged_event_errors.hpp"

namespace ksn::analysis {

/// What the two states of a min/max envelope were taken over. The stored end values of the
/// envelope states are extremes taken value by value, so between the bar ends (where a span
/// load or an in-span term of one combination bends the diagrams) only the combinations
/// themselves give the range.
struct EnvelopeMembers {
  /// The bar records of each source state the combinations name.
  std::vector<std::vector<BarForces>> states;
  /// The bars of the source record's first state with zero values: every combination's sum
  /// starts from them, as `combine_cases` starts. Empty when `as_stored`.
  std::vector<BarForces> start;
  /// The combinations, each term naming a position in `states`.
  std::vector<std::vector<CaseTerm>> combos;
  /// True when every combination is one state read as it stands (construction stages, whose
  /// sections and span terms are their own), not a sum.
  bool as_stored = false;
};

/// @brief A record with two synthesised, non-superposable states over the combinations in
/// `combos` (each a term list as for `combine_cases`): position 0 holds the minimum and
/// position 1 the maximum of every reported quantity, each taking its own extreme, so the
/// values of one state are not concomitant. Displacements and reactions are enveloped as
/// stored; bar end forces as the internal forces the tables report (N tension-positive), so
/// the stored origin end forces of state 0 are the largest ones, whose negation is the least
/// internal force. Span loads come from the first combination; the record keeps the
/// combinations (`envelope_members`) for the reads between bar ends (`envelope_read`).
/// Refused (`Envelope`) for an empty list (`NoCombination`), a factor that is NaN or infinite
/// (`NonFiniteFactor`, its combination and term), a combination `combine_cases` refuses, or
/// combinations of different shape (`ShapeMismatch`).
std::expected<Results, ResultsAlgebraError> envelope(const Results& results,
                                                     std::span<const std::vector<CaseTerm>> combos);

/// The record of `etat_envelope(states)`, with the node index, DOF count and model of `like`,
/// keeping every state as a combination of its own for the reads between bar ends.
std::expected<Results, PhasageEnvelopeError> etat_envelope_record(const Results& like,
                                                                  std::vector<CaseResults> states);

/// Bar position `bar_pos` in every combination of `members`, in combination order: each
/// summed term by term from its zeroed start exactly as `combine_cases` sums it, or the
/// state's own record when the members are `as_stored`.
std::vector<BarForces> member_bars(const EnvelopeMembers& members, std::size_t bar_pos);

/// The extreme of `values` that envelope state `case_pos` holds: the least for state 0, the
/// greatest for state 1; a NaN never replaces a number.
double envelope_extreme(std::size_t case_pos, std::span<const double> values);

/// @brief What `read` gives on bar position `bar_pos` of envelope state `case_pos` of
/// `results` (which carries `envelope_members`): the extreme over the combinations of `read`
/// applied to each combination's own bar record.
template <class Read>
double envelope_read(const Results& results, std::size_t case_pos, std::size_t bar_pos,
                     Read&& read) {
  const std::vector<BarForces> bars = member_bars(*results.envelope_members, bar_pos);
  std::vector<double> values;
  values.reserve(bars.size());
  for (const BarForces& b : bars) values.push_back(read(b));
  return envelope_extreme(case_pos, values);
}

}  // namespace ksn::analysis
