// Recording and advancing the hereditary creep state, and the per-bar and per-tendon creep
// of the volterra and kelvin_chain kernels.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ksn/analysis/phasing_bar_mechanics.hpp"
#include "ksn/analysis/phasing_hereditary.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis {

// Keeps loading histories as force or stress increments and turns them into creep over a time
// interval by superposition. Changes in bar end forces become dated steps, which feed two routes.
// The rate bank absorbs each step once into per-unit targets and lets the stored strains relax
// towards them, so old steps need no replay. The other route goes back over the whole history,
// weighting each step by its growth in creep coefficient between two dates. The bank's strains
// stand at one date, so steps must be recorded before the advance that starts from their day.
void HereditaryState::record_forces(std::span<const BarForces> bars, double d) {
  const std::size_t n = std::min(bars.size(), last_forces.size());
  const std::vector<std::array<double, 12>> forces =
      pool::par_map(n, 64, [&](std::size_t p) { return creep_end_forces(bars[p]); });
  for (std::size_t p = 0; p < n; ++p) {
    const auto& f = forces[p];
    auto& last = last_forces[p];
    bool changed = false;
    // The negated equality also holds for NaN, so a NaN component counts as a change and is
    // recorded instead of being skipped.
    for (std::size_t k = 0; k < 12; ++k) changed = changed || !(f[k] == last[k]);
    if (!changed) continue;
    ForceStep step;
    for (std::size_t k = 0; k < 12; ++k) step.delta_forces[k] = f[k] - last[k];
    step.applied_at = d;
    bar_histories[p].push_back(step);
    last = f;
    // The clock never runs back, so a new day goes at the end.
    if (days.empty() || d > days.back()) {
      days.push_back(d);
    } else if (const auto at = std::ranges::lower_bound(days, d); !(*at == d)) {
      days.insert(at, d);
    }
  }
}

// The first record stores the full stress at t0, even when it is zero; later ones store only the
// difference, dated t_prev. The steps therefore add up to last_sigma: stresses 1000 then 980 leave
// steps of 1000 and -20. An unchanged stress adds no step.
void HereditaryState::record_tendon_stress(std::size_t pos, double sigma, double t0, double t_prev) {
  if (tendon_histories.size() <= pos) tendon_histories.resize(pos + 1);
  TendonHistory& h = tendon_histories[pos];
  if (h.steps.empty()) {
    h.steps.push_back({t0, sigma});
  } else if (!(sigma == h.last_sigma)) {
    h.steps.push_back({t_prev, sigma - h.last_sigma});
  }
  h.last_sigma = sigma;
}

// Takes in the history entries from absorbed[b] onwards, so a repeated call adds nothing. A step
// raises each unit's target by coefficient times force, the strain that unit tends to, and leaves
// the strains alone. The magnitude arrays sum absolute values so that opposite steps do not
// cancel: +10 then -10, both with coefficient 0.5, give a target of 0 but a magnitude target of
// 10.
void HereditaryState::KelvinRateBank::absorb(const model::KelvinChain& chain,
                                             const std::vector<std::vector<ForceStep>>& histories,
                                             std::span<const double> age_shifts) {
  for (std::size_t b = 0; b < unit_targets.size(); ++b) {
    auto& targets = unit_targets[b];
    auto& spread = magnitude_targets[b];
    const auto& history = histories[b];
    for (std::size_t s = absorbed[b]; s < history.size(); ++s) {
      const std::array<double, 12>& df = history[s].delta_forces;
      for (std::size_t j = 0; j < 12; ++j) magnitudes[b][j] += std::abs(df[j]);
      const double shift = b < age_shifts.size() ? age_shifts[b] : 0.0;
      // The coefficients depend on the concrete's age at loading, hence the bar's own shift; a bar
      // beyond the end of age_shifts gets none.
      const std::vector<double> a = chain.coeffs_at(history[s].applied_at - shift);
      const std::size_t n = std::min({a.size(), targets.size(), chain.taus.size()});
      for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t j = 0; j < 12; ++j) {
          targets[k][j] += a[k] * df[j];
          spread[k][j] += a[k] * std::abs(df[j]);
        }
      }
    }
    absorbed[b] = history.size();
  }
}

// Moves the bank from t_prev to t and returns the creep gained per bar. Absorbing comes first so
// that new steps act over the whole interval. Each unit closes part of its gap exactly: with
// target 2, strain 0 and decay 0.5 the strain becomes 1, and a second such interval adds 0.5. The
// strains are overwritten, so calling twice for one interval counts it twice.
std::vector<std::array<double, 12>> HereditaryState::KelvinRateBank::advance(
    const model::KelvinChain& chain, const std::vector<std::vector<ForceStep>>& histories,
    double t_prev, double t, std::span<const double> age_shifts) {
  absorb(chain, histories, age_shifts);
  std::vector<std::array<double, 12>> out(unit_strains.size());
  const std::size_t units = std::min(unit_strains.empty() ? 0 : unit_strains[0].size(), chain.taus.size());
  std::vector<double> decay(units);
  for (std::size_t k = 0; k < units; ++k) decay[k] = std::exp(-(t - t_prev) / chain.taus[k]);
  for (std::size_t b = 0; b < unit_strains.size(); ++b) {
    // A bar with no recorded step (not yet active) has all its units at rest at zero.
    if (absorbed[b] == 0) continue;
    for (std::size_t k = 0; k < units; ++k) {
      const double g = decay[k];
      auto& strains = unit_strains[b][k];
      const auto& targets = unit_targets[b][k];
      for (std::size_t j = 0; j < 12; ++j) {
        const double next = targets[j] + (strains[j] - targets[j]) * g;
        out[b][j] += next - strains[j];
        strains[j] = next;
      }
      auto& spread = magnitude_strains[b][k];
      const auto& spread_targets = magnitude_targets[b][k];
      for (std::size_t j = 0; j < 12; ++j) spread[j] = spread_targets[j] + (spread[j] - spread_targets[j]) * g;
    }
  }
  return out;
}

// Gives, per unit, the share of the gap open at t_bank that closes between a and b. With a time
// constant of 10, a at t_bank and b ten days later, the weight is 1 - 0.368 = 0.632.
std::vector<double> HereditaryState::KelvinRateBank::unit_weights(const model::KelvinChain& chain, double t_bank,
                                                                  double a, double b) {
  std::vector<double> w(chain.taus.size());
  for (std::size_t k = 0; k < w.size(); ++k) {
    w[k] = std::exp(-(a - t_bank) / chain.taus[k]) - std::exp(-(b - t_bank) / chain.taus[k]);
  }
  return w;
}

// Predicts what advance would return over a length h, but changes nothing and absorbs nothing, so
// steps recorded since the last absorb are not seen.
std::vector<std::array<double, 12>> HereditaryState::KelvinRateBank::creep_over(const model::KelvinChain& chain,
                                                                                double h) const {
  std::vector<std::array<double, 12>> out(unit_strains.size());
  const std::size_t units = std::min(unit_strains.empty() ? 0 : unit_strains[0].size(), chain.taus.size());
  std::vector<double> decay(units);
  for (std::size_t k = 0; k < units; ++k) decay[k] = std::exp(-h / chain.taus[k]);
  for (std::size_t b = 0; b < unit_strains.size(); ++b) {
    if (absorbed[b] == 0) continue;
    for (std::size_t k = 0; k < units; ++k) {
      const auto& strains = unit_strains[b][k];
      const auto& targets = unit_targets[b][k];
      for (std::size_t j = 0; j < 12; ++j) out[b][j] += (targets[j] + (strains[j] - targets[j]) * decay[k]) - strains[j];
    }
  }
  return out;
}

// Share of its final target a unit reaches when the force grows linearly over h instead of jumping
// at the start: 1 - (1 - exp(-x)) / x. For x = 1 this is 0.368, against 0.632 for a jump. The
// expm1 form keeps precision for small x, and a zero length gives 0 instead of dividing by zero.
std::vector<double> HereditaryState::KelvinRateBank::ramp_fractions(const model::KelvinChain& chain, double h) {
  std::vector<double> out(chain.taus.size());
  for (std::size_t k = 0; k < out.size(); ++k) {
    const double x = h / chain.taus[k];
    out[k] = x > 0.0 ? 1.0 + std::expm1(-x) / x : 0.0;
  }
  return out;
}

std::array<double, 12> HereditaryState::KelvinRateBank::ramp_creep(std::span<const double> coeffs,
                                                                   std::span<const double> fractions,
                                                                   const std::array<double, 12>& df) {
  std::array<double, 12> out{};
  const std::size_t n = std::min(coeffs.size(), fractions.size());
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t j = 0; j < 12; ++j) out[j] += coeffs[k] * fractions[k] * df[j];
  }
  return out;
}

// Returns the same creep as ramp_creep and also writes it to the bank. The strains added are those
// at the end of the ramp, so the bank must already stand at that date, or a later advance would
// age them over the ramp again. The absorbed count does not move: a history entry for the same
// increment would be added again by the next absorb.
std::array<double, 12> HereditaryState::KelvinRateBank::absorb_ramp(std::size_t pos, std::span<const double> coeffs,
                                                                    std::span<const double> fractions,
                                                                    const std::array<double, 12>& df) {
  std::array<double, 12> out{};
  const std::size_t n = std::min({coeffs.size(), fractions.size(), unit_strains[pos].size()});
  for (std::size_t j = 0; j < 12; ++j) magnitudes[pos][j] += std::abs(df[j]);
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t j = 0; j < 12; ++j) {
      const double reached = coeffs[k] * fractions[k] * df[j];
      out[j] += reached;
      unit_strains[pos][k][j] += reached;
      unit_targets[pos][k][j] += coeffs[k] * df[j];
      magnitude_strains[pos][k][j] += coeffs[k] * fractions[k] * std::abs(df[j]);
      magnitude_targets[pos][k][j] += coeffs[k] * std::abs(df[j]);
    }
  }
  return out;
}

// Applies weights from unit_weights to the open gaps of the magnitude arrays. With coefficients of
// zero or more, this bounds the absolute creep, since no step offsets another.
std::array<double, 12> HereditaryState::KelvinRateBank::magnitude_creep(std::size_t pos,
                                                                        std::span<const double> unit_weights) const {
  std::array<double, 12> out{};
  const auto& strains = magnitude_strains[pos];
  const auto& targets = magnitude_targets[pos];
  const std::size_t units = std::min(strains.size(), unit_weights.size());
  for (std::size_t k = 0; k < units; ++k) {
    for (std::size_t j = 0; j < 12; ++j) out[j] += (targets[k][j] - strains[k][j]) * unit_weights[k];
  }
  return out;
}

double kernel_phi(const CreepKernel& kernel, const model::TimeDependentConcrete& concrete,
                  double t, double ta) {
  switch (kernel.kind) {
    case CreepKernel::Kind::Volterra: return concrete.creep_coefficient(t, ta);
    case CreepKernel::Kind::KelvinChain:
      if (!kernel.chain) throw std::logic_error("KelvinChain kernel implies its fitted chain");
      return kernel.chain->compliance(t, ta);
    case CreepKernel::Kind::OneShot: break;
  }
  throw std::logic_error(
      "internal error: entered unreachable code: kernel_phi is only reachable from the "
      "hereditary Date arm");
}

// Tabulates the growth of the creep coefficient from t_prev to t for each loading day. The shift
// moves all dates alike, so durations stay the same and only the age at loading changes: with
// shift 30, day 40 and t 100 become ages 10 and 70. The days must come sorted, because the table
// keeps their order and at searches it by bisection.
PhiSteps PhiSteps::of(const CreepKernel& kernel, const model::TimeDependentConcrete& concrete,
                      std::span<const double> days, double t_prev, double t, double age_shift) {
  PhiSteps out;
  out.by_day.reserve(days.size());
  const double age = t - age_shift;
  const double age_prev = t_prev - age_shift;
  for (const double d : days) {
    const double loaded = d - age_shift;
    out.by_day.emplace_back(d, kernel_phi(kernel, concrete, age, loaded) - kernel_phi(kernel, concrete, age_prev, loaded));
  }
  return out;
}

// Matches the day exactly, without tolerance, and throws if it is absent, so the table must cover
// each day of the history it serves.
double PhiSteps::at(double day) const {
  const auto it = std::ranges::lower_bound(by_day, day, {}, &std::pair<double, double>::first);
  if (it == by_day.end() || !(it->first == day)) throw std::logic_error("creep increment of an unrecorded day");
  return it->second;
}

// Sums the creep strains of all steps at the start, middle and end of the bar, giving the three
// values of a parabolic imposed strain. Each step poses as a bar state holding only its force
// increment, so the general section strain routine can be reused.
std::optional<model::ImposedStrainParabolic> hereditary_creep_load(
    const BarState& bar, std::span<const HereditaryState::ForceStep> history, const Rigidities& rig,
    const PhiSteps& steps, double ratio, double delta_shrinkage) {
  constexpr double kXi[3] = {0.0, 0.5, 1.0};
  model::Strain4 sums[3]{};
  BarState pseudo;
  pseudo.bar = bar.bar;
  pseudo.length = bar.length;
  for (const HereditaryState::ForceStep& s : history) {
    const double dphi = steps.at(s.applied_at);
    if (dphi == 0.0) continue;
    pseudo.f_local = s.delta_forces;
    for (int i = 0; i < 3; ++i) {
      const model::Strain4 e = section_strain_at(pseudo, rig, ratio, dphi, 0.0, kXi[i]);
      for (int k = 0; k < 4; ++k) sums[i][k] += e[k];
    }
  }
  bool any = false;
  for (auto& s : sums) {
    // Shrinkage does not depend on the loading history, so it enters once per station, after the
    // sum, and only in the first component.
    s[0] -= delta_shrinkage;
    for (double v : s) any = any || v != 0.0;
  }
  if (!any) return std::nullopt;
  return model::ImposedStrainParabolic{bar.bar, sums[0], sums[1], sums[2]};
}

std::optional<model::ImposedStrainParabolic> hereditary_creep_load(
    const BarState& bar, std::span<const HereditaryState::ForceStep> history, const Rigidities& rig,
    const CreepKernel& kernel, const model::TimeDependentConcrete& concrete, double t_prev, double t,
    double ratio, double delta_shrinkage) {
  std::vector<double> days;
  for (const HereditaryState::ForceStep& s : history) days.push_back(s.applied_at);
  // Sorting and removing duplicates gives PhiSteps the order its lookup needs and evaluates the
  // kernel once per distinct day.
  std::ranges::sort(days);
  days.erase(std::unique(days.begin(), days.end()), days.end());
  return hereditary_creep_load(bar, history, rig, PhiSteps::of(kernel, concrete, days, t_prev, t), ratio,
                               delta_shrinkage);
}

// Weights each stress step by its own growth in creep coefficient. A step of 100 whose coefficient
// goes from 1.0 to 1.2 and one of -20 going from 0.5 to 0.8 give 20 - 6 = 14. An empty history
// gives 0.
double hereditary_tendon_creep(const HereditaryState::TendonHistory& history,
                               const CreepKernel& kernel,
                               const model::TimeDependentConcrete& concrete, double t_prev, double t,
                               double age_shift) {
  double sum = 0.0;
  for (const HereditaryState::StressStep& s : history.steps) {
    const double loaded = s.date - age_shift;
    sum += s.delta_sigma * (kernel_phi(kernel, concrete, t - age_shift, loaded) -
                            kernel_phi(kernel, concrete, t_prev - age_shift, loaded));
  }
  return sum;
}

}  // namespace ksn::analysis
