// The finished phasage result and the weighted state read from its origin ledgers.
#include <cmath>
#include <utility>

#include "ksn/analysis/phasage_result.hpp"

namespace ksn::analysis {

// Closes a run by moving its states and ledgers into the result, and rebuilds a state in which the
// three origin ledgers carry weights of their own. The run is consumed by the move and must not be
// read afterwards. The weighted state starts from the final state and adds each ledger times its
// weight minus one, so whatever the ledgers do not hold keeps a weight of one. Errors come back as
// values, before anything is combined.
Phasage finish(PhasageRun&& run) {
  Phasage out;
  out.etats = std::move(run.etats);
  out.final_state = std::move(run.acc);
  out.save_points = std::move(run.save_points);
  out.ledger_g = std::move(run.ledger_g);
  out.ledger_po = std::move(run.ledger_po);
  out.ledger_dp = std::move(run.ledger_dp);
  out.ledger_invalidated_by = std::move(run.ledger_invalidated_by);
  out.section_stages = std::move(run.section_stages);
  out.regime_stamps = std::move(run.regime_stamps);
  out.resumed_from = std::move(run.resumed_from);
  out.placements = run.placements.take();
  return out;
}

// With a final value of 10, a first ledger value of 6 and weights 1.35, 1 and 1, the result is 10
// + 0.35 * 6 = 12.1. The checks run in a fixed order: finite weights, then ledger validity, then
// sizes.
std::expected<CaseState, AnalysisError> weighted_state(
    const CaseState& s_g, const CaseState& s_po, const CaseState& s_dp,
    const std::optional<std::string>& invalidated_by, const CaseState& final_state, double w_g,
    double w_po, double w_dp) {
  const std::pair<const char*, double> weights[] = {{"w_g", w_g}, {"w_po", w_po}, {"w_dp", w_dp}};
  for (const auto& [name, w] : weights) {
    if (!std::isfinite(w)) return std::unexpected(AnalysisError(AnalysisError::WeightNotFinite{name, w}));
  }
  if (invalidated_by) return std::unexpected(AnalysisError(AnalysisError::LedgersInvalidated{*invalidated_by}));
  const std::pair<const char*, const CaseState*> ledgers[] = {
      {"weighted.s_g", &s_g}, {"weighted.s_po", &s_po}, {"weighted.s_dp", &s_dp}};
  for (const auto& [name, s] : ledgers) {
    const std::pair<const char*, std::pair<std::size_t, std::size_t>> members[] = {
        {"u_full", {s->u_full.size(), final_state.u_full.size()}},
        {"reactions", {s->reactions.size(), final_state.reactions.size()}},
        {"bar_forces", {s->bar_forces.size(), final_state.bar_forces.size()}}};
    // The loops below index all four states by the final state's sizes, so a shorter ledger would
    // be read out of bounds.
    for (const auto& [member, len] : members) {
      if (len.first != len.second) {
        return std::unexpected(AnalysisError(AnalysisError::SnapshotLayout{
            std::string(name) + "." + member, len.first, len.second}));
      }
    }
  }
  const double kg = w_g - 1.0;
  const double kpo = w_po - 1.0;
  const double kdp = w_dp - 1.0;
  // The brackets fix the order of the additions; regrouping them can change the last digits of the
  // result.
  const auto combine = [&](double f, double g, double po, double dp) {
    return ((f + kg * g) + kpo * po) + kdp * dp;
  };
  // Starting from a copy leaves every field not rewritten below at its final value.
  CaseState out = final_state;
  for (std::size_t k = 0; k < out.u_full.size(); ++k) {
    out.u_full[k] = combine(final_state.u_full[k], s_g.u_full[k], s_po.u_full[k], s_dp.u_full[k]);
  }
  for (std::size_t k = 0; k < out.reactions.size(); ++k) {
    out.reactions[k] = combine(final_state.reactions[k], s_g.reactions[k], s_po.reactions[k], s_dp.reactions[k]);
  }
  for (std::size_t i = 0; i < out.bar_forces.size(); ++i) {
    const BarState& f = final_state.bar_forces[i];
    for (std::size_t k = 0; k < 12; ++k) {
      out.bar_forces[i].f_local[k] = combine(f.f_local[k], s_g.bar_forces[i].f_local[k],
                                             s_po.bar_forces[i].f_local[k], s_dp.bar_forces[i].f_local[k]);
      out.bar_forces[i].d_local[k] = combine(f.d_local[k], s_g.bar_forces[i].d_local[k],
                                             s_po.bar_forces[i].d_local[k], s_dp.bar_forces[i].d_local[k]);
    }
    // Span loads take the same factors as the end forces and displacements, which keeps each bar's
    // diagram consistent with its ends.
    add_span(out.bar_forces[i], s_g.bar_forces[i], kg);
    add_span(out.bar_forces[i], s_po.bar_forces[i], kpo);
    add_span(out.bar_forces[i], s_dp.bar_forces[i], kdp);
    // The weighted state reads its span loads with the sections of the final state.
    take_rigidities(out.bar_forces[i], f);
  }
  return out;
}

}  // namespace ksn::analysis
