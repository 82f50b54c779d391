// The stage-list driver: linear increments on the active substructure, accumulated stage
// after stage; removed bars and supports release what they carried onto the rest, and a
// compression-only support that would pull is refused.
#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "ksn/analysis/phasing_state.hpp"
#include "ksn/analysis/phasing_tendon_loads.hpp"
#include "ksn/analysis/staged_construction.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/model/validate.hpp"
#include "ksn/text/format.hpp"
#include "compression_only.hpp"

namespace ksn::analysis {

// Gives one accumulated state per stage, in stage order. The first error ends the run and no
// earlier states are returned.
std::expected<std::vector<CaseState>, AnalysisError> solve_staged_construction(
    const model::Model& model, std::span<const Stage> stages) {
  if (!model.cables.empty()) {
    return std::unexpected(AnalysisError(AnalysisError::CablesRejected{
        "staged construction (phasing v1)",
        "the legacy Stage surface stays cable-free by design - use the PhasageRun "
        "timeline driver (solve_phasage_cables) with ActivateCables"}));
  }
  auto index = model.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  // The running total covers the whole model, inactive bars included, with records at the model's
  // bar positions. Lengths are set once here.
  CaseState acc;
  acc.u_full.assign(6 * model.nodes.size(), 0.0);
  acc.reactions = acc.u_full;
  acc.bar_forces.resize(model.bars.size());
  for (std::size_t i = 0; i < model.bars.size(); ++i) {
    acc.bar_forces[i].bar = model.bars[i].id;
    acc.bar_forces[i].length = chord_length(model, *index, model.bars[i]);
  }
  acc.case_id = kSynthesizedCaseId;
  acc.non_superposable = true;

  // Both sets carry over from stage to stage, so a stage lists only its changes.
  std::set<model::Id> bars;
  std::set<model::Id> supports;
  std::vector<CaseState> out;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const Stage& stage = stages[i];
    const std::string where = text::format("stage {}", i);
    // Activations and deactivations are both checked before the sets change, so the index lookups
    // below can be dereferenced without a test.
    if (auto ok = check_stage_ids(model, *index, stage.activate_bars, stage.activate_supports, where); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    if (auto ok = check_stage_ids(model, *index, stage.deactivate_bars, stage.deactivate_supports, where); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    // Only a bar that was not active is reset; naming an active bar again leaves its forces alone.
    for (const model::Id b : stage.activate_bars) {
      // A bar joins stress-free, whatever it carried before a removal.
      if (bars.insert(b).second) reset_bar(acc.bar_forces[*index->bar(b)]);
    }
    std::vector<model::Id> removed;
    for (const model::Id b : stage.deactivate_bars) {
      // A bar that is not active, or is listed twice, is not added again, so its forces are
      // released once.
      if (bars.erase(b) > 0) removed.push_back(b);
    }
    supports.insert(stage.activate_supports.begin(), stage.activate_supports.end());
    // The result has two parts: loads join this stage's increment, and offsets mark the reactions
    // to clear after the solve.
    SupportRelease release = release_support_loads(stage.deactivate_supports, supports, *index, acc.reactions);
    // What a removed bar carried springs back onto the nodes that stay, after the supports'
    // reactions.
    const std::set<model::Id> staying = structure_nodes(model, *index, bars, supports);
    for (const model::Id b : removed) {
      const std::size_t p = *index->bar(b);
      if (auto ok = bar_release_loads(model, *index, p, acc.bar_forces[p], staying, release.loads, where); !ok) {
        return std::unexpected(std::move(ok.error()));
      }
      // Out of the structure, the bar carries nothing from now on.
      reset_bar(acc.bar_forces[p]);
    }
    model::Model work = stage_working_model(model, bars, supports, {});
    model::LoadCase increment{-1, std::nullopt, stage.loads};
    // The stage's own loads and the released forces are solved together as one load case on the
    // reduced structure.
    increment.loads.insert(increment.loads.end(), release.loads.begin(), release.loads.end());
    // Without an active bar there is nothing to solve, but the stage still clears released
    // reactions, runs the support check and records a state.
    if (!work.bars.empty()) {
      auto work_index = model::ModelIndex::build(work);
      if (!work_index) return std::unexpected(AnalysisError(std::move(work_index.error())));
      // Removing bars or supports can turn a sound model into a mechanism, so restraint is tested
      // again for each stage.
      if (auto ok = model::check_translation_restraint(work); !ok) return std::unexpected(AnalysisError(std::move(ok.error())));
      if (auto ok = model::validate_load_case(work, *work_index, increment); !ok) {
        return std::unexpected(AnalysisError(std::move(ok.error())));
      }
      work.load_cases = {increment};
      auto sys = prepare_linear_system(work, std::move(*work_index));
      if (!sys) return std::unexpected(std::move(sys.error()));
      auto solved = solve_all_cases(*sys, work, work.load_cases);
      if (!solved) return std::unexpected(std::move(solved.error()));
      const CaseResults& inc = solved->front();
      for (std::size_t k = 0; k < acc.u_full.size(); ++k) acc.u_full[k] += inc.u_full[k];
      for (std::size_t k = 0; k < acc.reactions.size(); ++k) acc.reactions[k] += inc.reactions[k];
      for (const BarForces& b : inc.bar_forces) {
        // Results are matched by bar id because positions differ. If bars 1, 2, 3 exist and bar 1
        // is inactive, bar 2 is at position 0 in the working model but at position 1 in the total.
        BarForces& target = acc.bar_forces[*index->bar(b.bar)];
        for (std::size_t k = 0; k < 12; ++k) {
          target.f_local[k] += b.f_local[k];
          target.d_local[k] += b.d_local[k];
        }
        add_span(target, b, 1.0);
      }
    }
    // Has to follow the accumulation, since the increment adds to the same slots. The old reaction
    // has already been passed on as a load, and leaving it here would count it twice.
    for (const std::size_t off : release.offsets) std::fill_n(acc.reactions.begin() + static_cast<std::ptrdiff_t>(off), 6, 0.0);
    // Takes supports from the model, not from the working copy, whose list also holds the fixings
    // of loose nodes. The check reads the total: a support pressed with 50 and then relieved by 20
    // still presses with 30.
    std::vector<model::Support> active;
    for (const model::Support& s : model.supports) {
      if (supports.contains(s.node)) active.push_back(s);
    }
    if (auto ok = check_compression_only(*index, active, acc, where); !ok) return std::unexpected(std::move(ok.error()));
    // Stores a copy, and the next stage goes on adding to the same total.
    out.push_back(acc);
  }
  return out;
}

}  // namespace ksn::analysis
