// Deferred losses of the live tendons over a Date: concrete creep at the tendon's level,
// shrinkage and steel relaxation, less any manual loss credit, as one load increment.
#include <algorithm>
#include <vector>

#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasing_bar_mechanics.hpp"
#include "ksn/analysis/phasing_hereditary.hpp"
#include "ksn/analysis/phasing_tendon_loads.hpp"
#include "ksn/model/prestress.hpp"
#include "event_handlers.hpp"

namespace ksn::analysis {

namespace {

/// EC2 relaxation loss after `days`; 0 where the law has no meaning (it divides by fpk).
double relaxation_after(const TendonLosses& l, double days) {
  if (!l.relaxation || l.fpk <= 0.0 || l.sigma_pi <= 0.0 || !(days > 0.0)) return 0.0;
  return model::relaxation_loss(*l.relaxation, l.sigma_pi, l.fpk, 24.0 * days);
}

}  // namespace

std::expected<void, AnalysisError> deferred_tendon_losses(PhasageRun& run, double t,
                                                          double delta_shrinkage, double ratio) {
  const double t_prev = run.date;
  const bool hereditary = run.kernel.kind != CreepKernel::Kind::OneShot;
  if (hereditary && run.hereditary && run.hereditary->tendon_histories.size() < run.live_tendons.size()) {
    run.hereditary->tendon_histories.resize(run.live_tendons.size());
  }
  std::vector<model::Load> loads;
  for (std::size_t i = 0; i < run.live_tendons.size(); ++i) {
    LiveTendon& tendon = run.live_tendons[i];
    if (!(tendon.losses.ap > 0.0)) continue;
    if (!run.active_bars.contains(tendon.bar)) {
      return std::unexpected(AnalysisError(AnalysisError::TendonOnDeactivatedBar{t, tendon.bar}));
    }
    const std::size_t pos = *run.index.bar(tendon.bar);
    const BarState& bar = run.acc.bar_forces[pos];
    const bool concrete_terms =
        !run.concrete->material || *run.concrete->material == run.model->bars[pos].material;
    double creep = 0.0;
    double shrink = 0.0;
    if (concrete_terms) {
      const double e = run.bar_moduli[pos];
      const Rigidities rig = bar_section_rigidity(*run.model, run.bar_moduli, run.bar_rigidities,
                                                  run.section_overrides, pos);
      const double sigma_c = concrete_stress_at_tendon(e, rig[0], rig[2], bar, tendon.e_start,
                                                       tendon.e_mid, tendon.e_end, tendon.losses.bonded);
      const double e_eff = e / ratio;
      double creep_stress = 0.0;
      if (hereditary) {
        run.hereditary->record_tendon_stress(i, sigma_c, tendon.t0, t_prev);
        creep_stress = hereditary_tendon_creep(run.hereditary->tendon_histories[i], run.kernel,
                                               *run.concrete, t_prev, t);
      } else {
        creep_stress = (run.concrete->creep_coefficient(t, tendon.t0) -
                        run.concrete->creep_coefficient(t_prev, tendon.t0)) * sigma_c;
      }
      if (e_eff > 0.0) creep = tendon.losses.ep / e_eff * -creep_stress;
      shrink = tendon.losses.ep * delta_shrinkage;
    }
    const double relax = 5.0 / 6.0 * (relaxation_after(tendon.losses, t - tendon.t0) -
                                      relaxation_after(tendon.losses, t_prev - tendon.t0));
    double dp = tendon.losses.ap * (creep + shrink + relax);
    if (tendon.manual_loss_credit > 0.0 && dp > 0.0) {
      const double c = std::min(tendon.manual_loss_credit, dp);
      dp -= c;
      tendon.manual_loss_credit -= c;
    }
    if (dp == 0.0) continue;
    const model::Tendon change{tendon.bar, tendon.e_start, tendon.e_mid, tendon.e_end, -dp};
    auto more = tendon_equivalent_loads(run, change, bar.length, tendon.losses.pretension);
    if (!more) return std::unexpected(std::move(more.error()));
    loads.insert(loads.end(), more->begin(), more->end());
    tendon.force -= dp;
  }
  if (loads.empty()) return {};
  return book_increment(run, "date-losses", loads);
}

}  // namespace ksn::analysis
