// Per-bar phasage arithmetic over 1e6 generated bar states (span loads included):
// creep_strain_load plus concrete_stress_at_tendon, beside reading N, My and Mz at the
// same three stations through the results record, in the same run.
// Target: within 1.5x of that reference, with no allocation per bar.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>
#include "clock.hpp"

#include "ksn/analysis/phasing_bar_mechanics.hpp"

namespace {

using namespace ksn;
using ksn::bench::Clock;
using ksn::bench::seconds_since;

}  // namespace

int main() {
  constexpr std::size_t kBars = 1000000;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-1e4, 1e4);
  std::vector<analysis::BarState> bars(kBars);
  for (std::size_t i = 0; i < kBars; ++i) {
    bars[i].bar = static_cast<model::Id>(i);
    bars[i].length = 2.0 + 1e-3 * static_cast<double>(i % 1000);
    for (double& f : bars[i].f_local) f = u(rng);
    for (double& c : bars[i].span_load) c = u(rng) * 1e-2;
  }
  const analysis::Rigidities rig{4e10, 2e9, 3e9};

  double sink = 0.0;
  auto t0 = Clock::now();
  for (const auto& b : bars) {
    for (double xi : {0.0, 0.5, 1.0}) {
      sink += b.force_at(analysis::ForceComponent::N, xi) + b.force_at(analysis::ForceComponent::My, xi) +
              b.force_at(analysis::ForceComponent::Mz, xi);
    }
  }
  const double t_ref = seconds_since(t0);

  t0 = Clock::now();
  std::size_t loads = 0;
  for (const auto& b : bars) {
    const auto load = analysis::creep_strain_load(b, rig, 1.7, 0.95, 2e-4);
    if (load) {
      ++loads;
      sink += load->load.emid[0];
    }
    sink += analysis::concrete_stress_at_tendon(35e9, rig[0], rig[2], b, 0.1, -0.3, 0.05, true);
  }
  const double t_phasing = seconds_since(t0);
  std::printf("%zu bars | force_at N, My, Mz at 3 stations %.4f s | creep_strain_load + "
              "concrete_stress_at_tendon %.4f s | ratio %.2f (target <= 1.5) | %zu loads (%g)\n",
              kBars, t_ref, t_phasing, t_phasing / t_ref, loads, sink);
  return 0;
}
