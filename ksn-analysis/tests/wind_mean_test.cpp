// Mean wind: profile and turbulence laws against their worked values, the checks and their
// texts in order, coefficient interpolation, the wind frame and the mean-wind load case.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <variant>

#include "ksn/analysis/wind_field.hpp"
#include "ksn/analysis/wind_loadcase.hpp"
#include "ksn/analysis/wind_spectra.hpp"

namespace ksn::analysis {
namespace {

// Pins the mean-wind chain from the bottom up: height laws give speed and pressure, coefficient
// tables give forces by incidence, a frame per bar gives their directions, and wind_loadcase joins
// these into bar and nodal loads. Many values are compared digit for digit, so even a reordered
// formula can fail a test. The validators report the first fault they meet, and inputs with
// several faults fix the order of the checks. The evaluating functions also cope with unvalidated
// input, by an empty result or a held end value.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Equal z0 and z0_ii leave the terrain factor at 0.19, so the speed at 10 m is 0.19 * ln(10 /
// 0.05) * 25 = 25.167 m/s. The last value is z_min.
WindProfile en_profile() { return {En1991Profile{25.0, 0.05, 0.05, 1.0, 2.0}}; }

TEST(WindProfile, WorkedValues) {
  const WindProfile en = en_profile();
  EXPECT_EQ(*en.mean_velocity(10.0), 25.16700749110317);
  // Held at z_min below it, negative heights included.
  EXPECT_EQ(*en.mean_velocity(-3.0), *en.mean_velocity(2.0));
  EXPECT_EQ(*en.mean_velocity(0.5), *en.mean_velocity(2.0));
  // Heights under z_min use the value at z_min, so this law has no lower limit.
  EXPECT_EQ(en.min_height(), -inf);
  EXPECT_FALSE(en.mean_velocity(nan));

  const WindProfile log{LogProfile{1.0, 0.05, 0.4}};
  // ln(10 / 0.05) / 0.4 = 5.2983 / 0.4 = 13.246.
  EXPECT_EQ(*log.mean_velocity(10.0), 13.245793416370091);
  // At z = z0 the logarithm is 0 and below it negative, so the limit itself is excluded.
  EXPECT_FALSE(log.mean_velocity(0.05));
  EXPECT_FALSE(log.mean_velocity(0.01));
  EXPECT_EQ(log.min_height(), 0.05);
  // kappa is a divisor, so a profile that was never validated yields no value instead of infinity.
  EXPECT_FALSE((WindProfile{LogProfile{1.0, 0.05, 0.0}}.mean_velocity(10.0)));

  const WindProfile flat{PowerProfile{30.0, 10.0, 0.0}};
  for (double z : {0.1, 10.0, 250.0}) EXPECT_EQ(*flat.mean_velocity(z), 30.0);
  // Exponent 0 would give 30 m/s here too, but heights of 0 and below stay outside the law.
  EXPECT_FALSE(flat.mean_velocity(0.0));
  EXPECT_FALSE(flat.mean_velocity(-1.0));
  EXPECT_EQ(flat.min_height(), 0.0);

  WindField field{en_profile()};
  EXPECT_EQ(*velocity_pressure_at(field, 10.0), 387.9441879600614);
  field.turbulence = TurbulenceModel{En1991Turbulence{1.0, 1.0, 0.05, 2.0}};
  EXPECT_EQ(*field.turbulence->intensity(10.0), 0.18873916581775485);
  // The intensity is 1 / ln(200) = 0.1887 and the result (1 + 7 * 0.1887) * 387.94 = 900.49.
  // Setting a turbulence model thus turns the returned value from mean into peak pressure.
  EXPECT_EQ(*velocity_pressure_at(field, 10.0), 900.4860248960593);
  // k_i = 0: the peak pressure is the mean one.
  field.turbulence = TurbulenceModel{En1991Turbulence{0.0, 1.0, 0.05, 2.0}};
  EXPECT_EQ(*velocity_pressure_at(field, 10.0), 387.9441879600614);
  // The peak form has no value where the profile has none.
  field.profile = WindProfile{LogProfile{1.0, 0.05, 0.4}};
  field.turbulence = TurbulenceModel{ConstantTurbulence{0.1}};
  EXPECT_FALSE(velocity_pressure_at(field, 0.01));
}

struct Refusal {
  const char* name;
  std::expected<void, WindError> outcome;
  const char* text;
};

TEST(WindChecks, FirstFailureAndItsText) {
  const auto profile = [](auto law) { return validate_wind_profile(WindProfile{law}); };
  const auto turbulence = [](auto law) { return validate_turbulence_model(TurbulenceModel{law}); };
  // Two cases hold two faults each to fix the order: z0 = 0 with z_min = 0 reports z0, and z0_ii =
  // -0.05 with z_min = 0.01, which is below z0, reports z0_ii.
  const std::vector<Refusal> cases = {
      {"log u_star", profile(LogProfile{0.0, 0.05, 0.4}),
       "wind: profile parameter 'u_star' is non-physical (got 0); it must be finite and positive"},
      {"log kappa", profile(LogProfile{1.0, 0.05, inf}),
       "wind: profile parameter 'kappa' is non-physical (got inf); it must be finite and positive"},
      {"power alpha NaN", profile(PowerProfile{30.0, 10.0, nan}),
       "wind: profile parameter 'alpha' is non-physical (got NaN); it must be finite and positive"},
      {"power z_ref", profile(PowerProfile{30.0, -1.0, 0.2}),
       "wind: profile parameter 'z_ref' is non-physical (got -1); it must be finite and positive"},
      {"en z0 first", profile(En1991Profile{25.0, 0.0, 0.05, 1.0, 0.0}),
       "wind: profile parameter 'z0' is non-physical (got 0); it must be finite and positive"},
      {"en z0_ii before z_min", profile(En1991Profile{25.0, 0.05, -0.05, 1.0, 0.01}),
       "wind: profile parameter 'z0_ii' is non-physical (got -0.05); it must be finite and positive"},
      {"en z_min at z0", profile(En1991Profile{25.0, 0.05, 0.05, 1.0, 0.05}),
       "wind: profile parameter 'z_min (must exceed z0)' is non-physical (got 0.05); it must be finite and positive"},
      {"constant", turbulence(ConstantTurbulence{-0.001}),
       "wind: turbulence-intensity model invalid - constant intensity must be finite and >= 0 (got -0.001)"},
      {"en k_i", turbulence(En1991Turbulence{-1.0, 1.0, 0.05, 2.0}),
       "wind: turbulence-intensity model invalid - k_I must be finite and >= 0 (got -1)"},
      {"en c_o", turbulence(En1991Turbulence{1.0, 0.0, 0.05, 2.0}),
       "wind: turbulence-intensity model invalid - c_o must be finite and > 0 (got 0)"},
      {"en z0", turbulence(En1991Turbulence{1.0, 1.0, -inf, 2.0}),
       "wind: turbulence-intensity model invalid - z0 must be finite and > 0 (got -inf)"},
      {"en z_min", turbulence(En1991Turbulence{1.0, 1.0, 0.05, 0.05}),
       "wind: turbulence-intensity model invalid - z_min must be finite and exceed z0 (got 0.05)"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.outcome);
    EXPECT_EQ(c.outcome.error().message(), c.text);
  }
  // Accepted: a negative exponent, -0 intensity.
  EXPECT_TRUE(profile(PowerProfile{30.0, 10.0, -0.3}));
  // -0.0 >= 0 is true in floating point, so the sign bit alone does not cause a refusal.
  EXPECT_TRUE(turbulence(ConstantTurbulence{-0.0}));
}

TEST(AeroSection, ChecksAndInterpolation) {
  const auto refused = [](AeroSection s) { return new_aero_section(std::move(s)).error().message(); };
  EXPECT_EQ(refused({0.0, {{}}}), "wind: aerodynamic section invalid - b_ref must be finite and > 0 (got 0)");
  EXPECT_EQ(refused({1.0, {}}), "wind: aerodynamic section invalid - coefficient table is empty");
  EXPECT_EQ(refused({1.0, {{0.0}, {0.0}}}),
            "wind: aerodynamic section invalid - incidence column must be strictly ascending (row 1 alpha 0 <= previous 0)");
  // Finiteness is checked before the order within a row.
  EXPECT_EQ(refused({1.0, {{0.0}, {0.1}, {-1.0, 0, 0, 0, 0, 0, nan}}}),
            "wind: aerodynamic section invalid - row 2 has a non-finite value");

  const AeroSection two{1.0, {{-0.1, 1.0, 0, 0, 0, 0, 0}, {0.1, 2.0, 0, 0, 0, 0, 0}}};
  // Incidence 0 lies half-way, t = 0.1 / 0.2 = 0.5, so cd = 1 + 0.5 * (2 - 1) = 1.5. Beyond the
  // table the end rows hold, without extrapolation.
  EXPECT_DOUBLE_EQ(aero_coeffs_at(two, 0.0).cd, 1.5);
  EXPECT_EQ(aero_coeffs_at(two, -1.0).cd, 1.0);
  EXPECT_EQ(aero_coeffs_at(two, 1.0).cd, 2.0);
  // NaN yields the last row. Comparisons with NaN are false, so rewriting the lookup's conditions
  // could change this result.
  EXPECT_EQ(aero_coeffs_at(two, nan).cd, 2.0);
  const AeroSection three{1.0, {{-1.0, 0.0}, {0.0, 4.0}, {1.0, 10.0}}};
  EXPECT_EQ(aero_coeffs_at(three, 0.0).cd, 4.0);  // t = 1 on the segment ending at the interior row
  const AeroSection one{1.0, {{0.0, 1.2, 0.3, 0.05, 0.1, 0.2, 0.3}}};
  for (double a : {-10.0, 0.0, 4.0}) EXPECT_EQ(aero_coeffs_at(one, a).cm_slope, 0.3);
  EXPECT_EQ(aero_coeffs_at(AeroSection{}, 0.5).cd, 0.0);
}

TEST(WindFieldChecks, OrderAndTexts) {
  WindField field{en_profile()};
  field.direction = {0.0, 0.0, 0.0};
  EXPECT_EQ(validate_wind_field(field).error().message(),
            "wind: mean-wind direction vector is degenerate (norm 0); supply a non-zero direction");
  field.direction = {1e-13, 0.0, 0.0};
  EXPECT_FALSE(validate_wind_field(field));
  // The limit is inclusive: a norm of 1e-13 is refused and 1e-12 passes.
  field.direction = {1e-12, 0.0, 0.0};
  EXPECT_TRUE(validate_wind_field(field));
  field.rho = 0.0;
  EXPECT_EQ(validate_wind_field(field).error().message(),
            "wind: air density rho must be finite and > 0 (got 0); q = 1/2 rho v^2 is otherwise meaningless");
  field.rho = 1.225;
  // Bar 9 is entered before bar 7 and both are faulty. The report names 7, so the sections are
  // checked by ascending id and not in order of entry.
  field.bar_aero[9] = AeroSection{1.0, {}};
  field.bar_aero[7] = AeroSection{0.0, {{}}};
  EXPECT_EQ(validate_wind_field(field).error().message(),
            "wind: aerodynamic section invalid - bar 7: b_ref must be finite and > 0 (got 0)");
  // The faults on bars 7 and 9 stay in place, so this text shows that the default section is
  // checked before them. The profile fault added next comes ahead of all three.
  field.default_aero = AeroSection{1.0, {}};
  EXPECT_EQ(validate_wind_field(field).error().message(),
            "wind: aerodynamic section invalid - coefficient table is empty");
  field.profile = WindProfile{PowerProfile{30.0, 10.0, nan}};
  EXPECT_EQ(validate_wind_field(field).error().message(),
            "wind: profile parameter 'alpha' is non-physical (got NaN); it must be finite and positive");
}

TEST(WindFrame, AxesAndYaw) {
  const model::Vec3 ex{1, 0, 0}, ey{0, 1, 0}, ez{0, 0, 1};
  const auto f = wind_frame(ex, ey, ez, {0, 1, 0});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->alpha, 0.0);
  EXPECT_EQ(f->yaw_factor, 1.0);
  EXPECT_EQ(f->drag, (model::Vec3{0, 1, 0}));
  EXPECT_EQ(f->lift, (model::Vec3{0, 0, 1}));
  const double s = std::sqrt(0.5);
  // Wind at 45 degrees keeps sqrt(0.5) of its speed across the bar; pressure goes with the square,
  // so it halves.
  EXPECT_NEAR(std::pow(wind_frame(ex, ey, ez, {s, s, 0})->yaw_factor, 2), 0.5, 1e-15);
  // Wind along the bar axis leaves no cross component to take a drag direction from, so there is
  // no frame.
  EXPECT_FALSE(wind_frame(ex, ey, ez, ex));
  // Incidence is measured from the bar's y axis towards its z axis, so upward wind gives pi / 2.
  EXPECT_NEAR(wind_frame(ex, ey, ez, {0, 0, 1})->alpha, std::numbers::pi / 2, 1e-15);
}

// A model of bars along the given axes, all at height 10 m, nodes 1.. in order.
model::Model bars_model(std::initializer_list<std::pair<model::Vec3, model::Vec3>> ends) {
  model::Model m;
  // The counters step before use, so ids start at 1. Bars get two nodes of their own even where
  // ends coincide: bar k has nodes 2k - 1 and 2k.
  model::Id node = 0, bar = 0;
  for (const auto& [a, b] : ends) {
    m.nodes.push_back({++node, a});
    m.nodes.push_back({++node, b});
    m.bars.push_back(model::Bar{.id = ++bar, .n1 = node - 1, .n2 = node});
  }
  return m;
}

TEST(WindLoadCase, LoadsOfABarNormalToTheWind) {
  const model::Model m = bars_model({{{0, 0, 10}, {4, 0, 10}}, {{0, 0, 10}, {0, 4, 10}}});
  WindField field{en_profile()};
  field.direction = {0.0, 3.0, 0.0};  // any length
  field.default_aero = AeroSection{2.0, {{0.0, 1.3, 0.2, 0.0}}};
  field.case_id = 12;
  field.name = "W";
  const auto lc = wind_loadcase(m, field);
  ASSERT_TRUE(lc);
  EXPECT_EQ(lc->id, 12);
  EXPECT_EQ(lc->name, "W");
  // Bar 2 runs along the wind: nothing.
  ASSERT_EQ(lc->loads.size(), 1u);
  const auto& load = std::get<model::BarLinear>(lc->loads[0]);
  const double q = 387.9441879600614;
  EXPECT_EQ(load.bar, 1);
  EXPECT_EQ(load.frame, model::LoadFrame::Global);
  // Force per metre is coefficient * pressure * width: 1.3 * 387.94 * 2 = 1008.7 N/m of drag along
  // +Y and 0.2 * 387.94 * 2 = 155.2 N/m of lift along +Z. The direction's length of 3 does not
  // scale them.
  EXPECT_DOUBLE_EQ(load.wy1, 1.3 * q * 2.0);
  EXPECT_DOUBLE_EQ(load.wz2, 0.2 * q * 2.0);
  EXPECT_EQ(load.wx1, 0.0);
  EXPECT_EQ(load.x1, 0.0);
  EXPECT_EQ(load.x2, 1.0);

  // Moment only: two nodal torques about the axis, M1 = M2 = cm B^2 q l / 2.
  field.default_aero = AeroSection{2.0, {{0.0, 0.0, 0.0, 0.1}}};
  const auto torque = wind_loadcase(m, field);
  // Zero drag and lift leave no distributed load behind, so the torques are the sole entries.
  ASSERT_EQ(torque->loads.size(), 2u);
  const auto& m1 = std::get<model::Nodal>(torque->loads[0]);
  const auto& m2 = std::get<model::Nodal>(torque->loads[1]);
  EXPECT_EQ(m1.node, 1);
  EXPECT_EQ(m2.node, 2);
  // The whole moment is 0.1 * 2^2 * 387.94 * 4 = 620.7 N m, and each end takes half, 310.4.
  EXPECT_DOUBLE_EQ(m1.mx, 0.1 * 4.0 * q * 4.0 / 2.0);
  EXPECT_DOUBLE_EQ(m2.mx, m1.mx);
  EXPECT_EQ(m1.fx, 0.0);
}

TEST(WindLoadCase, RefusalsInOrder) {
  WindField field{WindProfile{LogProfile{1.0, 0.05, 0.4}}};
  field.direction = {0.0, 1.0, 0.0};
  field.default_aero = AeroSection{1.0, {{0.0, 1.0}}};

  model::Model missing = bars_model({{{0, 0, 10}, {4, 0, 10}}});
  missing.bars[0].n2 = 99;
  EXPECT_EQ(wind_loadcase(missing, field).error().message(), "wind: bar 1 references missing node 99");

  const model::Model zero = bars_model({{{1, 1, 10}, {1, 1, 10}}});
  EXPECT_EQ(wind_loadcase(zero, field).error().message(),
            "wind: bar 1 has zero length - no wind incidence can be formed");

  // Node 1 at 10 m is in range and node 2 is below z0 = 0.05, so the second end must be checked
  // too, and the text names the failing node.
  const model::Model low = bars_model({{{0, 0, 10}, {4, 0, 0.01}}});
  EXPECT_EQ(wind_loadcase(low, field).error().message(),
            "wind: node 2 height z = 0.01 is out of the profile's valid range (must exceed 0.05); the "
            "mean-velocity profile cannot be evaluated there");

  // Parallel to the wind: no height check, but the section is still looked up first.
  const model::Model parallel = bars_model({{{0, 0, -5}, {0, 4, -5}}});
  // At z = -5 the log law has no value, yet the call succeeds, because a bar along the wind needs
  // no speed.
  EXPECT_TRUE(wind_loadcase(parallel, field));
  field.default_aero.reset();
  EXPECT_EQ(wind_loadcase(parallel, field).error().message(),
            "wind: bar 1 has no aerodynamic section and no default was provided - its wind force is undefined "
            "(assign an AeroSection or set default_aero)");
  field.bar_aero[1] = AeroSection{1.0, {{0.0, 1.0}}};
  EXPECT_TRUE(wind_loadcase(parallel, field));
}

TEST(FrequencyGrid, ValuesAndChecks) {
  // Neighbours differ by the ratio 100^(1/4) = 3.1623. The last point comes from the same formula
  // and is not set to n_max, hence its trailing 4.
  const std::vector<double> v = frequency_grid_values({0.01, 1.0, 5});
  EXPECT_EQ(v, (std::vector<double>{0.01, 0.0316227766016838, 0.10000000000000002, 0.31622776601683805,
                                    1.0000000000000004}));
  // The generator accepts a count of 0 and returns n_min, as for 1; refusing 0 is left to
  // validate_frequency_grid.
  EXPECT_EQ(frequency_grid_values({2.0, 3.0, 0}), std::vector<double>{2.0});
  EXPECT_EQ(frequency_grid_values({2.0, 3.0, 1}), std::vector<double>{2.0});
  // A count this large overflows when turned into bytes, and has to end in bad_alloc, not in a
  // small wrapped size.
  EXPECT_THROW(frequency_grid_values({1.0, 2.0, std::numeric_limits<std::uint64_t>::max()}), std::bad_alloc);
  EXPECT_EQ(validate_frequency_grid({0.0, 1.0, 3}).error().message(),
            "wind: spectral frequency grid invalid - n_min must be finite and > 0 (got 0)");
  EXPECT_EQ(validate_frequency_grid({1.0, 0.5, 3}).error().message(),
            "wind: spectral frequency grid invalid - n_max must be finite and > n_min (got 0.5)");
  EXPECT_EQ(validate_frequency_grid({1.0, 2.0, 0}).error().message(),
            "wind: spectral frequency grid invalid - n_points must be >= 1");
}

TEST(WindError, TextsOfTheOtherKinds) {
  // These errors are built directly from their kinds, which fixes the texts without a solver run.
  // Numbers appear in short form: 10.0 prints as 10.
  const std::vector<std::pair<WindError, const char*>> cases = {
      {{WindError::NotSpatial{3}},
       "wind: spectral buffeting needs a 6-DOF (SPATIALE) model so the aerodynamic moment maps onto rotational "
       "DOFs (got 3 DOFs/node)"},
      {{WindError::NoFlutter{10.0, 80.5}},
       "wind: no flutter (no modal-damping zero-crossing) in the swept range [10, 80.5] m/s - the structure is "
       "stable across the whole sweep; widen the sweep / raise u_max to bracket a crossing if a flutter speed is "
       "expected"},
      {{WindError::AeroDampingNonPositive{2, -0.001}},
       "wind: quasi-steady aerodynamic damping drove mode 2's total damping ratio to -0.001 "
       "(non-positive/non-finite) - the boundary of the derivative-only quasi-steady self-excited damping (the "
       "full Den Hartog galloping criterion (C_L'+C_D) arrives with W-D part b); the buffeting response is "
       "unbounded there"},
      {{WindError::MeanStaticSolve{"x"}}, "wind: mean-wind static solve (for r_mean) failed - x"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
}

}  // namespace
}  // namespace ksn::analysis
