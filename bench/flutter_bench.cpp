// Flutter speed of a 300 m flat-plate deck of 30 bars with every DOF free but its fork supports
// (179 modes: vertical, lateral, axial and torsional), over the sweep 20..400 m/s in 38 steps,
// against the modes kept (`leading_modes`): the time, the p-k passes and the critical speed.
// Target: the whole basis of 179 modes within a few seconds.
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_members.hpp"
#include "clock.hpp"
#include "ksn/analysis/flutter.hpp"
#include "ksn/analysis/leading_modes.hpp"
#include "ksn/analysis/modal.hpp"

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

}  // namespace

int main() {
  const model::Model m = deck();
  const analysis::ModalResult all = *analysis::modal_analysis(m, {});
  const analysis::AeroDerivatives plate{analysis::FlatPlateDerivatives{}};
  const analysis::FlutterSweep sweep{20.0, 400.0, 38};
  std::printf("%zu modes; flutter_speed over the sweep 20..400 m/s in 38 steps\n", all.modes.size());
  for (std::size_t kept : {10u, 20u, 40u, 80u, 179u}) {
    const analysis::ModalResult modes = analysis::leading_modes(all, kept);
    const auto t0 = Clock::now();
    const auto r = analysis::flutter_speed(m, modes, wind(), plate, 0.005, sweep);
    const double s = seconds_since(t0);
    if (r) {
      std::printf("  %3zu modes kept (up to %.2f Hz): %8.3f s, u_cr %.2f m/s at %.3f Hz, mode %llu\n", kept,
                  modes.modes.back().frequency, s, r->u_cr, r->freq, static_cast<unsigned long long>(r->mode));
    } else {
      std::printf("  %3zu modes kept: %8.3f s, %s\n", kept, s, r.error().message().c_str());
    }
    std::fflush(stdout);
  }
  std::printf("target: all 179 modes within a few seconds\n");
  return 0;
}
