// Flutter speed of a 300 m flat-plate deck of 30 bars with every DOF free but its fork supports
// (179 modes: vertical, lateral, axial and torsional), over the sweep 20..400 m/s in 38 steps,
// against the modes kept (`leading_modes`): the time and the critical speed, beside the cost of
// one eigenvalue solve of the state matrix of the modes the strips see at each of the sweep's 39
// speeds (the reference) and the ratio. Target: the whole basis of 179 modes within a few seconds
// (5 s), on every thread and on one.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_members.hpp"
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

analysis::WindField wind() {
  analysis::WindField w{analysis::WindProfile{analysis::PowerProfile{30.0, 10.0, 0.1}}};
  w.direction = {0.0, 1.0, 0.0};
  w.default_aero = analysis::AeroSection{30.0, {{0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0}}};
  return w;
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
  return 0;
}
