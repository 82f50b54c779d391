// Flutter speed of generated straight decks with 2, 6 and 12 elastic modes over a 100-interval
// sweep: the number of p-k passes, the time of one pass and, timed alone on the same sizes,
// its kernels (characteristic polynomial, Durand-Kerner roots, Bezout test). Target: a pass
// within 1.5x the sum of the three kernels.
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_decks.hpp"
#include "clock.hpp"
#include "ksn/analysis/flutter.hpp"
#include "ksn/analysis/modal.hpp"

namespace {

using namespace ksn;
using bench::Clock;
using bench::seconds_since;

constexpr int kBars = 24;
constexpr double kWidth = 20.0;

// A 240 m deck along X at 40 m, pinned at both ends with the twist held there.
model::Model deck() {
  std::vector<model::Vec3> positions;
  for (int i = 0; i <= kBars; ++i) positions.push_back({10.0 * i, 0.0, 40.0});
  model::Model m = bench::deck_chain(positions, 8.0, 6.0, 4.0, 200.0);
  m.supports.push_back(model::Support{1, {true, true, true, true, false, false}, {}, std::nullopt});
  m.supports.push_back(model::Support{kBars + 1, {false, true, true, true, false, false}, {}, std::nullopt});
  return m;
}

analysis::WindField wind() {
  analysis::WindField w{analysis::WindProfile{analysis::PowerProfile{30.0, 10.0, 0.12}}};
  w.direction = {0.0, 1.0, 0.0};
  w.default_aero = analysis::AeroSection{kWidth, {{0.0, 0.1, 0.0, 0.0, 0.0, 0.0, 0.0}}};
  return w;
}

// The strips the analysis builds for this deck: bars along X under wind along Y move along Z
// (heave) and twist about X.
std::vector<analysis::AeroStrip> strips_of(const model::Model& m, std::span<const analysis::ModalMode> modes) {
  std::vector<analysis::AeroStrip> out;
  for (int i = 0; i < kBars; ++i) {
    analysis::AeroStrip s{{}, {}, 30.0, kWidth, 1.225, 10.0};
    for (const auto& mode : modes) {
      const auto mid = [&](std::size_t k) { return (mode.shape[6 * i + k] + mode.shape[6 * (i + 1) + k]) / 2.0; };
      s.h.push_back(mid(2));
      s.alpha.push_back(mid(3));
    }
    out.push_back(std::move(s));
  }
  (void)m;
  return out;
}

double volatile sink = 0.0;

void run(const model::Model& m, const analysis::ModalResult& all, std::size_t n_modes) {
  analysis::ModalResult modes = all;
  modes.modes.resize(n_modes);
  const analysis::AeroDerivatives plate{analysis::FlatPlateDerivatives{}};
  const analysis::FlutterSweep sweep{5.0, 400.0, 100};

  auto t0 = Clock::now();
  const auto result = analysis::flutter_speed(m, modes, wind(), plate, 0.005, sweep);
  const double total = seconds_since(t0);

  // The same sweep and bisection through the per-speed evaluation, counting the passes.
  const std::vector<analysis::AeroStrip> strips = strips_of(m, modes.modes);
  double q = 0.0;
  for (const auto& md : modes.modes) q = std::max(q, md.omega);
  std::vector<double> omega_hat;
  for (const auto& md : modes.modes) omega_hat.push_back(md.omega / q);
  std::size_t passes = 0;
  std::size_t states = 0;
  const auto state = [&](double u) {
    const analysis::FlutterState s = analysis::flutter_state_at_speed(strips, plate, omega_hat, 0.005, q, u);
    passes += s.passes;
    ++states;
    return s.stable;
  };
  t0 = Clock::now();
  double lo = sweep.u_min;
  double hi = 0.0;
  if (state(lo)) {
    const double step = (sweep.u_max - sweep.u_min) / static_cast<double>(sweep.n_intervals);
    for (std::uint64_t j = 1; j <= sweep.n_intervals; ++j) {
      const double u = static_cast<double>(j) * step + sweep.u_min;
      if (!state(u)) {
        hi = u;
        break;
      }
      lo = u;
    }
    for (int i = 0; hi > 0.0 && i < 80; ++i) {
      const double mid = (hi + lo) * 0.5;
      if (lo >= mid || mid >= hi) break;
      (state(mid) ? lo : hi) = mid;
    }
  }
  const double replayed = seconds_since(t0);
  const double per_pass = replayed / static_cast<double>(passes);

  // The kernels alone on the same sizes, at a mid-sweep speed.
  const auto mats = analysis::flutter_modal_matrices(strips, plate, omega_hat, 0.005, q, omega_hat[0]);
  constexpr int reps = 2000;
  t0 = Clock::now();
  std::vector<double> p;
  for (int r = 0; r < reps; ++r) p = analysis::characteristic_polynomial(mats.k, mats.c);
  const double t_poly = seconds_since(t0) / reps;
  t0 = Clock::now();
  for (int r = 0; r < reps; ++r) sink = sink + analysis::durand_kerner_roots(p)[0].real();
  const double t_roots = seconds_since(t0) / reps;
  t0 = Clock::now();
  for (int r = 0; r < reps; ++r) sink = sink + (analysis::bezout_stability_test(p) ? 1.0 : 0.0);
  const double t_bezout = seconds_since(t0) / reps;
  const double kernels = t_poly + t_roots + t_bezout;

  std::printf("%zu elastic modes: flutter_speed %.4f s (%s)\n", n_modes, total,
              result ? "u_cr found" : result.error().message().substr(0, 60).c_str());
  if (result) std::printf("  u_cr %.3f m/s, mode %llu\n", result->u_cr, static_cast<unsigned long long>(result->mode));
  std::printf("  %zu speed evaluations, %zu p-k passes; one pass %.2f us\n", states, passes, per_pass * 1e6);
  std::printf("  kernels alone: characteristic_polynomial %.2f us, durand_kerner_roots %.2f us, "
              "bezout_stability_test %.2f us; pass / kernels = %.2f (target <= 1.5)\n",
              t_poly * 1e6, t_roots * 1e6, t_bezout * 1e6, per_pass / kernels);
}

}  // namespace

int main() {
  const model::Model m = deck();
  const analysis::ModalResult all = *analysis::modal_analysis(m, {});
  for (std::size_t n : {2u, 6u, 12u}) run(m, all, n);
  return 0;
}
