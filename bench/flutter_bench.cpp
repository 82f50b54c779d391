// Flutter speed of a generated straight deck with 2, 6, 11 and 35 elastic modes over a
// 100-interval sweep: the p-k passes and the time per speed of the state-matrix roots, against
// the characteristic-polynomial route (Faddeev-LeVerrier and Durand-Kerner, rebuilt here from
// the public tools) timed at the same speeds. Target: a speed within 2x the polynomial route's.
#include <algorithm>
#include <cmath>
#include <complex>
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
constexpr double kZeta = 0.005;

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
std::vector<analysis::AeroStrip> strips_of(std::span<const analysis::ModalMode> modes) {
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
  return out;
}

// The verdict at one speed through the characteristic polynomial and its Durand-Kerner
// roots, with the same p-k iteration, root choice and convergence test.
analysis::FlutterState polynomial_state(std::span<const analysis::AeroStrip> strips,
                                        const analysis::AeroDerivatives& derivs, std::span<const double> omega_hat,
                                        double q, double u) {
  std::vector<analysis::AeroStrip> at_speed(strips.begin(), strips.end());
  for (auto& s : at_speed) s.u = u;
  analysis::FlutterState out;
  out.stable = true;
  for (const double start : omega_hat) {
    double w = start;
    double re = 0.0;
    for (int pass = 0; pass < 60; ++pass) {
      ++out.passes;
      const auto m = analysis::flutter_modal_matrices(at_speed, derivs, omega_hat, kZeta, q, w);
      const auto roots = analysis::durand_kerner_roots(analysis::characteristic_polynomial(m.k, m.c));
      const std::complex<double>* pick = nullptr;
      for (const auto& r : roots) {
        if (r.imag() > 0.0 && (pick == nullptr || std::abs(r.imag() - w) < std::abs(pick->imag() - w))) pick = &r;
      }
      const double g = pick != nullptr ? pick->imag() : w;
      re = pick != nullptr ? pick->real() : 0.0;
      const bool converged = std::abs(g - w) <= (std::abs(w) + 1.0) * 1e-11;
      w = g;
      if (converged) break;
    }
    if (!(re < 0.0)) out.stable = false;
  }
  return out;
}

void run(const model::Model& m, const analysis::ModalResult& all, std::size_t n_modes) {
  analysis::ModalResult modes = all;
  modes.modes.resize(n_modes);
  const analysis::AeroDerivatives plate{analysis::FlatPlateDerivatives{}};
  const analysis::FlutterSweep sweep{5.0, 400.0, 100};

  auto t0 = Clock::now();
  const auto result = analysis::flutter_speed(m, modes, wind(), plate, kZeta, sweep);
  const double total = seconds_since(t0);

  // The same sweep and bisection through the per-speed evaluation, recording the speeds.
  const std::vector<analysis::AeroStrip> strips = strips_of(modes.modes);
  double q = 0.0;
  for (const auto& md : modes.modes) q = std::max(q, md.omega);
  std::vector<double> omega_hat;
  for (const auto& md : modes.modes) omega_hat.push_back(md.omega / q);
  std::size_t passes = 0;
  std::vector<double> speeds;
  const auto state = [&](double u) {
    const analysis::FlutterState s = analysis::flutter_state_at_speed(strips, plate, omega_hat, kZeta, q, u);
    passes += s.passes;
    speeds.push_back(u);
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
  const double per_speed = seconds_since(t0) / static_cast<double>(speeds.size());

  // The polynomial route at every fourth of the same speeds (it can take the full 60 passes
  // per mode), then (untimed) where its verdict differs.
  std::vector<double> sample;
  for (std::size_t i = 0; i < speeds.size(); i += 4) sample.push_back(speeds[i]);
  std::size_t old_passes = 0;
  std::vector<bool> old_stable;
  t0 = Clock::now();
  for (const double u : sample) {
    const analysis::FlutterState s = polynomial_state(strips, plate, omega_hat, q, u);
    old_passes += s.passes;
    old_stable.push_back(s.stable);
  }
  const double old_per_speed = seconds_since(t0) / static_cast<double>(sample.size());
  std::size_t verdicts_differ = 0;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const bool now = analysis::flutter_state_at_speed(strips, plate, omega_hat, kZeta, q, sample[i]).stable;
    if (now != old_stable[i]) ++verdicts_differ;
  }

  std::printf("%zu elastic modes: flutter_speed %.4f s (%s)\n", n_modes, total,
              result ? "u_cr found" : result.error().message().substr(0, 60).c_str());
  if (result) std::printf("  u_cr %.3f m/s, mode %llu\n", result->u_cr, static_cast<unsigned long long>(result->mode));
  std::printf("  %zu speeds, state-matrix roots: %zu passes, %.1f us per speed\n", speeds.size(), passes,
              per_speed * 1e6);
  std::printf("  reference, polynomial roots at %zu of those speeds: %zu passes, %.1f us per speed "
              "(%zu verdicts differ); ratio %.2f (target <= 2)\n",
              sample.size(), old_passes, old_per_speed * 1e6, verdicts_differ, per_speed / old_per_speed);
  std::fflush(stdout);
}

}  // namespace

int main() {
  const model::Model m = deck();
  const analysis::ModalResult all = *analysis::modal_analysis(m, {});
  for (std::size_t n : {2u, 6u, 11u, 35u}) run(m, all, n);
  return 0;
}
