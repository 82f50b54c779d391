// Min/max envelope over combinations of solved states, and the reads of its states between
// the bar ends.
#include "ksn/analysis/envelope.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <variant>

#include "ksn/analysis/etat_envelope.hpp"

namespace ksn::analysis {

namespace {

// Combines each list of terms into a state, takes the extremes over those states and returns a
// two-state record, position 0 the minimum and position 1 the maximum. The record also carries the
// bar forces and factors behind it, so that `member_bars` can rebuild one bar under each
// combination and `envelope_extreme` can pick the extreme of values read from them. A second entry
// point builds the same record from states that are already complete, which are kept as stored
// instead of being summed again.
std::unexpected<ResultsAlgebraError> refused(ResultsAlgebraError::Variant why) {
  return std::unexpected(
      ResultsAlgebraError{ResultsAlgebraError::Operation::Envelope, std::move(why)});
}

// A NaN factor would drop its combination from every extreme without a word (a NaN never
// wins), and an infinite one would make every extreme infinite.
std::optional<ResultsAlgebraError::NonFiniteFactor> first_non_finite_factor(
    std::span<const std::vector<CaseTerm>> combos) {
  for (std::size_t c = 0; c < combos.size(); ++c) {
    for (std::size_t t = 0; t < combos[c].size(); ++t) {
      if (!std::isfinite(combos[c][t].coef)) {
        return ResultsAlgebraError::NonFiniteFactor{c, t, combos[c][t].coef};
      }
    }
  }
  return std::nullopt;
}

// The bar records of the states the combinations name, renumbered in order of first use.
std::shared_ptr<const EnvelopeMembers> members_of(const Results& results,
                                                  std::span<const std::vector<CaseTerm>> combos) {
  // Runs only after `combine_cases` has accepted every combination, so the positions are in range
  // and a first case exists. A state shared by several combinations is copied once: terms on cases
  // 5, 2 then 2, 7 store three states, with 5 becoming 0, 2 becoming 1 and 7 becoming 2.
  auto members = std::make_shared<EnvelopeMembers>();
  constexpr std::size_t kUnused = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> renumbered(results.cases.size(), kUnused);
  members->combos.reserve(combos.size());
  for (const std::vector<CaseTerm>& terms : combos) {
    std::vector<CaseTerm> own;
    own.reserve(terms.size());
    for (const CaseTerm& t : terms) {
      if (renumbered[t.case_pos] == kUnused) {
        renumbered[t.case_pos] = members->states.size();
        members->states.push_back(results.cases[t.case_pos].bar_forces);
      }
      own.push_back(CaseTerm{renumbered[t.case_pos], t.coef});
    }
    members->combos.push_back(std::move(own));
  }
  // Same zeroed layout, from the first case, as `combine_cases` starts its sums with, so
  // `member_bars` adds the same terms to the same start.
  for (const BarForces& b : results.cases.front().bar_forces) members->start.push_back(b.zeroed());
  return members;
}

Results two_state_record(const Results& like, std::pair<CaseResults, CaseResults> extremes,
                         std::shared_ptr<const EnvelopeMembers> members) {
  std::vector<CaseResults> states;
  states.push_back(std::move(extremes.first));
  states.push_back(std::move(extremes.second));
  Results out = results_like(like, std::move(states));
  // Having members is what marks the record as an envelope: `combine_cases` reads it to report a
  // refused state as a minimum or maximum rather than as nonlinear.
  out.envelope_members = std::move(members);
  return out;
}

}  // namespace

std::expected<Results, ResultsAlgebraError> envelope(const Results& results,
                                                     std::span<const std::vector<CaseTerm>> combos) {
  if (combos.empty()) return refused(ResultsAlgebraError::NoCombination{});
  // Done before any combining because `combine_cases` would report a bad factor under combination
  // 0, whatever its place in the list.
  if (auto bad = first_non_finite_factor(combos)) return refused(*bad);
  std::vector<CaseResults> combined;
  combined.reserve(combos.size());
  for (std::size_t c = 0; c < combos.size(); ++c) {
    std::expected<CaseResults, ResultsAlgebraError> state = combine_cases(results, combos[c]);
    if (!state) {
      ResultsAlgebraError::Variant why = std::move(state.error().why);
      // `combine_cases` knows one combination: the overflow is named in the envelope's.
      if (auto* overflow = std::get_if<ResultsAlgebraError::NonFiniteValue>(&why)) {
        overflow->combination = c;
      }
      return refused(std::move(why));
    }
    combined.push_back(std::move(*state));
  }
  auto extremes = etat_envelope(combined);
  if (!extremes) return refused(ResultsAlgebraError::ShapeMismatch{});
  return two_state_record(results, std::move(*extremes), members_of(results, combos));
}

std::expected<Results, PhasageEnvelopeError> etat_envelope_record(const Results& like,
                                                                  std::vector<CaseResults> states) {
  auto extremes = etat_envelope(states);
  if (!extremes) return std::unexpected(std::move(extremes.error()));
  auto members = std::make_shared<EnvelopeMembers>();
  // `start` stays empty on this path, so `member_bars` has to test this flag before reading it.
  members->as_stored = true;
  members->combos.reserve(states.size());
  for (std::size_t i = 0; i < states.size(); ++i) members->combos.push_back({CaseTerm{i, 1.0}});
  members->states.reserve(states.size());
  // Moves the bar forces out of the states, so it has to come after the extremes have been taken
  // from them.
  for (CaseResults& s : states) members->states.push_back(std::move(s.bar_forces));
  return two_state_record(like, std::move(*extremes), std::move(members));
}

std::vector<BarForces> member_bars(const EnvelopeMembers& members, std::size_t bar_pos) {
  std::vector<BarForces> out;
  out.reserve(members.combos.size());
  for (const std::vector<CaseTerm>& terms : members.combos) {
    if (members.as_stored) {
      // Each stored combination is the single term {i, 1.0}, so its front term gives the state
      // directly.
      out.push_back(members.states[terms.front().case_pos].at(bar_pos));
      continue;
    }
    BarForces sum = members.start.at(bar_pos);
    for (const CaseTerm& t : terms) sum.add_scaled(t.coef, members.states[t.case_pos].at(bar_pos));
    out.push_back(std::move(sum));
  }
  return out;
}

double envelope_extreme(std::size_t case_pos, std::span<const double> values) {
  // NaN stands for "nothing held yet", so an empty or all-NaN input returns NaN. For {3, NaN, -2},
  // position 0 gives -2 and any other position gives 3.
  double held = std::numeric_limits<double>::quiet_NaN();
  for (const double v : values) {
    if (std::isnan(v)) continue;
    if (std::isnan(held) || (case_pos == 0 ? v < held : v > held)) held = v;
  }
  return held;
}

}  // namespace ksn::analysis
