// Linear combination of solved states addressed by position.
#include "ksn/analysis/combine.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "combined_value.hpp"

namespace ksn::analysis {

namespace {

std::unexpected<ResultsAlgebraError> refused(ResultsAlgebraError::Variant why) {
  return std::unexpected(ResultsAlgebraError{ResultsAlgebraError::Operation::Combine, std::move(why)});
}

// A state of an envelope record is its minimum (position 0) or its maximum (position 1);
// any other non-superposable state comes from a nonlinear or staged analysis.
ResultsAlgebraError::NotSuperposable not_superposable(const Results& results, std::size_t pos) {
  using Kind = ResultsAlgebraError::NotSuperposable::Kind;
  if (!results.envelope_members) return {pos, Kind::Nonlinear};
  return {pos, pos == 0 ? Kind::EnvelopeMin : Kind::EnvelopeMax};
}

}  // namespace

std::expected<CaseResults, ResultsAlgebraError> combine_cases(const Results& results,
                                                              std::span<const CaseTerm> terms) {
  // An empty sum has no state to take its layout from: refuse it rather than build vectors
  // that the node queries could not serve.
  if (terms.empty()) return refused(ResultsAlgebraError::CaseOutOfRange{});
  const std::size_t n_cases = results.cases.size();
  for (const CaseTerm& t : terms) {
    if (t.case_pos >= n_cases) return refused(ResultsAlgebraError::CaseOutOfRange{});
  }
  for (const CaseTerm& t : terms) {
    if (results.cases[t.case_pos].non_superposable) {
      return refused(not_superposable(results, t.case_pos));
    }
  }
  // A NaN factor would make every value NaN, an infinite one every value infinite or NaN.
  for (std::size_t t = 0; t < terms.size(); ++t) {
    if (!std::isfinite(terms[t].coef)) {
      return refused(ResultsAlgebraError::NonFiniteFactor{0, t, terms[t].coef});
    }
  }
  const std::vector<BarForces>& layout = results.cases.front().bar_forces;
  for (const CaseTerm& t : terms) {
    if (results.cases[t.case_pos].bar_forces.size() < layout.size()) {
      return refused(ResultsAlgebraError::CaseOutOfRange{});
    }
  }

  const CaseResults& lead = results.cases[terms.front().case_pos];
  CaseResults out;
  out.u_full.assign(lead.u_full.size(), 0.0);
  out.reactions.assign(lead.reactions.size(), 0.0);
  out.bar_forces.reserve(layout.size());
  for (const BarForces& b : layout) out.bar_forces.push_back(b.zeroed());
  for (const CaseTerm& t : terms) {
    const CaseResults& s = results.cases[t.case_pos];
    const std::size_t nu = std::min(out.u_full.size(), s.u_full.size());
    for (std::size_t i = 0; i < nu; ++i) out.u_full[i] += t.coef * s.u_full[i];
    const std::size_t nr = std::min(out.reactions.size(), s.reactions.size());
    for (std::size_t i = 0; i < nr; ++i) out.reactions[i] += t.coef * s.reactions[i];
    for (std::size_t b = 0; b < out.bar_forces.size(); ++b) {
      out.bar_forces[b].add_scaled(t.coef, s.bar_forces[b]);
    }
  }
  if (auto bad = first_non_finite_value(results, out)) return refused(std::move(*bad));
  out.case_id = kSynthesizedCaseId;
  out.non_superposable = false;
  return out;
}

Results results_like(const Results& source, std::vector<CaseResults> states) {
  Results out(std::move(states), {});
  out.node_index = source.node_index;
  out.dofs_per_node = source.dofs_per_node;
  out.geometry = source.geometry;
  return out;
}

std::expected<Results, ResultsAlgebraError> combine(const Results& results,
                                                    std::span<const CaseTerm> terms) {
  std::expected<CaseResults, ResultsAlgebraError> state = combine_cases(results, terms);
  if (!state) return std::unexpected(std::move(state.error()));
  std::vector<CaseResults> states;
  states.push_back(std::move(*state));
  return results_like(results, std::move(states));
}

}  // namespace ksn::analysis
