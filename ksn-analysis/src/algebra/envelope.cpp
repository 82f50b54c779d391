// Min/max envelope over combinations of solved states.
#include "ksn/analysis/envelope.hpp"

#include <utility>

#include "ksn/analysis/etat_envelope.hpp"

namespace ksn::analysis {

std::optional<Results> envelope(const Results& results,
                                std::span<const std::vector<CaseTerm>> combos) {
  if (combos.empty()) return std::nullopt;
  std::vector<CaseResults> combined;
  combined.reserve(combos.size());
  for (const std::vector<CaseTerm>& terms : combos) {
    std::optional<CaseResults> state = combine_cases(results, terms);
    if (!state) return std::nullopt;
    combined.push_back(std::move(*state));
  }
  auto extremes = etat_envelope(combined);
  if (!extremes) return std::nullopt;
  std::vector<CaseResults> states;
  states.push_back(std::move(extremes->first));
  states.push_back(std::move(extremes->second));
  return results_like(results, std::move(states));
}

}  // namespace ksn::analysis
