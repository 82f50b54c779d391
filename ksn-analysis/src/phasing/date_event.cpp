// The Date event: creep and shrinkage of the active concrete over the interval under the
// run's kernel, then the deferred tendon losses, then the clock.
#include <algorithm>
#include <array>
#include <cmath>
#include <ranges>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasing_bar_mechanics.hpp"
#include "ksn/analysis/phasing_hereditary.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"
#include "concrete_ages.hpp"
#include "creep_steps.hpp"
#include "event_handlers.hpp"
#include "rate_type_creep.hpp"

namespace ksn::analysis {

namespace {

/// Largest force-weighted mean creep increment ratio·Δφ of one hereditary sub-step: the
/// force changes of a sub-step only start creeping at the next one, and this bound keeps a
/// single distant date within a few tenths of a percent of a finely divided timeline.
constexpr double kMaxHereditaryStepCreep = 0.02;

Rigidities rigidity(const PhasageRun& run, std::size_t pos) {
  return bar_section_rigidity(*run.model, run.bar_moduli, run.bar_rigidities, run.section_overrides, pos);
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

/// The one_shot creep of [t_prev, t]: the current forces creep by each bar's Δφ at the age
/// of its concrete when it was activated, its shrinkage at its own age. A restraint added
/// after loading collects its share step by step, so the interval is cut into sub-steps of
/// bounded creep, each read from the state the previous one left; a statically determinate
/// member gives the unsplit result.
std::expected<bool, AnalysisError> one_shot_creep(PhasageRun& run, double t, double ratio) {
  const std::size_t n = run.acc.bar_forces.size();
  const ConcreteAges ages = ConcreteAges::of(run);
  const double loaded = run.t0_start;
  const auto dphi = [&](const ConcreteAges::Group& g, double a, double b) {
    return run.concrete->creep_coefficient(b - g.shift, loaded) - run.concrete->creep_coefficient(a - g.shift, loaded);
  };
  // ratio·Δφ <= kMaxStepCreep for every age group; a NaN coefficient cannot be refined.
  const auto fine = [&](double a, double b) {
    return std::ranges::none_of(ages.groups, [&](const ConcreteAges::Group& g) {
      return std::abs(ratio * dphi(g, a, b)) > kMaxStepCreep;
    });
  };
  std::vector<double> ends;
  split_interval(run.date, t, fine, ends);
  double a = run.date;
  bool solved = false;
  std::vector<double> creep_of(ages.groups.size());
  for (const double b : ends) {
    poll_interrupt();
    for (std::size_t g = 0; g < creep_of.size(); ++g) creep_of[g] = dphi(ages.groups[g], a, b);
    const std::vector<double> shrink_of = ages.shrinkage_steps(*run.concrete, a, b);
    const CreepLoads creep = CreepLoads::of(pool::par_filter_map(
        n, 64, [&](std::size_t p) -> std::optional<std::pair<std::size_t, CreepStrainLoad>> {
          if (!creeps(run, p)) return std::nullopt;
          const std::size_t g = ages.group_of[p];
          auto load = creep_strain_load(run.acc.bar_forces[p], rigidity(run, p), ratio, creep_of[g], shrink_of[g]);
          if (!load) return std::nullopt;
          return std::pair{p, std::move(*load)};
        }));
    auto step = add_creep(run, creep);
    if (!step) return std::unexpected(std::move(step.error()));
    solved = solved || *step;
    a = b;
  }
  return solved;
}

/// The creep-function increments of [a, b] of each age group, over the days its bars can have
/// recorded a force on. Each group reads the law at its own ages, so a run cast in many
/// phases evaluates it once per group and day: the groups share the workers.
std::vector<PhiSteps> group_phi_steps(const PhasageRun& run, const ConcreteAges& ages, const HereditaryState& h,
                                      double a, double b) {
  return pool::par_map(ages.groups.size(), 1, [&](std::size_t i) {
    poll_interrupt();
    const ConcreteAges::Group& g = ages.groups[i];
    const auto from = std::ranges::lower_bound(h.days, g.first_day);
    return PhiSteps::of(run.kernel, *run.concrete, std::span(from, h.days.end()), a, b, g.shift);
  });
}

}  // namespace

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
std::vector<double> hereditary_steps(const PhasageRun& run, const ConcreteAges& ages, const HereditaryState& h,
                                     double t, double ratio) {
  const std::size_t n = h.bar_histories.size();
  const double t_prev = run.date;
  const double scale = std::abs(ratio);
  std::vector<ConcreteAges::Group> imposed;
  for (const ConcreteAges::Group& g : ages.groups) {
    if (run.concrete->shrinkage(t - g.shift) != run.concrete->shrinkage(t_prev - g.shift)) imposed.push_back(g);
  }
  // A NaN sum cannot be refined and counts as fine.
  const auto within = [](const std::array<double, 12>& num, const std::array<double, 12>& den) {
    for (std::size_t k = 0; k < 12; ++k) {
      if (num[k] > kMaxHereditaryStepCreep * den[k]) return false;
    }
    return true;
  };
  const auto history_fine = [&](double a, double b) {
    const std::vector<PhiSteps> steps = group_phi_steps(run, ages, h, a, b);
    return pool::par_map(n, 16, [&](std::size_t p) -> char {
      poll_interrupt();
      if (!creeps(run, p)) return 1;
      const PhiSteps& own = steps[ages.group_of[p]];
      std::array<double, 12> num{};
      std::array<double, 12> den{};
      for (const HereditaryState::ForceStep& s : h.bar_histories[p]) {
        const double dphi = std::abs(ratio * own.at(s.applied_at));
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
    for (const ConcreteAges::Group& g : imposed) {
      const double born = t_prev - g.shift;
      const double dphi = run.concrete->creep_coefficient(b - g.shift, born) -
                          run.concrete->creep_coefficient(a - g.shift, born);
      if (std::abs(ratio * dphi) > kMaxHereditaryStepCreep) return false;
    }
    const std::vector<char> bar_fine = h.rate_bank ? bank_fine(a, b) : history_fine(a, b);
    return std::ranges::all_of(bar_fine, [](char f) { return f != 0; });
  };
  std::vector<double> ends;
  split_interval(run.date, t, fine, ends);
  return ends;
}

namespace {

/// @brief Runs `step(a, b, Δεcs, bank)` over the hereditary sub-steps [a, b] of [t_prev, t],
/// Δεcs per age group of `ages`. Before each sub-step the force changes made since the last
/// recording (the events before the Date, then the creep of the previous sub-step) are
/// recorded at its start, so each creeps from its own day; the rate bank, when the kernel has
/// one, advances over the same sub-step and `bank` is its creep per bar (empty without a bank).
template <class Step>
std::expected<bool, AnalysisError> hereditary_substeps(PhasageRun& run, const ConcreteAges& ages, double t,
                                                       double ratio, const Step& step) {
  if (!run.hereditary) throw std::logic_error("hereditary kernel implies HereditaryState (PhasingState::new invariant)");
  HereditaryState& h = *run.hereditary;
  if (run.kernel.kind == CreepKernel::Kind::KelvinChain && (!h.rate_bank || !run.kernel.chain)) {
    throw std::logic_error("KelvinChain kernel implies the rate bank (PhasingState::new)");
  }
  h.record_forces(run.acc.bar_forces, run.date);
  if (h.rate_bank) h.rate_bank->absorb(*run.kernel.chain, h.bar_histories, ages.shifts);
  double a = run.date;
  bool solved = false;
  for (const double b : hereditary_steps(run, ages, h, t, ratio)) {
    poll_interrupt();
    h.record_forces(run.acc.bar_forces, a);
    std::vector<std::array<double, 12>> pseudo;
    if (h.rate_bank) pseudo = h.rate_bank->advance(*run.kernel.chain, h.bar_histories, a, b, ages.shifts);
    auto done = step(a, b, ages.shrinkage_steps(*run.concrete, a, b), pseudo);
    if (!done) return std::unexpected(std::move(done.error()));
    solved = solved || *done;
    a = b;
  }
  return solved;
}

/// The volterra creep of [t_prev, t]: every recorded force change creeps from its own day.
std::expected<bool, AnalysisError> volterra_creep(PhasageRun& run, double t, double ratio) {
  const std::size_t n = run.acc.bar_forces.size();
  const ConcreteAges ages = ConcreteAges::of(run);
  return hereditary_substeps(run, ages, t, ratio, [&](double a, double b, const std::vector<double>& dshr, const auto&) {
    const HereditaryState& h = *run.hereditary;
    const std::vector<PhiSteps> steps = group_phi_steps(run, ages, h, a, b);
    const std::vector<model::Load> loads = pool::par_filter_map(n, 16, [&](std::size_t p) -> std::optional<model::Load> {
      poll_interrupt();
      if (!creeps(run, p)) return std::nullopt;
      const std::size_t g = ages.group_of[p];
      auto load = hereditary_creep_load(run.acc.bar_forces[p], h.bar_histories[p], rigidity(run, p), steps[g], ratio,
                                        dshr[g]);
      if (!load) return std::nullopt;
      return model::Load{*load};
    });
    return add_creep(run, CreepLoads{loads, {}});
  });
}

/// The kelvin_chain creep of [t_prev, t] in the linear regime: the rate bank's creep over
/// each sub-step, solved as a linear increment. The bank holds a fixed-size state per bar, so
/// a Date costs the same however long the history.
std::expected<bool, AnalysisError> kelvin_creep(PhasageRun& run, double t, double ratio) {
  const ConcreteAges ages = ConcreteAges::of(run);
  return hereditary_substeps(run, ages, t, ratio, [&](double, double, const std::vector<double>& dshr,
                                                      const auto& pseudo) {
    // Pseudo end forces carry no load inside a bar, so their creep has no in-span terms.
    return add_creep(run, CreepLoads{rate_creep_loads(run, ages, ratio, dshr, pseudo), {}});
  });
}

}  // namespace

std::expected<void, AnalysisError> date_event(PhasageRun& run, double t) {
  // A NaN date fails the order test too, but it is not a date before the clock: it is named as
  // no number, as +inf is; -inf does lie before the clock.
  if (std::isnan(t) || (std::isinf(t) && t > 0.0)) {
    return std::unexpected(AnalysisError(AnalysisError::DateNotFinite{t}));
  }
  if (!(t >= run.date)) return std::unexpected(AnalysisError(AnalysisError::DateBackward{t, run.date}));
  if (!run.active_cables.empty()) {
    return std::unexpected(AnalysisError(AnalysisError::CableEventRejected{CableEventError{CableEventError::DateWithCables{t}}}));
  }
  const double ratio = run.concrete->creep_strain_ratio().first;
  if (run.regime != AnalysisRegime::Linear) {
    // Only kelvin_chain under second_order passes the event step's guard. The tendons that
    // enter that regime track no concrete strain (the guard refuses those), so their deferred
    // loss is the relaxation alone, solved about the crept state.
    auto solved = rate_type_creep(run, t, ratio);
    if (!solved) return std::unexpected(std::move(solved.error()));
    if (*solved) run.regime_stamps.emplace_back("date-creep", run.regime);
    const std::size_t stamps = run.regime_stamps.size();
    if (auto ok = deferred_tendon_losses(run, t, ratio); !ok) return ok;
    if (run.regime_stamps.size() != stamps) {
      invalidate_ledgers(run, text::format("Date losses solved under the {} regime at date {} (ledger weighting is a "
                                           "superposition construct — linear-regime timelines only; the raw ledgers "
                                           "stay readable and their sum still reproduces the master state)",
                                           word(run.regime), t));
    }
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
  if (auto ok = deferred_tendon_losses(run, t, ratio); !ok) return ok;
  run.date = t;
  run.shr_prev = run.concrete->shrinkage(t);
  return {};
}

}  // namespace ksn::analysis
