// Flutter speed of a 300 m flat-plate deck of 30 bars with every DOF free but its fork supports
// (179 modes: vertical, lateral, axial and torsional), over the sweep 20..400 m/s in 38 steps,
// against the modes kept (`leading_modes`): the time and the critical speed, beside the cost of
// one eigenvalue solve of the state matrix of the modes the strips see at each of the sweep's 39
// speeds (the reference) and the ratio. Target: the whole basis of 179 modes within a few seconds
// (5 s), on every thread and on one. Then decks of equal or nearly equal frequencies beside their
// references: a symmetric 80 + 120 + 80 m box deck against its cost before the sweep judged every
// root (0.04 s for 7 intervals, 1.7 s for 1,000), a symmetric 60 + 90 + 60 m deck on nodal masses
// against its 60 + 90 + 70 m twin, and the 300 m deck on nodal masses of small rotary inertia
// against the consistent-mass deck above, both on one thread at each interval count; each deck
// timed at its best of three runs, a deck and its reference swept in turn. Target: each within
// twice its reference.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "bench_members.hpp"
#include "flutter_decks.hpp"
#include "clock.hpp"
#include "ksn/analysis/flutter.hpp"
#include "ksn/analysis/flutter_tools.hpp"
#include "ksn/analysis/leading_modes.hpp"
#include "ksn/analysis/modal.hpp"
#include "ksn/scheduler/pool.hpp"

namespace {

using namespace ksn;
using bench::Clock;
using bench::seconds_since;

constexpr int kBars = 30;
constexpr double kSpan = 300.0;
constexpr double kPi = 3.141592653589793;
// Runs of each deck of equal or nearly equal frequencies the comparisons take the best of.
constexpr int kTurns = 3;

// 2e4 kg/m and 2e6 kg m^2/m; first vertical and torsional modes 0.1 and 0.94 Hz.
model::Model deck() {
  const double mass = 2.0e4;
  const double inertia = 2.0e6;
  model::Model m;
  m.materials.push_back(model::Material{1, std::nullopt, 2.1e11, 0.3, mass, 9.81, 1.2e-5});
  model::Props p;
  p.sx = 1.0;
  p.iy = mass * std::pow(2.0 * kPi * 0.1 * kSpan * kSpan / (kPi * kPi), 2) / 2.1e11;
  p.iz = 100.0 * p.iy;
  p.ix = inertia * std::pow(2.0 * kPi * 0.94 * kSpan / kPi, 2) / (2.1e11 / 2.6);
  p.ipol = inertia / mass;
  m.sections.push_back(model::Section{1, std::nullopt, model::Constant{p}});
  bench::add_straight_member(m, kBars, kSpan, 60.0);
  m.supports.push_back(model::Support{1, {true, true, true, true, false, false}, model::Rigid{}, std::nullopt});
  m.supports.push_back(
      model::Support{kBars + 1, {false, true, true, true, false, false}, model::Rigid{}, std::nullopt});
  return m;
}

analysis::WindField wind(double width = 30.0) {
  analysis::WindField w{analysis::WindProfile{analysis::PowerProfile{30.0, 10.0, 0.1}}};
  w.direction = {0.0, 1.0, 0.0};
  w.default_aero = analysis::AeroSection{width, {{0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0}}};
  return w;
}

// The time of one sweep and its result, on the pool's threads.
struct Timed {
  double seconds;
  std::expected<analysis::FlutterResult, analysis::WindError> result;
};

Timed timed_sweep(const bench::FlutterDeck& d, const analysis::ModalResult& modes, double width,
                  const analysis::FlutterSweep& sweep) {
  const analysis::AeroDerivatives plate{analysis::FlatPlateDerivatives{}};
  const auto t0 = Clock::now();
  auto r = analysis::flutter_speed(d.model, modes, wind(width), plate, 0.005, sweep);
  return {seconds_since(t0), std::move(r)};
}

// Decks swept in turn, kTurns times, each timed at its best: a shared machine's load, which swings
// from run to run by more than a target's margin, then weighs on all alike.
template <std::size_t N>
std::array<Timed, N> best_in_turn(const std::array<std::function<Timed()>, N>& sweeps) {
  std::array<std::optional<Timed>, N> best;
  for (int turn = 0; turn < kTurns; ++turn) {
    for (std::size_t i = 0; i < N; ++i) {
      Timed t = sweeps[i]();
      if (!best[i] || t.seconds < best[i]->seconds) best[i] = std::move(t);
    }
  }
  std::array<Timed, N> out;
  for (std::size_t i = 0; i < N; ++i) out[i] = std::move(*best[i]);
  return out;
}

void print_sweep(const char* name, std::uint64_t n, const Timed& t, double reference) {
  if (!t.result) {
    std::printf("  %-26s %5llu intervals: %s\n", name, static_cast<unsigned long long>(n),
                t.result.error().message().c_str());
    return;
  }
  std::printf("  %-26s %5llu intervals: %8.3f s, reference %8.3f s, ratio %5.2f (%s); u_cr %.9f m/s at %.6f Hz, "
              "mode %llu\n",
              name, static_cast<unsigned long long>(n), t.seconds, reference, t.seconds / reference,
              t.seconds <= 2.0 * reference ? "met" : "MISSED", t.result->u_cr, t.result->freq,
              static_cast<unsigned long long>(t.result->mode));
  std::fflush(stdout);
}

analysis::ModalResult modes_of(const bench::FlutterDeck& d, std::size_t kept) {
  const analysis::ModalResult all = *analysis::modal_analysis(d.model, d.masses);
  return kept == 0 ? all : analysis::leading_modes(all, kept);
}

// The decks of equal or nearly equal frequencies, each beside its reference; `consistent` the
// consistent-mass deck with all its modes, swept on one thread beside the small-rotary-inertia
// deck at each interval count.
void symmetric_decks(const bench::FlutterDeck& consistent, const analysis::ModalResult& consistent_modes) {
  std::printf("decks of equal or nearly equal frequencies (%zu threads)\n", pool::thread_count());
  const bench::FlutterDeck box =
      bench::continuous_deck({80.0, 120.0, 80.0}, 8, 3.0e4, 4.0e6, 0.5, 1.0, 80.0, false, 0.0, false);
  const analysis::ModalResult box_modes = modes_of(box, 20);
  for (const auto& [n, before] : {std::pair{7ull, 0.04}, std::pair{1000ull, 1.7}}) {
    const auto [t] = best_in_turn<1>({[&] { return timed_sweep(box, box_modes, 25.0, {1.0, 1.6 * 262.31, n}); }});
    print_sweep("box 80 + 120 + 80 m", n, t, before);
  }
  const bench::FlutterDeck equal =
      bench::continuous_deck({60.0, 90.0, 60.0}, 20, 2.0e4, 2.0e6, 0.5, 1.1, 60.0, true, 0.0, true);
  const bench::FlutterDeck unequal =
      bench::continuous_deck({60.0, 90.0, 70.0}, 20, 2.0e4, 2.0e6, 0.5, 1.1, 60.0, true, 0.0, true);
  const analysis::ModalResult equal_modes = modes_of(equal, 20);
  const analysis::ModalResult unequal_modes = modes_of(unequal, 20);
  for (const std::uint64_t n : {1ull, 7ull, 200ull}) {
    const analysis::FlutterSweep sweep{1.0, 300.0, n};
    const auto [twin, symmetric] = best_in_turn<2>({[&] { return timed_sweep(unequal, unequal_modes, 20.0, sweep); },
                                                    [&] { return timed_sweep(equal, equal_modes, 20.0, sweep); }});
    print_sweep("continuous 60 + 90 + 70 m", n, twin, twin.seconds);
    print_sweep("continuous 60 + 90 + 60 m", n, symmetric, twin.seconds);
  }
  const bench::FlutterDeck light =
      bench::continuous_deck({kSpan}, kBars, 2.0e4, 2.0e6, 0.1, 0.94, kSpan, true, 1e-3, false);
  const analysis::ModalResult light_modes = modes_of(light, 0);
  std::printf("  300 m deck on nodal masses of small rotary inertia: %zu modes, one thread, best of %d runs "
              "taken in turn\n",
              light_modes.modes.size(), kTurns);
  for (const std::uint64_t n : {1ull, 7ull, 38ull, 200ull}) {
    const analysis::FlutterSweep sweep{20.0, 400.0, n};
    const auto [reference, small] = best_in_turn<2>(
        {[&] { return pool::with_threads(1, [&] { return timed_sweep(consistent, consistent_modes, 30.0, sweep); }); },
         [&] { return pool::with_threads(1, [&] { return timed_sweep(light, light_modes, 30.0, sweep); }); }});
    print_sweep("consistent mass", n, reference, reference.seconds);
    print_sweep("small rotary inertia", n, small, reference.seconds);
  }
}


// The modes that move a strip: heave or twist (uz, rx: the deck runs along X) somewhere.
std::size_t seen_modes(const analysis::ModalResult& modes) {
  std::size_t seen = 0;
  for (const analysis::ModalMode& mode : modes.modes) {
    double largest = 0.0;
    double moving = 0.0;
    for (std::size_t i = 0; i < mode.shape.size(); ++i) {
      largest = std::max(largest, std::abs(mode.shape[i]));
      if (i % 6 == 2 || i % 6 == 3) moving = std::max(moving, std::abs(mode.shape[i]));
    }
    if (moving > 1e-9 * largest) ++seen;
  }
  return seen;
}

// One eigenvalue solve of the state matrix of n coupled modes.
double state_matrix_seconds(std::size_t n) {
  const auto size = static_cast<Eigen::Index>(n);
  Eigen::MatrixXd k(size, size);
  Eigen::MatrixXd c(size, size);
  for (Eigen::Index i = 0; i < size; ++i) {
    for (Eigen::Index j = 0; j < size; ++j) {
      k(i, j) = (i == j ? 1.0 + static_cast<double>(i) : 0.0) + 0.01 * std::sin(1.0 + 3.0 * i + 7.0 * j);
      c(i, j) = (i == j ? 0.01 : 0.0) + 0.001 * std::cos(2.0 + 5.0 * i + 3.0 * j);
    }
  }
  return bench::best_seconds(3, [&] { analysis::state_matrix_roots(k, c); });
}

}  // namespace

int main() {
  const model::Model m = deck();
  const analysis::ModalResult all = *analysis::modal_analysis(m, {});
  const analysis::AeroDerivatives plate{analysis::FlatPlateDerivatives{}};
  const analysis::FlutterSweep sweep{20.0, 400.0, 38};
  const double speeds = static_cast<double>(sweep.n_intervals + 1);
  std::printf("%zu modes; flutter_speed over the sweep 20..400 m/s in 38 steps (%zu threads)\n", all.modes.size(),
              pool::thread_count());
  double whole = 0.0;
  double whole_one = 0.0;
  for (std::size_t kept : {8u, 20u, 59u, 179u}) {
    const analysis::ModalResult modes = analysis::leading_modes(all, kept);
    const auto run = [&] { return analysis::flutter_speed(m, modes, wind(), plate, 0.005, sweep); };
    auto t0 = Clock::now();
    const auto r = run();
    const double s = seconds_since(t0);
    t0 = Clock::now();
    const auto r1 = pool::with_threads(1, run);
    const double s1 = seconds_since(t0);
    const std::size_t seen = seen_modes(modes);
    const double reference = speeds * state_matrix_seconds(seen);
    if (!r || !r1) {
      std::printf("  %3zu modes kept: %s\n", kept, (r ? r1 : r).error().message().c_str());
      return 1;
    }
    const bool same = r->u_cr == r1->u_cr && r->omega == r1->omega && r->damping_ratio == r1->damping_ratio;
    std::printf("  %3zu modes kept (up to %6.2f Hz, %2zu seen): %7.3f s (1 thread %7.3f s), reference %7.3f s, "
                "ratio %5.2f (1 thread %5.2f); u_cr %.9f m/s at %.6f Hz, mode %llu, damping %.2e; threads %s\n",
                kept, modes.modes.back().frequency, seen, s, s1, reference, s / reference, s1 / reference, r->u_cr,
                r->freq, static_cast<unsigned long long>(r->mode), r->damping_ratio, same ? "identical" : "DIFFER");
    std::fflush(stdout);
    whole = s;
    whole_one = s1;
  }
  std::printf("target: all 179 modes within 5 s: %.3f s (%s), on 1 thread %.3f s (%s)\n", whole,
              whole <= 5.0 ? "met" : "MISSED", whole_one, whole_one <= 5.0 ? "met" : "MISSED");
  symmetric_decks({m, {}}, all);
  return 0;
}
