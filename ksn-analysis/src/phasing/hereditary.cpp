// Recording and advancing the hereditary creep state, and the per-bar and per-tendon creep
// of the volterra and kelvin_chain kernels.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ksn/analysis/phasing_hereditary.hpp"

namespace ksn::analysis {

void HereditaryState::record_forces(std::span<const BarForces> bars, double d) {
  for (std::size_t p = 0; p < bars.size() && p < last_forces.size(); ++p) {
    const auto& f = bars[p].f_local;
    auto& last = last_forces[p];
    bool changed = false;
    for (std::size_t k = 0; k < 12; ++k) changed = changed || !(f[k] == last[k]);
    if (!changed) continue;
    ForceStep step;
    for (std::size_t k = 0; k < 12; ++k) step.delta_forces[k] = f[k] - last[k];
    step.applied_at = d;
    bar_histories[p].push_back(step);
    last = f;
  }
}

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

std::vector<std::array<double, 12>> HereditaryState::KelvinRateBank::advance(
    const model::KelvinChain& chain, const std::vector<std::vector<ForceStep>>& histories,
    double t_prev, double t) {
  std::vector<std::array<double, 12>> out(unit_strains.size());
  const double dt = t - t_prev;
  for (std::size_t b = 0; b < unit_strains.size(); ++b) {
    auto& strains = unit_strains[b];
    auto& targets = unit_targets[b];
    const auto& history = histories[b];
    for (std::size_t s = absorbed[b]; s < history.size(); ++s) {
      const std::vector<double> a = chain.coeffs_at(history[s].applied_at);
      const std::size_t n = std::min({a.size(), targets.size(), chain.taus.size()});
      for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t j = 0; j < 12; ++j) targets[k][j] += a[k] * history[s].delta_forces[j];
      }
    }
    absorbed[b] = history.size();
    const std::size_t units = std::min(strains.size(), chain.taus.size());
    for (std::size_t k = 0; k < units; ++k) {
      const double g = std::exp(-dt / chain.taus[k]);
      for (std::size_t j = 0; j < 12; ++j) {
        const double next = targets[k][j] + (strains[k][j] - targets[k][j]) * g;
        out[b][j] += next - strains[k][j];
        strains[k][j] = next;
      }
    }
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

PhiSteps PhiSteps::of(const CreepKernel& kernel, const model::TimeDependentConcrete& concrete,
                      std::span<const std::vector<HereditaryState::ForceStep>> histories, double t_prev,
                      double t) {
  // Few distinct days among many steps: a sorted list grows only by a day not yet in it.
  std::vector<double> days;
  for (const auto& history : histories) {
    for (const HereditaryState::ForceStep& s : history) {
      const auto at = std::ranges::lower_bound(days, s.applied_at);
      if (at == days.end() || !(*at == s.applied_at)) days.insert(at, s.applied_at);
    }
  }
  PhiSteps out;
  out.by_day.reserve(days.size());
  for (const double d : days) {
    out.by_day.emplace_back(d, kernel_phi(kernel, concrete, t, d) - kernel_phi(kernel, concrete, t_prev, d));
  }
  return out;
}

double PhiSteps::at(double day) const {
  const auto it = std::ranges::lower_bound(by_day, day, {}, &std::pair<double, double>::first);
  if (it == by_day.end() || !(it->first == day)) throw std::logic_error("creep increment of an unrecorded day");
  return it->second;
}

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
  const std::vector<HereditaryState::ForceStep> own(history.begin(), history.end());
  return hereditary_creep_load(bar, history, rig, PhiSteps::of(kernel, concrete, std::span(&own, 1), t_prev, t),
                               ratio, delta_shrinkage);
}

double hereditary_tendon_creep(const HereditaryState::TendonHistory& history,
                               const CreepKernel& kernel,
                               const model::TimeDependentConcrete& concrete, double t_prev, double t) {
  double sum = 0.0;
  for (const HereditaryState::StressStep& s : history.steps) {
    sum += s.delta_sigma *
           (kernel_phi(kernel, concrete, t, s.date) - kernel_phi(kernel, concrete, t_prev, s.date));
  }
  return sum;
}

}  // namespace ksn::analysis
