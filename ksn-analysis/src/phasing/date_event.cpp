// The Date event: creep and shrinkage of the active concrete over the interval under the
// run's kernel, then the deferred tendon losses, then the clock.
#include <algorithm>
#include <array>
#include <cmath>
#include <ranges>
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
/// Largest force-weighted mean creep increment ratio·Δφ of one hereditary sub-step: the
/// force changes of a sub-step only start creeping at the next one, and this bound keeps a
/// single distant date within a few tenths of a percent of a finely divided timeline.
constexpr double kMaxHereditaryStepCreep = 0.02;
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

/// @brief The sub-steps of [a, b]: halves until `fine(a, b)` holds or the step is shorter
/// than kMinStep. `fine` reads only creep coefficients and recorded forces, so the steps are
/// the same at any thread count.
template <class Fine>
void split_interval(double a, double b, const Fine& fine, std::vector<double>& ends) {
  if (b - a < kMinStep || fine(a, b)) {
    ends.push_back(b);
    return;
  }
  const double m = a + 0.5 * (b - a);
  split_interval(a, m, fine, ends);
  split_interval(m, b, fine, ends);
}

/// Solves and books one creep load list into `acc` and S(G), its in-span terms completed;
/// true when anything was solved.
std::expected<bool, AnalysisError> add_creep(PhasageRun& run, const CreepLoads& creep) {
  if (creep.loads.empty()) return false;
  auto inc = run.solve_increment(run.stage_view(), run.acc.u_full, creep.loads);
  if (!inc) return std::unexpected(std::move(inc.error()));
  creep.complete(*inc);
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
  // ratio·Δφ <= kMaxStepCreep for every loading age; a NaN coefficient cannot be refined.
  const auto fine = [&](double a, double b) {
    return std::ranges::none_of(ages, [&](double age) {
      const double dphi = run.concrete->creep_coefficient(b, age) - run.concrete->creep_coefficient(a, age);
      return std::abs(ratio * dphi) > kMaxStepCreep;
    });
  };
  std::vector<double> ends;
  split_interval(run.date, t, fine, ends);
  double a = run.date;
  double shr_a = run.shr_prev;
  bool solved = false;
  for (const double b : ends) {
    const double shr_b = run.concrete->shrinkage(b);
    const double dshr = shr_b - shr_a;
    const CreepLoads creep = CreepLoads::of(pool::par_filter_map(
        n, 64, [&](std::size_t p) -> std::optional<std::pair<std::size_t, CreepStrainLoad>> {
          if (!creeps(run, p)) return std::nullopt;
          const double t0b = loading_age(run, run.model->bars[p].id);
          const double dphi = run.concrete->creep_coefficient(b, t0b) - run.concrete->creep_coefficient(a, t0b);
          auto load = creep_strain_load(run.acc.bar_forces[p], rigidity(run, p), ratio, dphi, dshr);
          if (!load) return std::nullopt;
          return std::pair{p, std::move(*load)};
        }));
    auto step = add_creep(run, creep);
    if (!step) return std::unexpected(std::move(step.error()));
    solved = solved || *step;
    a = b;
    shr_a = shr_b;
  }
  return solved;
}

/// @brief The hereditary sub-steps of [t_prev, t], from the force histories as the Date
/// found them: on every creeping bar and for each of the 12 end-force components, the
/// force-weighted mean of ratio·Δφ over the recorded steps stays within the bound,
/// Σ_j |ratio·Δφ_j|·|Δf_jk| <= kMaxHereditaryStepCreep·Σ_j |Δf_jk|. A fresh load creeps fast just after
/// its day, so the steps are short there and lengthen as its creep slows down; the small
/// force changes that creep itself adds later do not call for steps of their own.
/// The forces the Date itself imposes are not in the histories yet: when the concrete
/// shrinks over the Date, a force born at t_prev must creep within the bound as well
/// (ratio·Δφ(a, b; t_prev)), so that a Date from an empty history is cut like any other.
/// Under kelvin_chain the sums come from the rate bank, which has absorbed every recorded
/// step (a cost per candidate step that does not grow with the history); under volterra each
/// bar walks its history.
std::vector<double> hereditary_steps(const PhasageRun& run, const HereditaryState& h, double t, double ratio) {
  const std::size_t n = h.bar_histories.size();
  const double t_prev = run.date;
  const double scale = std::abs(ratio);
  const bool imposed = run.concrete->shrinkage(t) != run.shr_prev &&
                       std::ranges::any_of(std::views::iota(std::size_t{0}, run.model->bars.size()),
                                           [&](std::size_t p) { return creeps(run, p); });
  // A NaN sum cannot be refined and counts as fine.
  const auto within = [](const std::array<double, 12>& num, const std::array<double, 12>& den) {
    for (std::size_t k = 0; k < 12; ++k) {
      if (num[k] > kMaxHereditaryStepCreep * den[k]) return false;
    }
    return true;
  };
  const auto history_fine = [&](double a, double b) {
    const PhiSteps steps = PhiSteps::of(run.kernel, *run.concrete, h.days, a, b);
    return pool::par_map(n, 16, [&](std::size_t p) -> char {
      if (!creeps(run, p)) return 1;
      std::array<double, 12> num{};
      std::array<double, 12> den{};
      for (const HereditaryState::ForceStep& s : h.bar_histories[p]) {
        const double dphi = std::abs(ratio * steps.at(s.applied_at));
        for (std::size_t k = 0; k < 12; ++k) {
          num[k] += dphi * std::abs(s.delta_forces[k]);
          den[k] += std::abs(s.delta_forces[k]);
        }
      }
      return within(num, den) ? 1 : 0;
    });
  };
  const auto bank_fine = [&](double a, double b) {
    const HereditaryState::KelvinRateBank& bank = *h.rate_bank;
    const std::vector<double> w = HereditaryState::KelvinRateBank::unit_weights(*run.kernel.chain, t_prev, a, b);
    return pool::par_map(n, 64, [&](std::size_t p) -> char {
      if (!creeps(run, p)) return 1;
      std::array<double, 12> num = bank.magnitude_creep(p, w);
      for (double& v : num) v *= scale;
      return within(num, bank.magnitudes[p]) ? 1 : 0;
    });
  };
  const auto fine = [&](double a, double b) {
    if (imposed) {
      const double dphi = run.concrete->creep_coefficient(b, t_prev) - run.concrete->creep_coefficient(a, t_prev);
      if (std::abs(ratio * dphi) > kMaxHereditaryStepCreep) return false;
    }
    const std::vector<char> bar_fine = h.rate_bank ? bank_fine(a, b) : history_fine(a, b);
    return std::ranges::all_of(bar_fine, [](char f) { return f != 0; });
  };
  std::vector<double> ends;
  split_interval(run.date, t, fine, ends);
  return ends;
}

/// @brief Runs `step(a, b, Δεcs, bank)` over the hereditary sub-steps [a, b] of [t_prev, t].
/// Before each sub-step the force changes made since the last recording (the events before
/// the Date, then the creep of the previous sub-step) are recorded at its start, so each
/// creeps from its own day; the rate bank, when the kernel has one, advances over the same
/// sub-step and `bank` is its creep per bar (empty without a bank).
template <class Step>
std::expected<bool, AnalysisError> hereditary_substeps(PhasageRun& run, double t, double ratio, const Step& step) {
  if (!run.hereditary) throw std::logic_error("hereditary kernel implies HereditaryState (PhasingState::new invariant)");
  HereditaryState& h = *run.hereditary;
  if (run.kernel.kind == CreepKernel::Kind::KelvinChain && (!h.rate_bank || !run.kernel.chain)) {
    throw std::logic_error("KelvinChain kernel implies the rate bank (PhasingState::new)");
  }
  h.record_forces(run.acc.bar_forces, run.date);
  if (h.rate_bank) h.rate_bank->absorb(*run.kernel.chain, h.bar_histories);
  double a = run.date;
  double shr_a = run.shr_prev;
  bool solved = false;
  for (const double b : hereditary_steps(run, h, t, ratio)) {
    h.record_forces(run.acc.bar_forces, a);
    std::vector<std::array<double, 12>> pseudo;
    if (h.rate_bank) pseudo = h.rate_bank->advance(*run.kernel.chain, h.bar_histories, a, b);
    const double shr_b = run.concrete->shrinkage(b);
    auto done = step(a, b, shr_b - shr_a, pseudo);
    if (!done) return std::unexpected(std::move(done.error()));
    solved = solved || *done;
    a = b;
    shr_a = shr_b;
  }
  return solved;
}

/// The volterra creep of [t_prev, t]: every recorded force change creeps from its own day.
std::expected<bool, AnalysisError> volterra_creep(PhasageRun& run, double t, double ratio) {
  const std::size_t n = run.acc.bar_forces.size();
  return hereditary_substeps(run, t, ratio, [&](double a, double b, double dshr, const auto&) {
    const HereditaryState& h = *run.hereditary;
    const PhiSteps steps = PhiSteps::of(run.kernel, *run.concrete, h.days, a, b);
    const std::vector<model::Load> loads = pool::par_filter_map(n, 16, [&](std::size_t p) -> std::optional<model::Load> {
      if (!creeps(run, p)) return std::nullopt;
      auto load = hereditary_creep_load(run.acc.bar_forces[p], h.bar_histories[p], rigidity(run, p), steps, ratio,
                                        dshr);
      if (!load) return std::nullopt;
      return model::Load{*load};
    });
    return add_creep(run, CreepLoads{loads, {}});
  });
}

/// The creep loads of one kelvin_chain sub-step: each bar's pseudo end forces from the rate
/// bank (the chain's exact creep of its whole force history) as imposed strains.
std::vector<model::Load> rate_creep_loads(const PhasageRun& run, double ratio, double dshr,
                                          const std::vector<std::array<double, 12>>& pseudo) {
  return pool::par_filter_map(run.acc.bar_forces.size(), 16, [&](std::size_t p) -> std::optional<model::Load> {
    if (!creeps(run, p)) return std::nullopt;
    BarState bar;
    bar.bar = run.acc.bar_forces[p].bar;
    bar.length = run.acc.bar_forces[p].length;
    bar.f_local = pseudo[p];
    auto load = creep_strain_load(bar, rigidity(run, p), ratio, 1.0, dshr);
    if (!load) return std::nullopt;
    return model::Load{load->load};
  });
}

/// The kelvin_chain creep of [t_prev, t] in the linear regime: the rate bank's creep over
/// each sub-step, solved as a linear increment. The bank holds a fixed-size state per bar, so
/// a Date costs the same however long the history.
std::expected<bool, AnalysisError> kelvin_creep(PhasageRun& run, double t, double ratio) {
  return hereditary_substeps(run, t, ratio, [&](double, double, double dshr, const auto& pseudo) {
    // Pseudo end forces carry no load inside a bar, so their creep has no in-span terms.
    return add_creep(run, CreepLoads{rate_creep_loads(run, ratio, dshr, pseudo), {}});
  });
}

/// @brief The kelvin_chain creep of [t_prev, t] under the second_order regime: over each
/// sub-step the rate bank steps every bar's chain units and their pseudo end forces become
/// imposed strains, solved as one geometric-nonlinear increment about the accumulated state.
std::expected<bool, AnalysisError> rate_type_creep(PhasageRun& run, double t, double ratio) {
  auto solved = hereditary_substeps(run, t, ratio, [&](double, double, double dshr, const auto& pseudo)
                                                       -> std::expected<bool, AnalysisError> {
    const std::vector<model::Load> loads = rate_creep_loads(run, ratio, dshr, pseudo);
    if (loads.empty()) return false;
    auto inc = gnl_stage_increment(run, run.stage_view(), run.acc, run.regime, loads);
    if (!inc) return std::unexpected(std::move(inc.error()));
    add_increment(run, "date-creep", *inc);
    return true;
  });
  if (!solved || !*solved) return solved;
  invalidate_ledgers(run, text::format("Date creep solved under the {} regime at date {} (ledger weighting is a "
                                       "superposition construct — linear-regime timelines only; "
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
    auto solved = rate_type_creep(run, t, ratio);
    if (!solved) return std::unexpected(std::move(solved.error()));
    if (*solved) run.regime_stamps.emplace_back("date-creep", run.regime);
    run.date = t;
    run.shr_prev = run.concrete->shrinkage(t);
    return {};
  }
  std::expected<bool, AnalysisError> solved = false;
  switch (run.kernel.kind) {
    case CreepKernel::Kind::OneShot: solved = one_shot_creep(run, t, ratio); break;
    case CreepKernel::Kind::Volterra: solved = volterra_creep(run, t, ratio); break;
    case CreepKernel::Kind::KelvinChain: solved = kelvin_creep(run, t, ratio); break;
  }
  if (!solved) return std::unexpected(std::move(solved.error()));
  if (*solved) run.regime_stamps.emplace_back("date-creep", run.regime);
  if (auto ok = deferred_tendon_losses(run, t, dshr, ratio); !ok) return ok;
  run.date = t;
  run.shr_prev = run.concrete->shrinkage(t);
  return {};
}

}  // namespace ksn::analysis
