// The total potential that the co-rotational Newton descends: its change along a line must be
// the work of the residual, so that a fall of the potential is a step towards equilibrium.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../src/corot/potential_change.hpp"
#include "corot_fixture.hpp"
#include "ksn/analysis/corot_model.hpp"
#include "ksn/analysis/corot_solve.hpp"

namespace ksn::analysis {
namespace {

using testing::cantilever;

struct Evaluated {
  std::vector<elements::CorotElementState> states;
  std::vector<double> r;
};

Evaluated evaluate(const CorotModel& cm, const std::vector<double>& u, double lambda) {
  std::vector<double> full(cm.n_full), force(cm.n_full), p(cm.n_free), r(cm.n_free);
  auto states = corot_element_states(cm, u, full);
  EXPECT_TRUE(states.has_value());
  corot_load(cm, u, lambda, p);
  corot_residual(cm, *states, p, force, r);
  return {std::move(*states), r};
}

TEST(CorotPotential, ItsSlopeAlongALineIsMinusTheResidualsWork) {
  // dPi/dh at u along d is -d . r(u): central differences of the summed changes, far from
  // equilibrium and at rotations of about a radian.
  struct Case {
    std::string name;
    model::Nodal tip;
    bool offsets;
    bool soil;
  };
  const std::vector<Case> cases{
      {"force", {0, 3e4, -2e4, 5e4, 0, 0, 0}, false, false},
      // A moment fixed in global axes off the rotation's axis: its work follows T(theta)^T M.
      {"moment", {0, 0, 0, 0, 2e6, -1e6, 3e6}, false, false},
      {"offsets", {0, 1e4, 4e4, -2e4, 1e6, 0, 0}, true, false},
      {"soil", {0, 0, 4e4, 3e4, 0, 0, 0}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::Model m = cantilever(4, 4.0, c.tip);
    for (model::Bar& b : m.bars) {
      if (c.offsets) {
        b.ecc_or = model::Vec3{0.0, 0.1, 0.05};
        b.ecc_ex = model::Vec3{0.0, -0.05, 0.1};
      }
      if (c.soil) b.soil = model::SoilProps{1e5, 2e5, 3e5, 1e4};
    }
    auto built = corot_model_build(m);
    ASSERT_TRUE(built.has_value()) << built.error().message();
    const CorotModel& cm = *built;
    std::vector<double> u(cm.n_free), d(cm.n_free);
    // A rigid turn of 0.70 rad about (0.5, -0.4, 0.6) of the whole cantilever, plus a bend
    // growing along it: large rotations, local ones within the element's guard (the clamped
    // bar's ends turn by some 0.6 rad against its chord).
    const double axis[3] = {0.4, -0.32, 0.48};
    const double t = std::sqrt(0.4928);
    double rot[3][3];
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) {
        const double k = axis[a] * axis[b] / (t * t);
        rot[a][b] = (a == b ? std::cos(t) : 0.0) + (1.0 - std::cos(t)) * k;
      }
    }
    rot[0][1] -= std::sin(t) * axis[2] / t;
    rot[1][0] += std::sin(t) * axis[2] / t;
    rot[0][2] += std::sin(t) * axis[1] / t;
    rot[2][0] -= std::sin(t) * axis[1] / t;
    rot[1][2] -= std::sin(t) * axis[0] / t;
    rot[2][1] += std::sin(t) * axis[0] / t;
    for (std::size_t i = 0; i < cm.n_free; ++i) {
      const std::size_t node = i / 6 + 1;
      const std::size_t k = i % 6;
      const double x = static_cast<double>(node);
      const double bend = 0.05 * x;
      u[i] = k < 3 ? rot[k][0] * x - (k == 0 ? x : 0.0) + 0.01 * bend : axis[k - 3] + bend;
      d[i] = std::cos(2.3 * static_cast<double>(i) + 0.1) * (k >= 3 ? 1.0 : 0.5);
    }
    const double lambda = 0.7;
    const Evaluated at = evaluate(cm, u, lambda);
    double work = 0.0;
    double scale = 0.0;
    for (std::size_t i = 0; i < cm.n_free; ++i) {
      work += d[i] * at.r[i];
      scale += std::abs(d[i] * at.r[i]);
    }
    const double h = 1e-5;
    std::vector<double> lo(u), hi(u);
    for (std::size_t i = 0; i < cm.n_free; ++i) {
      lo[i] -= h * d[i];
      hi[i] += h * d[i];
    }
    const Evaluated a = evaluate(cm, lo, lambda);
    const Evaluated b = evaluate(cm, hi, lambda);
    const double slope = potential_change(cm, lo, a.states, hi, b.states, lambda) / (2.0 * h);
    EXPECT_NEAR(slope, -work, 1e-6 * scale);
    // The change reverses with the path.
    EXPECT_DOUBLE_EQ(potential_change(cm, hi, b.states, lo, a.states, lambda),
                     -potential_change(cm, lo, a.states, hi, b.states, lambda));
  }
}

TEST(CorotPotential, APlanarEndMomentDoesTheWorkOfItsTurn) {
  // A tip moment about y: turning the tip by t does the work M t exactly (T^T M = M while the
  // rotation stays about the moment's axis), on top of the strain energy the turn stores.
  const double moment = 1e6;
  model::Nodal tip{};
  tip.my = moment;
  auto built = corot_model_build(cantilever(1, 2.0, tip));
  ASSERT_TRUE(built.has_value());
  const CorotModel& cm = *built;
  std::vector<double> zero(cm.n_free, 0.0), turned(cm.n_free, 0.0);
  // The tip's free equations are dx, dy, dz, rx, ry, rz: only ry moves.
  turned[4] = 0.5;
  const Evaluated a = evaluate(cm, zero, 1.0);
  const Evaluated b = evaluate(cm, turned, 1.0);
  const double strain = potential_change(cm, zero, a.states, turned, b.states, 0.0);
  const double total = potential_change(cm, zero, a.states, turned, b.states, 1.0);
  EXPECT_NEAR(strain - total, moment * 0.5, 1e-9 * moment);
  EXPECT_GT(strain, 0.0);
}

}  // namespace
}  // namespace ksn::analysis
