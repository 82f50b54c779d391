// The Date event: creep and shrinkage of the active concrete over the interval under the
// run's kernel, then the deferred tendon losses, then the clock.
#include <cmath>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ksn/analysis/gnl_stage_increment.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasing_bar_mechanics.hpp"
#include "ksn/analysis/phasing_hereditary.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/text/format.hpp"
#include "event_handlers.hpp"

namespace ksn::analysis {

namespace {

/// Largest creep strain increment ratio·Δφ of one one_shot sub-step.
constexpr double kMaxStepCreep = 0.05;
/// Sub-steps shorter than this (days) are not split further.
constexpr double kMinStep = 1e-6;

/// Whether the bar at model position `pos` creeps: active and of the law's material.
bool creeps(const PhasageRun& run, std::size_t pos) {
  const model::Bar& bar = run.model->bars[pos];
  if (!run.active_bars.contains(bar.id)) return false;
  return !run.concrete->material || *run.concrete->material == bar.material;
}

double loading_age(const PhasageRun& run, model::Id bar) {
  const auto it = run.bar_t0.find(bar);
  return it == run.bar_t0.end() ? run.t0_start : it->second;
}

Rigidities rigidity(const PhasageRun& run, std::size_t pos) {
  return bar_section_rigidity(*run.model, run.bar_moduli, run.bar_rigidities, run.section_overrides, pos);
}

/// @brief The one_shot sub-steps of [a, b]: halves until ratio·Δφ <= kMaxStepCreep for every
/// loading age in `ages`, from the creep coefficients alone (so the same at any thread count).
void split_interval(const PhasageRun& run, const std::set<double>& ages, double ratio, double a,
                    double b, std::vector<double>& ends) {
  bool fine = b - a < kMinStep;
  for (auto it = ages.begin(); !fine && it != ages.end(); ++it) {
    const double dphi = run.concrete->creep_coefficient(b, *it) - run.concrete->creep_coefficient(a, *it);
    fine = std::abs(ratio * dphi) <= kMaxStepCreep;
  }
  if (ages.empty() || fine) {
    ends.push_back(b);
    return;
  }
  const double m = a + 0.5 * (b - a);
  split_interval(run, ages, ratio, a, m, ends);
  split_interval(run, ages, ratio, m, b, ends);
}

/// Solves and books one creep load list into `acc` and S(G); true when anything was solved.
std::expected<bool, AnalysisError> add_creep(PhasageRun& run, std::span<const model::Load> loads) {
  if (loads.empty()) return false;
  auto inc = run.solve_increment(run.stage_view(), run.acc.u_full, loads);
  if (!inc) return std::unexpected(std::move(inc.error()));
  add_increment(run, "date-creep", *inc);
  return true;
}

/// The one_shot creep of [t_prev, t]: the current forces creep by each bar's Δφ at its
/// activation age. A restraint added after loading collects its share step by step, so the
/// interval is cut into sub-steps of bounded creep, each read from the state the previous
/// one left; a statically determinate member gives the unsplit result.
std::expected<bool, AnalysisError> one_shot_creep(PhasageRun& run, double t, double ratio) {
  const std::size_t n = run.acc.bar_forces.size();
  std::set<double> ages;
  for (std::size_t p = 0; p < n; ++p) {
    if (creeps(run, p)) ages.insert(loading_age(run, run.model->bars[p].id));
  }
  std::vector<double> ends;
  split_interval(run, ages, ratio, run.date, t, ends);
  double a = run.date;
  double shr_a = run.shr_prev;
  bool solved = false;
  for (const double b : ends) {
    const double shr_b = run.concrete->shrinkage(b);
    const double dshr = shr_b - shr_a;
    const std::vector<model::Load> loads = pool::par_filter_map(n, 64, [&](std::size_t p) -> std::optional<model::Load> {
      if (!creeps(run, p)) return std::nullopt;
      const double t0b = loading_age(run, run.model->bars[p].id);
      const double dphi = run.concrete->creep_coefficient(b, t0b) - run.concrete->creep_coefficient(a, t0b);
      auto load = creep_strain_load(run.acc.bar_forces[p], rigidity(run, p), ratio, dphi, dshr);
      if (!load) return std::nullopt;
      return model::Load{*load};
    });
    auto step = add_creep(run, loads);
    if (!step) return std::unexpected(std::move(step.error()));
    solved = solved || *step;
    a = b;
    shr_a = shr_b;
  }
  return solved;
}

/// The volterra and kelvin_chain creep of [t_prev, t] in one step: every recorded force
/// change creeps from its own day.
std::expected<bool, AnalysisError> hereditary_creep(PhasageRun& run, double t, double ratio,
                                                    double dshr) {
  if (!run.hereditary) throw std::logic_error("hereditary kernel implies HereditaryState (PhasingState::new invariant)");
  HereditaryState& h = *run.hereditary;
  const double t_prev = run.date;
  h.record_forces(run.acc.bar_forces, t_prev);
  if (run.kernel.kind == CreepKernel::Kind::KelvinChain) {
    if (!h.rate_bank || !run.kernel.chain) throw std::logic_error("KelvinChain kernel implies the rate bank (PhasingState::new)");
    // Linear regime: the bank's creep is discarded, but it keeps pace for a later
    // second-order Date.
    h.rate_bank->advance(*run.kernel.chain, h.bar_histories, t_prev, t);
  }
  const std::size_t n = run.acc.bar_forces.size();
  const std::vector<model::Load> loads = pool::par_filter_map(n, 16, [&](std::size_t p) -> std::optional<model::Load> {
    if (!creeps(run, p)) return std::nullopt;
    auto load = hereditary_creep_load(run.acc.bar_forces[p], h.bar_histories[p], rigidity(run, p),
                                      run.kernel, *run.concrete, t_prev, t, ratio, dshr);
    if (!load) return std::nullopt;
    return model::Load{*load};
  });
  return add_creep(run, loads);
}

/// @brief The kelvin_chain creep of [t_prev, t] under the second_order regime: the rate bank
/// steps every bar's chain units and their pseudo end forces become imposed strains, solved
/// as one geometric-nonlinear increment about the accumulated state.
std::expected<bool, AnalysisError> rate_type_creep(PhasageRun& run, double t, double ratio, double dshr) {
  if (!run.hereditary) throw std::logic_error("hereditary kernel implies HereditaryState (PhasingState::new invariant)");
  HereditaryState& h = *run.hereditary;
  if (!h.rate_bank || !run.kernel.chain) throw std::logic_error("KelvinChain kernel implies the rate bank (PhasingState::new)");
  h.record_forces(run.acc.bar_forces, run.date);
  const auto pseudo = h.rate_bank->advance(*run.kernel.chain, h.bar_histories, run.date, t);
  const std::size_t n = run.acc.bar_forces.size();
  const std::vector<model::Load> loads = pool::par_filter_map(n, 16, [&](std::size_t p) -> std::optional<model::Load> {
    if (!creeps(run, p)) return std::nullopt;
    BarState bar;
    bar.bar = run.acc.bar_forces[p].bar;
    bar.length = run.acc.bar_forces[p].length;
    bar.f_local = pseudo[p];
    auto load = creep_strain_load(bar, rigidity(run, p), ratio, 1.0, dshr);
    if (!load) return std::nullopt;
    return model::Load{*load};
  });
  if (loads.empty()) return false;
  auto inc = gnl_stage_increment(run, run.stage_view(), run.acc, run.regime, loads);
  if (!inc) return std::unexpected(std::move(inc.error()));
  add_increment(run, "date-creep", *inc);
  invalidate_ledgers(run, text::format("Date creep solved under the {} regime at date {} (ledger weighting is a "
                                       "superposition construct — linear-regime timelines only, docs/21 s.5.4; "
                                       "the raw ledgers stay readable and their sum still reproduces the master "
                                       "state)",
                                       word(run.regime), t));
  return true;
}

}  // namespace

std::expected<void, AnalysisError> date_event(PhasageRun& run, double t) {
  if (std::isinf(t) && t > 0.0) return std::unexpected(AnalysisError(AnalysisError::DateNotFinite{t}));
  if (!(t >= run.date)) return std::unexpected(AnalysisError(AnalysisError::DateBackward{t, run.date}));
  if (!run.active_cables.empty()) {
    return std::unexpected(AnalysisError(AnalysisError::CableEventRejected{CableEventError{CableEventError::DateWithCables{t}}}));
  }
  const double dshr = run.concrete->shrinkage(t) - run.shr_prev;
  const double ratio = run.concrete->creep_strain_ratio().first;
  if (run.regime != AnalysisRegime::Linear) {
    // Only kelvin_chain under second_order passes the event step's guard; its arm takes no
    // tendon losses (loss-tracked tendons cannot enter that regime).
    auto solved = rate_type_creep(run, t, ratio, dshr);
    if (!solved) return std::unexpected(std::move(solved.error()));
    if (*solved) run.regime_stamps.emplace_back("date-creep", run.regime);
    run.date = t;
    run.shr_prev = run.concrete->shrinkage(t);
    return {};
  }
  auto solved = run.kernel.kind == CreepKernel::Kind::OneShot ? one_shot_creep(run, t, ratio)
                                                              : hereditary_creep(run, t, ratio, dshr);
  if (!solved) return std::unexpected(std::move(solved.error()));
  if (*solved) run.regime_stamps.emplace_back("date-creep", run.regime);
  if (auto ok = deferred_tendon_losses(run, t, dshr, ratio); !ok) return ok;
  run.date = t;
  run.shr_prev = run.concrete->shrinkage(t);
  return {};
}

}  // namespace ksn::analysis
