// A staged run under the second-order regime keeps the loads inside its bars, as the linear
// regime does: without axial force the two regimes read the same in-span deflections and
// moments, and a determinate cantilever deflects by its closed form at every abscissa.
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using E = PhaseEvent;

constexpr double kL = 10.0;
constexpr double kP = 1e5;
constexpr double kQ = 2e4;

double ei() { return kE * kIy; }

/// w(x) of a cantilever fixed at x = 0 under a downward force P at a.
double point_deflection(double a, double x) {
  return x <= a ? -kP * x * x * (3.0 * a - x) / (6.0 * ei()) : -kP * a * a * (3.0 * x - a) / (6.0 * ei());
}

struct LoadCase {
  std::string name;
  model::Load load;
  std::function<double(double)> deflection;
};

TEST(SecondOrderPhasage, StatesKeepTheLoadsInsideTheBar) {
  const std::vector<LoadCase> cases = {
      {"point at mid-bar", model::BarConcentrated{model::LoadFrame::Global, 1, 0.5, 0, 0, -kP},
       [](double x) { return point_deflection(0.5 * kL, x); }},
      {"point at 0.3", model::BarConcentrated{model::LoadFrame::Global, 1, 0.3, 0, 0, -kP},
       [](double x) { return point_deflection(0.3 * kL, x); }},
      {"uniform", model::BarUniform{model::LoadFrame::Global, 1, 0, 0, -kQ},
       [](double x) { return -kQ * x * x * (6.0 * kL * kL - 4.0 * kL * x + x * x) / (24.0 * ei()); }},
  };
  const model::TimeDependentConcrete c = c40();
  const model::Model m = cantilever(kL);
  for (const LoadCase& lc : cases) {
    PhasageRun linear = make_run(m, c);
    apply_all(linear, {E{E::Activate{{1}, {1}}}, E{E::Charg{{lc.load}}}, E{E::Etat{"elastic"}}});
    PhasageRun second = make_run(m, c);
    apply_all(second, {E{E::Activate{{1}, {1}}}, E{E::SetRegime{AnalysisRegime::SecondOrder}},
                       E{E::Charg{{lc.load}}}, E{E::Etat{"elastic"}}});
    const BarForces& got = second.etats[0].second.bar_forces[0];
    const BarForces& want = linear.etats[0].second.bar_forces[0];
    for (const double xi : {0.1, 0.3, 0.5, 0.7, 1.0}) {
      const double w = lc.deflection(xi * kL);
      EXPECT_NEAR(got.local_disp_at(xi)[2], w, 1e-9 * std::abs(w)) << lc.name << " " << xi;
      EXPECT_NEAR(got.force_at(ForceComponent::My, xi), want.force_at(ForceComponent::My, xi), 1e-9 * kP * kL)
          << lc.name << " " << xi;
    }
  }
}

}  // namespace
}  // namespace ksn::analysis
