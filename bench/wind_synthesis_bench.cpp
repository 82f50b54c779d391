// Stochastic wind synthesis of 128 stations, 1024 frequencies and 8192 steps on one thread and
// on all threads, with a byte comparison of both outputs (target: speed-up of at least 0.75 x
// the thread count); then the shares of synthesis, force build and integration in the temporal
// wind response of a 100-node deck over 2000 steps.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "bench_decks.hpp"
#include "clock.hpp"
#include "ksn/analysis/time_integration.hpp"
#include "ksn/analysis/wind_synthesis.hpp"
#include "ksn/analysis/wind_temporal.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/scheduler/pool.hpp"

namespace {

using namespace ksn;
using bench::Clock;
using bench::seconds_since;

bool same_bytes(const analysis::WindHistories& a, const analysis::WindHistories& b) {
  if (a.u.size() != b.u.size()) return false;
  for (std::size_t s = 0; s < a.u.size(); ++s) {
    if (std::memcmp(a.u[s].data(), b.u[s].data(), a.u[s].size() * sizeof(double)) != 0) return false;
    if (std::memcmp(a.w[s].data(), b.w[s].data(), a.w[s].size() * sizeof(double)) != 0) return false;
  }
  return true;
}

void synthesis_scaling() {
  analysis::StochasticWindField f;
  for (int s = 0; s < 128; ++s) f.points.push_back({{0.0, 5.0 * s, 30.0}, 30.0, 3.6, 1.8, 150.0, 60.0});
  f.spectrum = analysis::SpectrumModel::VonKarman;
  f.c_y = 10.0;
  f.c_z = 10.0;
  f.n_up = 2.0;
  f.n_freq = 1024;
  const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
  const auto run = [&] { return *analysis::synthesize_wind_histories(f, 42, 0.05, 8192); };

  auto t0 = Clock::now();
  const analysis::WindHistories one = pool::with_threads(1, run);
  const double t1 = seconds_since(t0);
  t0 = Clock::now();
  const analysis::WindHistories all = pool::with_threads(threads, run);
  const double tn = seconds_since(t0);
  std::printf("synthesize_wind 128 stations x 1024 frequencies x 8192 steps: 1 thread %.2f s, %zu threads %.2f s\n",
              t1, threads, tn);
  std::printf("  speed-up %.2f (target >= %.2f = 0.75 x %zu); outputs byte-identical: %s\n", t1 / tn,
              0.75 * static_cast<double>(threads), threads, same_bytes(one, all) ? "yes" : "NO");
}

void temporal_shares() {
  std::vector<model::Vec3> positions;
  for (int i = 0; i < 100; ++i) positions.push_back({10.0 * i, 0.0, 30.0});
  model::Model m = bench::deck_chain(positions, 6.0, 8.0, 3.0, 40.0);
  for (int i = 0; i < 100; i += 11) {
    m.supports.push_back(model::Support{i + 1, {i == 0, true, true, true, false, false}, {}, std::nullopt});
  }
  analysis::TurbulenceField tf;
  tf.i_u = {analysis::ConstantTurbulence{0.12}};
  tf.i_w = {analysis::ConstantTurbulence{0.06}};
  tf.length_scales = {{{150.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {60.0, 0.0, 0.0}}};
  tf.c_y = 10.0;
  tf.c_z = 10.0;
  tf.grid = {0.01, 1.0, 10};
  analysis::WindField wind{analysis::WindProfile{analysis::PowerProfile{30.0, 10.0, 0.12}}};
  wind.direction = {0.0, 1.0, 0.0};
  wind.default_aero = analysis::AeroSection{20.0, {{0.0, 0.12, 0.1, 0.02, 0.0, 5.0, 1.0}}};
  const analysis::TemporalWindOptions opts{2.0, 256, 0.05, 0.002, analysis::NewmarkScheme{}};
  constexpr std::uint64_t steps = 2000;
  constexpr double dt = 0.05;

  auto t0 = Clock::now();
  const auto result = analysis::temporal_wind(m, tf, wind, 7, dt, steps, opts);
  const double total = seconds_since(t0);
  if (!result) {
    std::printf("temporal_wind failed: %s\n", result.error().message().c_str());
    return;
  }

  // The same synthesis alone (the 99 bar midpoints as stations).
  analysis::StochasticWindField f{{}, tf.spectrum, tf.c_y, tf.c_z, opts.n_up, opts.n_freq};
  for (std::size_t b = 0; b + 1 < positions.size(); ++b) {
    const model::Vec3 mid{(positions[b].x + positions[b + 1].x) * 0.5, 0.0, 30.0};
    f.points.push_back(*analysis::wind_point_at(tf, wind.profile, mid));
  }
  t0 = Clock::now();
  const auto hist = analysis::synthesize_wind_histories(f, 7, dt, steps);
  const double t_synthesis = seconds_since(t0);

  // The integration alone on a force history of the same size.
  const auto index = *m.validate();
  const std::size_t n_free = assembly::DofMap::build(m, index)->n_free;
  std::vector<std::vector<double>> force(steps, std::vector<double>(n_free, 1.0));
  t0 = Clock::now();
  const auto th = analysis::time_integrate(m, dt, force, {}, {}, opts.rayleigh_alpha, opts.rayleigh_beta, opts.scheme);
  const double t_integration = seconds_since(t0);
  const double t_rest = std::max(0.0, total - t_synthesis - t_integration);
  std::printf("temporal_wind, 100-node deck, %llu steps: %.2f s; synthesis %.1f %%, integration %.1f %%, force build "
              "and the rest %.1f %% (%s)\n",
              static_cast<unsigned long long>(steps), total, 100 * t_synthesis / total, 100 * t_integration / total,
              100 * t_rest / total, hist && th ? "stages ran" : "a stage failed");
}

}  // namespace

int main() {
  synthesis_scaling();
  temporal_shares();
  return 0;
}
