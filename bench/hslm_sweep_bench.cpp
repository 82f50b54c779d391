// HSLM resonance sweep: 20 speeds of the HSLM-A1 train over a 30 m beam of 60 bars (359 free
// DOFs), beside the same 20 force histories and integrations (the whole train crossing, then the
// free vibration after it) called directly in the same run (target: the sweep within 1.1x of
// them; it adds only the peak scans). Then the default step (the larger of 1000 steps per crossing
// and 50 per fundamental period) beside the former default of 1000 steps per crossing: the cost
// of resolving the higher resonances.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_members.hpp"
#include "clock.hpp"
#include "ksn/analysis/hslm_sweep.hpp"
#include "ksn/analysis/modal.hpp"
#include "ksn/analysis/rail_loads.hpp"
#include "ksn/model/model.hpp"

namespace {

using namespace ksn;
using namespace ksn::bench;

// Must stay even: the response is read at node kBars / 2 + 1, which lies at midspan only if the
// halves are equal.
constexpr int kBars = 60;
constexpr double kSpan = 30.0;
// Used by the first comparison only; both of its sides must march with it, or the ratio would
// compare different amounts of work.
constexpr std::uint64_t kSteps = 300;

model::Model deck() {
  model::Model m;
  model::Props p;
  p.sx = 6.0;
  p.ix = 4.0;
  p.iy = 3.5;
  p.iz = 20.0;
  m.sections = {{1, std::nullopt, model::Constant{p}}};
  m.materials = {{1, std::nullopt, 35e9, 0.2, 2500.0, 9.81, 1e-5}};
  bench::add_straight_member(m, kBars, kSpan);
  // Node 1 holds the three translations and the twist about the axis; the far end leaves the axial
  // translation and the twist free. That removes 4 + 3 = 7 of 61 x 6 = 366 DOFs, leaving 359.
  m.supports.push_back({1, {true, true, true, true, false, false}, model::Rigid{}, std::nullopt});
  m.supports.push_back({kBars + 1, {false, true, true, false, false, false}, model::Rigid{}, std::nullopt});
  return m;
}

}  // namespace

int main() {
  const model::Model m = deck();
  std::vector<std::pair<model::Id, double>> path;
  // Pairs each node with its station along the span: node 1 at 0 m, node 31 at 15 m, node 61 at 30
  // m.
  for (int i = 0; i <= kBars; ++i) path.emplace_back(i + 1, kSpan * i / kBars);
  // The index is zero-based, so 0 selects A1.
  analysis::ConvoyPattern train = analysis::hslm_a_axles(0);
  // The minus sign turns the loads towards negative direction 2, the direction passed to both the
  // sweep and the force histories.
  for (analysis::PatternAxle& a : train.axles) a.load *= -1e3;
  std::vector<double> speeds;
  // Runs from 40 to 135 in steps of 5.
  for (int k = 0; k < 20; ++k) speeds.push_back(40.0 + 5.0 * k);
  // Midspan translation in direction 2, counted over the free DOFs: 30 nodes come before node 31,
  // less the 4 DOFs held at node 1, so 180 - 4 + 2 = 178. Changing the first support shifts this
  // index.
  const std::uint64_t dof = 6 * (kBars / 2) - 4 + 2;
  // Rayleigh damping: a / (2 omega) + b omega / 2 = 0.005 + 0.005, so 1 % of critical at 4 Hz and
  // more on either side of it.
  const double omega = 2.0 * M_PI * 4.0;
  const double a = 0.01 * omega;
  const double b = 0.01 / omega;
  const analysis::NewmarkScheme scheme{};

  auto t0 = Clock::now();
  const auto swept = analysis::hslm_resonance_sweep_dynamic(m, path, train, 2, dof, speeds, a, b, scheme, std::nullopt,
                                                            analysis::ScanSteps::of(kSteps).value());
  const double t_sweep = seconds_since(t0);
  if (!swept) {
    std::printf("sweep failed: %s\n", swept.error().message().c_str());
    return 1;
  }

  const analysis::ConvoyLoads loads = analysis::convoy_loads(train);
  const double extent = analysis::axle_extent(train);
  const double start = -analysis::convoy_lead(train);
  // The clock starts before the modal solve, so finding the period counts towards the direct time.
  t0 = Clock::now();
  const double period = 2.0 * M_PI / analysis::modal_frequencies(m)->front();
  double check = 0.0;
  for (double v : speeds) {
    const double dt = ((extent + kSpan) / v) / static_cast<double>(kSteps);
    // The tail lasts a fixed time, so its step count grows with speed: dt at 135 is 40/135 of that
    // at 40, which needs about 3.4 times as many steps.
    const auto tail = static_cast<std::uint64_t>(std::ceil(analysis::kSweepTailPeriods * period / dt));
    const auto force =
        analysis::moving_convoy_force_history(m, path, loads.axles, loads.blocks, v, 2, start, dt, kSteps + tail);
    const auto th = analysis::time_integrate(m, dt, *force, {}, {}, a, b, scheme);
    // Summed and printed so that the integrations have a visible result.
    check += th->displacements.back()[dof];
  }
  const double t_direct = seconds_since(t0);
  double peak = 0.0;
  for (const auto& [v, p] : *swept) peak = std::max(peak, p);
  std::printf("hslm_resonance_sweep_dynamic 20 speeds, %d bars, %llu steps per crossing | sweep %7.3f s  direct "
              "force histories + integrations %7.3f s | ratio %.3f (target <= 1.1)  [peak %.3e, %g]\n",
              kBars, static_cast<unsigned long long>(kSteps), t_sweep, t_direct, t_sweep / t_direct, peak, check);

  t0 = Clock::now();
  // An empty last argument selects the default step; the run after it fixes the count per crossing
  // instead.
  const auto by_default =
      analysis::hslm_resonance_sweep_dynamic(m, path, train, 2, dof, speeds, a, b, scheme, std::nullopt, std::nullopt);
  const double t_default = seconds_since(t0);
  t0 = Clock::now();
  const auto by_crossing = analysis::hslm_resonance_sweep_dynamic(
      m, path, train, 2, dof, speeds, a, b, scheme, std::nullopt,
      analysis::ScanSteps::of(analysis::kSweepCrossingSteps).value());
  const double t_crossing = seconds_since(t0);
  if (!by_default || !by_crossing) {
    std::printf("sweep failed\n");
    return 1;
  }
  std::printf("default step (%g per fundamental period of %.4f s, at least %llu per crossing) %7.3f s | former "
              "default %llu per crossing %7.3f s | ratio %.2f\n",
              analysis::kSweepStepsPerPeriod, period, static_cast<unsigned long long>(analysis::kSweepCrossingSteps),
              t_default, static_cast<unsigned long long>(analysis::kSweepCrossingSteps), t_crossing,
              t_default / t_crossing);
  return 0;
}
