// Section staging: swapping an active bar's section mid-timeline. The accumulated forces
// stay with the old section as a locked layer; later increments load the new one.
#include "event_handlers.hpp"

namespace ksn::analysis {

std::expected<void, AnalysisError> modify_section(PhasageRun& run, const PhaseEvent::ModifySection& e) {
  using R = ModifySectionReason;
  const auto refuse = [&](R::Variant reason) {
    return std::unexpected(AnalysisError(AnalysisError::ModifySectionRejected{e.bar, R{std::move(reason)}}));
  };
  const auto pos = run.index.bar(e.bar);
  if (!pos || !run.active_bars.contains(e.bar)) return refuse(R::BarInactive{});
  if (!run.index.section(e.section)) return refuse(R::UnknownSection{e.section});
  const model::Bar& bar = run.model->bars[*pos];
  const auto over = run.section_overrides.find(e.bar);
  const model::Id old = over != run.section_overrides.end() ? over->second : bar.section;
  if (old == e.section) return {};
  const auto& law_material = run.concrete->material;
  if (!law_material || *law_material == bar.material) {
    const auto t0 = run.bar_t0.find(e.bar);
    return refuse(R::UnderTimeLaw{t0 != run.bar_t0.end() ? t0->second : run.t0_start});
  }
  const BarState& locked = run.acc.bar_forces[*pos];
  run.section_stages.push_back(SectionStage{e.bar, old, e.section, run.date, locked.f_local, locked.d_local});
  if (e.section == bar.section) {
    run.section_overrides.erase(e.bar);
  } else {
    run.section_overrides[e.bar] = e.section;
  }
  return {};
}

}  // namespace ksn::analysis
