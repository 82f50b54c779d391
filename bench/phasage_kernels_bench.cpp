// The hereditary creep kernels on a balanced-cantilever-like bridge built in P phases (each
// activates two bars and their pier, loads them, then a Date 7 days later), at one thread:
// kelvin_chain and one_shot timed alternately on the same timeline, the best of three runs
// each. Target: kelvin_chain within 3x one_shot at P = 100, and that ratio at most 1.5x its
// value at P = 25 (the rate bank's cost per Date does not grow with the history).
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_decks.hpp"
#include "phasage_bench_util.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/model/hereditary.hpp"
#include "ksn/scheduler/pool.hpp"

using namespace ksn;
using bench::Clock;
using bench::or_exit;
using bench::seconds_since;

namespace {

/// A continuous box girder along X of 2P bars of 5 m, piers every 10 bars (the first fully
/// fixed, the others holding dy dz), and per phase the load of its two bars.
model::Model bridge(int phases) {
  const int bars = 2 * phases;
  std::vector<model::Vec3> positions;
  for (int i = 0; i <= bars; ++i) positions.push_back({5.0 * i, 0.0, 0.0});
  model::Model m = bench::deck_chain(positions, 6.0, 8.0, 5.0, 60.0);
  for (int i = 0; i <= bars; i += 10) {
    const std::array<bool, 6> held{i == 0, true, true, i == 0, i == 0, i == 0};
    m.supports.push_back(model::Support{i + 1, held, {}, std::nullopt});
  }
  return m;
}

/// Seconds of the whole timeline under `kernel`, one thread.
double timeline(const model::Model& m, const model::TimeDependentConcrete& concrete, analysis::CreepKernel kernel,
                int phases) {
  return pool::with_threads(1, [&] {
    const auto t0 = Clock::now();
    auto run = or_exit(analysis::PhasageRun::create(m, concrete, 28.0, kernel));
    double t = 28.0;
    for (int k = 0; k < phases; ++k) {
      const std::vector<model::Id> bars{2 * k + 1, 2 * k + 2};
      std::vector<model::Id> piers;
      for (const model::Support& s : m.supports) {
        if (s.node >= 2 * k + 1 && s.node <= 2 * k + 3) piers.push_back(s.node);
      }
      analysis::activate(run, bars, piers);
      std::vector<model::Load> loads;
      for (const model::Id b : bars) loads.push_back(model::BarUniform{model::LoadFrame::Global, b, 0.0, 0.0, -150e3});
      or_exit(analysis::apply_event(run, {analysis::PhaseEvent::Charg{loads}}));
      t += 7.0;
      or_exit(analysis::apply_event(run, {analysis::PhaseEvent::Date{t}}));
    }
    return seconds_since(t0);
  });
}

double ratio_at(int phases, const model::TimeDependentConcrete& concrete, const model::KelvinChain& chain) {
  const model::Model m = bridge(phases);
  const analysis::CreepKernel kelvin{analysis::CreepKernel::Kind::KelvinChain, chain};
  const analysis::CreepKernel one_shot{};
  double best_kelvin = 1e300;
  double best_one_shot = 1e300;
  for (int r = 0; r < 3; ++r) {
    best_kelvin = std::min(best_kelvin, timeline(m, concrete, kelvin, phases));
    best_one_shot = std::min(best_one_shot, timeline(m, concrete, one_shot, phases));
  }
  const double ratio = best_kelvin / best_one_shot;
  std::printf("P = %3d (%d bars): kelvin_chain %.3f s, one_shot %.3f s: ratio %.2f\n", phases, 2 * phases,
              best_kelvin, best_one_shot, ratio);
  return ratio;
}

}  // namespace

int main() {
  model::TimeDependentConcrete concrete;
  concrete.fck = 40.0;
  const auto chain = model::KelvinChain::fit_default(concrete);
  if (!chain) {
    std::printf("Kelvin-chain fit failed\n");
    return 1;
  }
  const double r25 = ratio_at(25, concrete, *chain);
  const double r100 = ratio_at(100, concrete, *chain);
  std::printf("kelvin_chain / one_shot at P = 100: %.2f (target <= 3); growth from P = 25: %.2f (target <= 1.5)\n",
              r100, r100 / r25);
  return 0;
}
