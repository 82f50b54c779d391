// The hereditary creep kernels on a balanced-cantilever-like bridge built in P phases (each
// activates two bars and their pier, loads them, then a Date 7 days later), at one thread:
// kelvin_chain and one_shot timed alternately on the same timeline, the best of three runs
// each. Target: kelvin_chain within 3x one_shot at P = 100, and that ratio at most 1.5x its
// value at P = 25 (the rate bank's cost per Date does not grow with the history).
// Then kelvin_chain under the second-order regime on a pinned concrete column under a side
// load, one Date from day 28 to 365: without axial force beside 1 kN of compression, timed
// alternately, the best of three each. Target: the zero-force column within 2x the compressed one.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_decks.hpp"
#include "bench_members.hpp"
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

/// A pinned 8 m concrete column along X, 0.4 x 0.4 m, in `bars` bars, bending in the X-Z plane.
model::Model pinned_column(int bars) {
  model::Model m;
  bench::add_straight_member(m, bars, 8.0);
  model::Props p;
  p.sx = 0.16;
  p.ix = 0.141 * 0.0256;
  p.iy = 0.0256 / 12.0;
  p.iz = p.iy;
  m.sections.push_back(model::Section{1, std::nullopt, model::Constant{p}});
  model::Material c;
  c.id = 1;
  c.e = 3.5e10;
  c.nu = 0.2;
  m.materials.push_back(c);
  for (int i = 1; i <= bars + 1; ++i) {
    const bool end = i == 1 || i == bars + 1;
    m.supports.push_back(model::Support{i, {i == 1, true, end, true, false, !end}, {}, std::nullopt});
  }
  return m;
}

/// Seconds of the column's second-order timeline: 10 kN at mid-height and `axial` N at the
/// roller at day 28, then one Date to day 365.
double second_order_column(const model::Model& m, const model::TimeDependentConcrete& concrete,
                           const model::KelvinChain& chain, double axial) {
  const auto t0 = Clock::now();
  auto run = or_exit(analysis::PhasageRun::create(
      m, concrete, 28.0, analysis::CreepKernel{analysis::CreepKernel::Kind::KelvinChain, chain}));
  std::vector<model::Id> bars;
  std::vector<model::Id> supports;
  for (const model::Bar& b : m.bars) bars.push_back(b.id);
  for (const model::Support& s : m.supports) supports.push_back(s.node);
  analysis::activate(run, bars, supports);
  const auto mid = static_cast<model::Id>(bars.size() / 2 + 1);
  std::vector<model::Load> loads{model::Nodal{mid, 0.0, 0.0, -1e4}};
  if (axial != 0.0) loads.push_back(model::Nodal{static_cast<model::Id>(bars.size() + 1), -axial, 0.0, 0.0});
  or_exit(analysis::apply_event(run, {analysis::PhaseEvent::SetRegime{analysis::AnalysisRegime::SecondOrder}}));
  or_exit(analysis::apply_event(run, {analysis::PhaseEvent::Charg{loads}}));
  or_exit(analysis::apply_event(run, {analysis::PhaseEvent::Date{365.0}}));
  return seconds_since(t0);
}

void zero_force_column(int bars, const model::TimeDependentConcrete& concrete, const model::KelvinChain& chain) {
  const model::Model m = pinned_column(bars);
  double best_zero = 1e300;
  double best_compressed = 1e300;
  for (int r = 0; r < 3; ++r) {
    best_zero = std::min(best_zero, second_order_column(m, concrete, chain, 0.0));
    best_compressed = std::min(best_compressed, second_order_column(m, concrete, chain, 1e3));
  }
  std::printf("second-order column of %2d bars: no axial force %.3f s, 1 kN compression %.3f s: ratio %.2f "
              "(target <= 2)\n",
              bars, best_zero, best_compressed, best_zero / best_compressed);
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
  for (const int bars : {8, 32}) zero_force_column(bars, concrete, *chain);
  return 0;
}
