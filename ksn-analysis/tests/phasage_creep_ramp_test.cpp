// Second-order kelvin_chain creep of a pinned concrete column under a side load: without axial
// force (none applied, or a concentric tendon's force balancing its concrete's compression) the
// sub-steps' ramps are rounding, so the creep costs no more solves than under a small compression
// and equals the linear regime's.
#include <cmath>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using E = PhaseEvent;

constexpr double kLength = 8.0;
constexpr double kSide = 0.4;
constexpr double kModulus = 3.5e10;
constexpr double kSideLoad = 1e4;

/// The column along X in `bars` bars, bending in the X-Z plane: pinned at node 1, on a roller
/// at the top. In kN and mm when `mm`.
model::Model column(int bars, bool mm) {
  const double m_ = mm ? 1e3 : 1.0;
  const double n_ = mm ? 1e-3 : 1.0;
  model::Model m = straight_beam(kLength * m_, bars);
  m.materials[0].e = kModulus * n_ / (m_ * m_);
  model::Props p;
  p.sx = kSide * kSide * m_ * m_;
  p.ix = 0.141 * std::pow(kSide * m_, 4);
  p.iy = std::pow(kSide * m_, 4) / 12.0;
  p.iz = p.iy;
  m.sections[0] = model::Section{1, std::nullopt, model::Constant{p}};
  for (int i = 1; i <= bars + 1; ++i) {
    const bool end = i == 1 || i == bars + 1;
    add_support(m, i, {i == 1, true, end, true, false, !end});
  }
  return m;
}

enum class Axial { None, Compressed, Tendon };

/// The column's run after the side load at mid-height at day 28 and one Date to day 365, under
/// `regime`; `axial` adds 1 kN at the roller or a concentric tendon of 1 MN in every bar,
/// tensioned at day 28 in the linear regime.
struct Crept {
  model::Model m;
  model::TimeDependentConcrete concrete = c40();
  PhasageRun run;

  Crept(int bars, bool mm, Axial axial, AnalysisRegime regime)
      : m(column(bars, mm)),
        run(PhasageRun::create(m, concrete, 28.0,
                               CreepKernel{CreepKernel::Kind::KelvinChain, model::KelvinChain::fit_default(concrete).value()})
                .value()) {
    const double n_ = mm ? 1e-3 : 1.0;
    std::vector<model::Id> ids;
    for (const model::Bar& b : m.bars) ids.push_back(b.id);
    std::vector<model::Id> nodes;
    for (const model::Support& s : m.supports) nodes.push_back(s.node);
    apply_all(run, {E{E::Activate{ids, nodes}}});
    if (axial == Axial::Tendon) {
      std::vector<model::Tendon> tendons;
      for (const model::Id b : ids) tendons.push_back(model::Tendon{b, 0.0, 0.0, 0.0, 1e6 * n_});
      apply_all(run, {E{E::Prestress{tendons}}});
    }
    std::vector<model::Load> loads{model::Nodal{bars / 2 + 1, 0.0, 0.0, -kSideLoad * n_}};
    if (axial == Axial::Compressed) loads.push_back(model::Nodal{bars + 1, -1e3 * n_, 0.0, 0.0});
    apply_all(run, {E{E::SetRegime{regime}}, E{E::Charg{loads}}, E{E::Date{365.0}}});
  }
};

/// Mid-height deflection, m.
double mid_deflection(const PhasageRun& run, int bars, bool mm) {
  return run.acc.u_full[6 * static_cast<std::size_t>(bars / 2) + 2] / (mm ? 1e3 : 1.0);
}

using Case = std::tuple<int, bool, Axial>;

class ZeroForceCreep : public ::testing::TestWithParam<Case> {};

TEST_P(ZeroForceCreep, CostsWhatACompressedColumnCostsAndCreepsAsTheLinearRegime) {
  const auto [bars, mm, axial] = GetParam();
  const Crept second_order(bars, mm, axial, AnalysisRegime::SecondOrder);
  const Crept linear_regime(bars, mm, axial, AnalysisRegime::Linear);
  const Crept compressed_column(bars, mm, Axial::Compressed, AnalysisRegime::SecondOrder);
  const PhasageRun& second = second_order.run;
  const PhasageRun& linear = linear_regime.run;
  const PhasageRun& compressed = compressed_column.run;
  // Without axial force there is no P-delta: the second-order creep is the linear one.
  const double want = mid_deflection(linear, bars, mm);
  EXPECT_NEAR(mid_deflection(second, bars, mm), want, 1e-9 * std::abs(want));
  // It creeps: 1.89 times the elastic deflection PL^3/48EI at day 365.
  const double elastic = kSideLoad * std::pow(kLength, 3) / (48.0 * kModulus * std::pow(kSide, 4) / 12.0);
  EXPECT_GT(-want / elastic, 1.5);
  // Its ramps settle at their first pass, as the compressed column's do (where halving to the
  // shortest sub-step took thousands).
  EXPECT_EQ(linear.creep_solves, 0u);
  EXPECT_GT(second.creep_solves, 0u);
  EXPECT_LE(second.creep_solves, compressed.creep_solves);
}

INSTANTIATE_TEST_SUITE_P(PhasageCreepRamp, ZeroForceCreep,
                         ::testing::Values(Case{8, false, Axial::None}, Case{32, false, Axial::None},
                                           Case{8, true, Axial::None}, Case{16, false, Axial::Tendon}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "BarsInMillimetres" : "Bars") +
                                  (std::get<2>(info.param) == Axial::Tendon ? "UnderATendon" : "");
                         });

}  // namespace
}  // namespace ksn::analysis
