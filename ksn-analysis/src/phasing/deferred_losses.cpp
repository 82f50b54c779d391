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

/// The concrete at a tendon's level: whether the law's concrete is the bar's, the stress σc
/// (tension positive) on the master state and the creep modulus E' = E / ratio.
struct ConcreteAtTendon {
  bool applies = false;
  double sigma_c = 0.0;
  double e_eff = 0.0;
};

ConcreteAtTendon concrete_at(const PhasageRun& run, const LiveTendon& tendon, std::size_t pos,
                             double ratio) {
  if (run.concrete->material && *run.concrete->material != run.model->bars[pos].material) return {};
  const double e = run.bar_moduli[pos];
  const Rigidities rig = bar_section_rigidity(*run.model, run.bar_moduli, run.bar_rigidities,
                                              run.section_overrides, pos);
  return {true,
          concrete_stress_at_tendon(e, rig[0], rig[2], run.acc.bar_forces[pos], tendon.e_start,
                                    tendon.e_mid, tendon.e_end, tendon.losses.bonded),
          e / ratio};
}

/// The stress loss of creep under `creep_stress` = Δφ·σc; 0 without a positive E'.
double creep_loss(const TendonLosses& l, const ConcreteAtTendon& c, double creep_stress) {
  return c.e_eff > 0.0 ? l.ep / c.e_eff * -creep_stress : 0.0;
}

/// Appends the loads of a force loss `dp` of a live tendon and lowers its force.
std::expected<void, AnalysisError> take_loss(const PhasageRun& run, LiveTendon& tendon,
                                             std::size_t pos, double dp,
                                             std::vector<model::Load>& loads) {
  const model::Tendon change{tendon.bar, tendon.e_start, tendon.e_mid, tendon.e_end, -dp};
  auto more = tendon_equivalent_loads(run, change, run.acc.bar_forces[pos].length, tendon.losses.pretension);
  if (!more) return std::unexpected(std::move(more.error()));
  loads.insert(loads.end(), more->begin(), more->end());
  tendon.force -= dp;
  return {};
}

/// Design-life horizon of a manual loss ratio, days.
constexpr double kDesignLife = 36500.0;

}  // namespace

std::expected<void, AnalysisError> deferred_tendon_losses(PhasageRun& run, double t, double ratio) {
  const double t_prev = run.date;
  const bool hereditary = run.kernel.kind != CreepKernel::Kind::OneShot;
  if (hereditary && run.hereditary && run.hereditary->tendon_histories.size() < run.live_tendons.size()) {
    run.hereditary->tendon_histories.resize(run.live_tendons.size());
  }
  // What the tendons held in their members before they lost force, for a geometric regime.
  const std::vector<double> held = tendon_axial_forces(run);
  std::vector<model::Load> loads;
  for (std::size_t i = 0; i < run.live_tendons.size(); ++i) {
    LiveTendon& tendon = run.live_tendons[i];
    if (!(tendon.losses.ap > 0.0)) continue;
    if (!run.active_bars.contains(tendon.bar)) {
      return std::unexpected(AnalysisError(AnalysisError::TendonOnDeactivatedBar{t, tendon.bar}));
    }
    const std::size_t pos = *run.index.bar(tendon.bar);
    const ConcreteAtTendon conc = concrete_at(run, tendon, pos, ratio);
    double creep = 0.0;
    double shrink = 0.0;
    if (conc.applies) {
      // The concrete around the tendon creeps and shrinks at its own bar's age.
      const double shift = run.age_shift(tendon.bar);
      double creep_stress = 0.0;
      if (hereditary) {
        run.hereditary->record_tendon_stress(i, conc.sigma_c, tendon.t0, t_prev);
        creep_stress = hereditary_tendon_creep(run.hereditary->tendon_histories[i], run.kernel,
                                               *run.concrete, t_prev, t, shift);
      } else {
        const double loaded = tendon.t0 - shift;
        creep_stress = (run.concrete->creep_coefficient(t - shift, loaded) -
                        run.concrete->creep_coefficient(t_prev - shift, loaded)) * conc.sigma_c;
      }
      creep = creep_loss(tendon.losses, conc, creep_stress);
      shrink = tendon.losses.ep * (run.concrete->shrinkage(t - shift) - run.concrete->shrinkage(t_prev - shift));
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
    if (auto ok = take_loss(run, tendon, pos, dp, loads); !ok) return ok;
  }
  if (loads.empty()) return {};
  return book_increment(run, "date-losses", loads, held);
}

std::expected<void, AnalysisError> prestress_loss_ratio(PhasageRun& run,
                                                        std::span<const model::Id> bars, double ratio) {
  const auto refuse = [](PrestressLossRatioReason::Variant v) {
    return std::unexpected(AnalysisError(AnalysisError::PrestressLossRatioRejected{PrestressLossRatioReason{std::move(v)}}));
  };
  if (!(ratio > 0.0 && ratio <= 1.0)) return refuse(PrestressLossRatioReason::BadRatio{ratio});
  if (bars.empty()) return refuse(PrestressLossRatioReason::NoBar{});
  for (const model::Id bar : bars) {
    if (std::none_of(run.live_tendons.begin(), run.live_tendons.end(),
                     [&](const LiveTendon& t) { return t.bar == bar && t.loss_bearing(); })) {
      return refuse(PrestressLossRatioReason::NoLossyTendon{bar});
    }
  }
  const double strain_ratio = run.concrete->creep_strain_ratio().first;
  std::vector<model::Load> loads;
  for (LiveTendon& tendon : run.live_tendons) {
    if (!names_bar(bars, tendon.bar) || !tendon.loss_bearing()) continue;
    if (!run.active_bars.contains(tendon.bar)) {
      return std::unexpected(AnalysisError(AnalysisError::TendonOnDeactivatedBar{run.date, tendon.bar}));
    }
    const std::size_t pos = *run.index.bar(tendon.bar);
    const ConcreteAtTendon conc = concrete_at(run, tendon, pos, strain_ratio);
    const double horizon = tendon.t0 + kDesignLife;
    double full = 5.0 / 6.0 * relaxation_after(tendon.losses, kDesignLife);
    if (conc.applies) {
      // The law's own creep coefficient, whatever the run's kernel, at the bar's own age.
      const double shift = run.age_shift(tendon.bar);
      const double loaded = tendon.t0 - shift;
      const double end = horizon - shift;
      full += creep_loss(tendon.losses, conc, run.concrete->creep_coefficient(end, loaded) * conc.sigma_c);
      full += tendon.losses.ep * (run.concrete->shrinkage(end) - run.concrete->shrinkage(loaded));
    }
    const double dp = ratio * tendon.losses.ap * full;
    if (dp == 0.0) continue;
    if (auto ok = take_loss(run, tendon, pos, dp, loads); !ok) return ok;
    if (dp > 0.0) tendon.manual_loss_credit += dp;
  }
  if (loads.empty()) return {};
  return book_increment(run, "loss-ratio", loads);
}

}  // namespace ksn::analysis
