// The hysteretic fibre laws stepped through strain histories.
#include <gtest/gtest.h>

#include <limits>

#include "ksn/fiber/hysteretic.hpp"

namespace {

using namespace ksn::fiber;

TEST(Hysteretic, KinematicSteelYieldsAndUnloadsElastically) {
  // Without hardening the steel yields at 4e8 / 2e11 = 0.002 and then holds its stress.
  const HystereticLaw steel = *hysteretic_steel_kinematic(2e11, 4e8, 0.0);
  const HystereticState virgin = initial_state(steel);
  EXPECT_EQ(virgin, (HystereticState{SteelState{0, 0, 2e11, 0, 0}}));
  // The elastic trial 2e11 · 0.003 = 6e8 exceeds the yield stress, so the stress is cut to 4e8 and
  // the excess strain 0.003 − 0.002 stays as plastic strain.
  const HystereticStep up = *hysteretic_law_update(steel, virgin, 0.003);
  EXPECT_EQ(up.sigma, 4e8);
  EXPECT_EQ(up.tangent, 0.0);
  EXPECT_DOUBLE_EQ(std::get<SteelState>(up.state).plastic_strain, 0.001);
  // Unloading runs along the elastic slope from the plastic strain: 2e11 · (0 − 0.001) = −2e8.
  // That is inside the yield range, so the plastic strain must not change.
  const HystereticStep down = *hysteretic_law_update(steel, up.state, 0.0);
  EXPECT_DOUBLE_EQ(down.sigma, -2e8);
  EXPECT_EQ(down.tangent, 2e11);
  EXPECT_EQ(std::get<SteelState>(down.state).plastic_strain, std::get<SteelState>(up.state).plastic_strain);
  // The input state is a value: stepping again from it gives the same answer.
  EXPECT_EQ(hysteretic_law_update(steel, virgin, 0.003)->sigma, 4e8);
  EXPECT_EQ(std::get<SteelState>(virgin).eps, 0.0);
}

TEST(Hysteretic, HardeningSteelTangent) {
  const HystereticLaw steel = *hysteretic_steel_kinematic(2e11, 4e8, 0.01);
  const HystereticStep s = *hysteretic_law_update(steel, initial_state(steel), 0.004);
  EXPECT_DOUBLE_EQ(s.tangent, 0.01 * 2e11);
  // Past yield the stress climbs at b·E = 2e9: 4e8 + 2e9 · 0.002 = 4.04e8.
  EXPECT_DOUBLE_EQ(s.sigma, 4e8 + 0.01 * 2e11 * (0.004 - 0.002));
}

TEST(Hysteretic, NoTensionConcreteOpensAndReloads) {
  const HystereticLaw c = *hysteretic_concrete_no_tension(2e7, 0.002, 0.0035, 2, 3e10);
  EXPECT_EQ(initial_state(c), (HystereticState{ConcreteState{}}));
  // The bound is the unloading modulus, which is steeper than the envelope's initial slope 2 · 2e7
  // / 0.002 = 2e10.
  EXPECT_EQ(tangent_sup(c), 3e10);
  EXPECT_EQ(hysteretic_law_update(c, initial_state(c), 0.001)->sigma, 0.0);
  const HystereticStep pressed = *hysteretic_law_update(c, initial_state(c), -0.002);
  EXPECT_EQ(pressed.sigma, -2e7);
  // Where the unloading line of slope 3e10 from the envelope point reaches zero stress: −0.002 +
  // 0.000667 ≈ −0.001333. Above this strain the crack is open.
  const double eps_0 = -0.002 + 2e7 / 3e10;
  EXPECT_DOUBLE_EQ(std::get<ConcreteState>(pressed.state).plastic_strain, eps_0);
  const HystereticStep open = *hysteretic_law_update(c, pressed.state, 0.001);
  EXPECT_EQ(open.sigma, 0.0);
  EXPECT_EQ(open.tangent, 0.0);
  // Reloading keeps to the same line once the crack closes: (−0.0015 + 0.001333) · 3e10 ≈ −5e6,
  // far below the envelope stress at that strain.
  const HystereticStep reload = *hysteretic_law_update(c, open.state, -0.0015);
  EXPECT_DOUBLE_EQ(reload.sigma, (-0.0015 - eps_0) * 3e10);
  EXPECT_EQ(reload.tangent, 3e10);
  // Past the envelope strain the fibre is back on the envelope.
  const HystereticStep beyond = *hysteretic_law_update(c, reload.state, -0.003);
  EXPECT_EQ(beyond.sigma, -2e7);
  // The state records the furthest envelope strain, from which later unloading starts.
  EXPECT_EQ(std::get<ConcreteState>(beyond.state).eps_envelope, -0.003);
  // A crushed fibre never carries stress again.
  const HystereticStep crushed = *hysteretic_law_update(c, beyond.state, -0.004);
  EXPECT_EQ(hysteretic_law_update(c, crushed.state, -0.0039)->sigma, 0.0);
}

TEST(Hysteretic, Refusals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The interval is half open: b = 1 would mean no yielding at all.
  EXPECT_EQ(hysteretic_steel_kinematic(2e11, 4e8, 1.0).error().message(), "hardening ratio b = E_t/E must lie in [0, 1)");
  // With two bad arguments the yield stress is reported first, which pins the order of the checks.
  EXPECT_EQ(hysteretic_steel_kinematic(2e11, nan, nan).error().message(), "fy must be finite");
  EXPECT_EQ(hysteretic_concrete_no_tension(2e7, 0.004, 0.0035, 2, 3e10).error().message(),
            "eps_cu2 must not be below eps_c2");
  EXPECT_EQ(hysteretic_ec2_concrete_no_tension(9.1e7, 2e7, 3e10).error().message(),
            "f_ck = 91000000 is outside the EN 1992-1-1 Table 3.1 range (0, 90 MPa]");
  EXPECT_EQ(std::get<ConcreteNoTension>(*hysteretic_ec2_concrete_no_tension(3e7, 2e7, 3e10)).eps_cu2, 0.0035);
  const HystereticLaw steel = *hysteretic_steel_kinematic(2e11, 4e8, 0.0);
  const HystereticLaw concrete = *hysteretic_concrete_no_tension(2e7, 0.002, 0.0035, 2, 3e10);
  // A state made for one law is refused by the other, because each keeps different history
  // variables.
  EXPECT_EQ(hysteretic_law_update(concrete, initial_state(steel), -0.001).error().message(),
            "the supplied fibre state does not match the law (steel state vs concrete law or vice-versa)");
  // A NaN strain gives an error instead of entering the history, where it would spoil later steps.
  EXPECT_EQ(hysteretic_law_update(steel, initial_state(steel), nan).error().message(), "eps must be finite");
}

}  // namespace
