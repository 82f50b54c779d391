// Turbulence spectra, coherence, wind points, the turbulence field, S_vv, the buffeting force
// map and the force cross-spectrum: worked values, structure and the refusal texts in order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ksn/analysis/wind_buffeting.hpp"
#include "ksn/analysis/wind_spectra.hpp"

namespace ksn::analysis {
namespace {

// Checks the wind spectral functions bottom up, each stage feeding the next: auto-spectra and
// coherence, the wind points and turbulence field that supply their inputs, the velocity
// cross-spectral matrix S_vv, then the force map B_a and the force spectrum. Worked values are
// mostly compared with exact equality, so regrouping the arithmetic of a tested function can fail
// a test by one last bit. The refusal tests pass several bad arguments at once, which pins the
// order of the checks as well as their wording.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
using C = VelocityComponent;
// A wind along X: the coherence reads separations in global y and z.
const model::Vec3 kAlongX{1.0, 0.0, 0.0};

// Gives a success a text of its own, so a call that should have been refused fails the comparison
// legibly instead of reading a missing error.
template <class T>
std::string error_text(const std::expected<T, WindError>& r) {
  return r ? std::string("(success)") : r.error().message();
}

TEST(TurbulenceSpectra, WorkedValuesAndShapes) {
  // Arguments run n, u, sigma, L. With x = nL/u = 0.1*100/30 = 1/3, the von Karman form 4 sigma^2
  // (L/u) / (1 + 70.8 x^2)^(5/6) is 120 / 6.163 = 19.47.
  EXPECT_EQ(*turbulence_auto_spectrum(SpectrumModel::VonKarman, C::U, 0.1, 30.0, 3.0, 100.0), 19.470671417619812);
  // The Kaimal-type u shape of EN 1991-1-4 on the integral length scale, 6.8f/(1 + 10.2f)^(5/3);
  // the vertical shape scaled by 1/1.6727616950773994.
  EXPECT_EQ(*turbulence_auto_spectrum(SpectrumModel::Kaimal, C::U, 0.1, 30.0, 3.0, 100.0), 17.266687934145843);
  // One expected w value serves both models: the choice of model changes the u shape and leaves
  // the vertical one alone.
  for (SpectrumModel m : {SpectrumModel::Kaimal, SpectrumModel::VonKarman}) {
    EXPECT_EQ(*turbulence_auto_spectrum(m, C::W, 0.1, 30.0, 3.0, 100.0), 23.15452086935064);
    // v carries nothing, whatever the other arguments; sigma 0 (and -0) gives 0.
    EXPECT_EQ(*turbulence_auto_spectrum(m, C::V, 0.1, -1.0, nan, 0.0), 0.0);
    EXPECT_EQ(*turbulence_auto_spectrum(m, C::U, 0.1, 30.0, -0.0, 100.0), 0.0);
  }
}

// Every spectrum carries the variance it is given: the integral of S over n, by the trapezoid
// rule on a log grid from 1e-7 to 1e7 Hz (tails below 1e-5 of sigma^2), is sigma^2. Von Karman's
// shape, kept as it is written, integrates to 0.99986 (its constant 70.8 is rounded).
TEST(TurbulenceSpectra, EachShapeIntegratesToTheGivenVariance) {
  const struct {
    SpectrumModel model;
    VelocityComponent component;
    // Von Karman's u shape misses 1 by about 1.4e-4, so it needs a wider tolerance than the other
    // rows.
    double tolerance;
  } cases[] = {
      {SpectrumModel::VonKarman, C::U, 2e-4},
      {SpectrumModel::Kaimal, C::U, 1e-4},
      {SpectrumModel::VonKarman, C::W, 1e-4},
      {SpectrumModel::Kaimal, C::W, 1e-4},
  };
  for (const auto& c : cases) {
    double integral = 0.0;
    double prev_n = 0.0;
    double prev_s = 0.0;
    // 14 decades at 10000 steps each. Step 0 has no left neighbour and merely seeds prev_n and
    // prev_s.
    for (int i = 0; i <= 140000; ++i) {
      const double n = 1e-7 * std::pow(10.0, i * 14.0 / 140000.0);
      const double s = *turbulence_auto_spectrum(c.model, c.component, n, 30.0, 3.0, 100.0);
      if (i > 0) integral += (n - prev_n) * (s + prev_s) * 0.5;
      prev_n = n;
      prev_s = s;
    }
    // Dividing by 9 = sigma^2, for the sigma of 3 passed above, turns the integral into a ratio to
    // the given variance.
    EXPECT_NEAR(integral / 9.0, 1.0, c.tolerance) << static_cast<int>(c.model) << " " << static_cast<int>(c.component);
  }
}

TEST(TurbulenceSpectra, RefusalsInOrder) {
  const auto s = [](C c, double n, double u, double sigma, double l) {
    return error_text(turbulence_auto_spectrum(SpectrumModel::Kaimal, c, n, u, sigma, l));
  };
  const std::string point = "wind: spectral wind point inconsistent - ";
  // A zero frequency is refused even for v, so the check on n comes before the shortcut that
  // returns 0 for v without looking at u, sigma or L.
  EXPECT_EQ(s(C::V, 0.0, 30, 3, 100), point + "frequency n must be finite and > 0 (got 0)");
  EXPECT_EQ(s(C::U, 0.1, -1, nan, 0), point + "mean velocity u must be finite and > 0 (got -1)");
  EXPECT_EQ(s(C::U, 0.1, 30, -1, 0),
            "wind: spectral wind point inconsistent - turbulence std-dev sigma must be finite and >= 0 (got -1)");
  EXPECT_EQ(s(C::W, 0.1, 30, 3, inf),
            "wind: turbulence integral length scale invalid - along-wind integral length scale must be finite and > 0 "
            "(got inf)");
}

TEST(DavenportCoherence, ValuesAndChecks) {
  // exp(-n C_y dy / U) = exp(-0.5*10*10/30) = exp(-5/3) = 0.1889; dz is 0, so C_z has no part in
  // it.
  EXPECT_EQ(*davenport_coherence_value(0.5, 10.0, 0.0, 30.0, 30.0, 10.0, 10.0), 0.18887560283756183);
  // Frequency 0 is valid here, unlike in the auto-spectrum, and means full coherence at any
  // separation; so does zero separation at any frequency.
  EXPECT_EQ(*davenport_coherence_value(0.0, 10.0, 5.0, 30.0, 20.0, 10.0, 10.0), 1.0);
  EXPECT_EQ(*davenport_coherence_value(3.0, 0.0, 0.0, 30.0, 20.0, 10.0, 10.0), 1.0);
  // The three calls starting here repair one argument at a time: the coefficients are checked
  // before the frequency, and the frequency before the mean velocities, which are all 0 here.
  EXPECT_EQ(error_text(davenport_coherence_value(-1.0, 0, 0, 0, 0, nan, -1)),
            "wind: Davenport coherence coefficient invalid - C_y must be finite and >= 0 (got NaN)");
  EXPECT_EQ(error_text(davenport_coherence_value(-1.0, 0, 0, 0, 0, 1, -1)),
            "wind: Davenport coherence coefficient invalid - C_z must be finite and >= 0 (got -1)");
  EXPECT_EQ(error_text(davenport_coherence_value(-1.0, 0, 0, 0, 0, 1, 1)),
            "wind: spectral wind point inconsistent - frequency n must be finite and >= 0 (got -1)");
  EXPECT_EQ(error_text(davenport_coherence_value(1.0, 0, 0, 30, 0, 1, 1)),
            "wind: spectral wind point inconsistent - mean velocities must be finite and > 0 (got U_j=30, U_k=0)");
}

// The values after the position are u, sigma_u, sigma_w, l_u_x and l_w_x, in that order.
WindPoint point(double y, double z) { return {{0.0, y, z}, 30.0, 3.0, 1.5, 100.0, 50.0}; }

TEST(WindPoints, RefusalsInOrder) {
  struct Case {
    WindPoint p;
    const char* text;
  };
  WindPoint bad_pos = point(0, 10);
  bad_pos.pos.y = nan;
  WindPoint bad_u = bad_pos;
  // bad_u starts as a copy of bad_pos, so the NaN must be cleared or the position would be
  // reported first. The negative sigma_u stays as a second fault that must not be the one
  // reported.
  bad_u.pos.y = 0;
  bad_u.u = 0;
  bad_u.sigma_u = -1;
  WindPoint bad_sw = point(0, 10);
  bad_sw.sigma_w = -1;
  bad_sw.l_u_x = 0;
  WindPoint bad_lw = point(0, 10);
  bad_lw.l_w_x = 0;
  const std::vector<Case> cases = {
      {bad_pos, "wind: spectral wind point inconsistent - position must be finite (got [0.0, NaN, 10.0])"},
      {bad_u, "wind: spectral wind point inconsistent - mean velocity u must be finite and > 0 (got 0)"},
      {bad_sw, "wind: spectral wind point inconsistent - sigma_w must be finite and >= 0 (got -1)"},
      {bad_lw, "wind: turbulence integral length scale invalid - l_w_x must be finite and > 0 (got 0)"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text(validate_wind_point(c.p)), c.text);
}

// A valid field that each check below spoils in one or two places. Row 0 of length_scales belongs
// to u and row 2 to w, with the along-wind scale in column 0.
TurbulenceField field() {
  TurbulenceField f;
  f.i_u = {ConstantTurbulence{0.1}};
  f.i_w = {ConstantTurbulence{0.05}};
  f.length_scales = {{{100.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {50.0, 0.0, 0.0}}};
  f.spectrum = SpectrumModel::VonKarman;
  f.c_y = 10.0;
  f.c_z = 10.0;
  f.grid = {0.01, 1.0, 5};
  return f;
}

TEST(TurbulenceFieldChecks, FirstFailureAndWindPoint) {
  EXPECT_TRUE(validate_turbulence_field(field()));
  TurbulenceField f = field();
  f.length_scales[1][1] = -5.0;  // never used, only checked for finiteness
  EXPECT_TRUE(validate_turbulence_field(f));
  // The NaN sits in an unused entry and the zero in a used one. Reporting the NaN shows that all
  // entries are tested for finiteness before the used ones are tested for sign.
  f.length_scales[1][1] = nan;
  f.length_scales[0][0] = 0.0;
  EXPECT_EQ(error_text(validate_turbulence_field(f)),
            "wind: turbulence integral length scale invalid - length scale entry must be finite (got NaN)");
  f = field();
  f.length_scales[2][0] = -1.0;
  f.c_y = -1.0;
  EXPECT_EQ(error_text(validate_turbulence_field(f)),
            "wind: turbulence integral length scale invalid - L_w^x = length_scales[2][0] must be > 0 (got -1)");
  f = field();
  f.c_y = -1.0;
  f.grid.n_points = 0;
  EXPECT_EQ(error_text(validate_turbulence_field(f)),
            "wind: Davenport coherence coefficient invalid - C_y must be finite and >= 0 (got -1)");
  f = field();
  f.grid.n_max = f.grid.n_min;
  EXPECT_EQ(error_text(validate_turbulence_field(f)),
            "wind: spectral frequency grid invalid - n_max must be finite and > n_min (got 0.01)");

  // Five points spaced evenly in the logarithm, a factor of 10^(1/2) = 3.162 apart. The last one
  // lands a few bits above n_max and is pinned that way, so callers can't count on an exact end
  // value.
  const std::vector<double> v = frequency_grid_values(field().grid);
  EXPECT_EQ(v, (std::vector<double>{0.01, 0.0316227766016838, 0.10000000000000002, 0.31622776601683805,
                                    1.0000000000000004}));

  const WindProfile log{LogProfile{2.0, 0.05, 0.4}};
  const WindPoint p = *wind_point_at(field(), log, {1.0, 2.0, 10.0});
  const double u = *log.mean_velocity(10.0);
  EXPECT_EQ(p.u, u);
  // The standard deviation is the local mean speed times the turbulence intensity, so it follows
  // the profile with height.
  EXPECT_EQ(p.sigma_u, u * 0.1);
  EXPECT_EQ(p.sigma_w, u * 0.05);
  EXPECT_EQ(p.l_u_x, 100.0);
  EXPECT_EQ(p.l_w_x, 50.0);
  // At this height the log profile yields no positive speed, and the refusal names the height
  // rather than a bad speed.
  EXPECT_EQ(error_text(wind_point_at(field(), log, {0.0, 0.0, 0.01})),
            "wind: spectral wind point inconsistent - mean-velocity profile cannot be evaluated (or is <= 0) at z = "
            "0.01");
}

TEST(CrossSpectralVelocity, StructureAndChecks) {
  const std::vector<WindPoint> pts = {point(0.0, 10.0), point(10.0, 10.0)};
  // Each point owns three consecutive rows and columns (u, v, w), so component c of point j sits
  // at 3j + c. The separation is 10 in y, which gives the coherence worked out in
  // DavenportCoherence.
  const Eigen::MatrixXd s = *cross_spectral_velocity_matrix(pts, SpectrumModel::Kaimal, 10.0, 10.0, 0.5, kAlongX);
  ASSERT_EQ(s.rows(), 6);
  const double su = *turbulence_auto_spectrum(SpectrumModel::Kaimal, C::U, 0.5, 30.0, 3.0, 100.0);
  const double sw = *turbulence_auto_spectrum(SpectrumModel::Kaimal, C::W, 0.5, 30.0, 1.5, 50.0);
  const double coh = 0.18887560283756183;
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(s(3 * j, 3 * j), su);
    EXPECT_EQ(s(3 * j + 2, 3 * j + 2), sw);
  }
  // Across two points an entry is the geometric mean of both auto-spectra times the coherence. The
  // points differ in y alone, so that mean is just su.
  EXPECT_EQ(s(0, 3), std::sqrt(su * su) * coh);
  EXPECT_EQ(s(2, 5), std::sqrt(sw * sw) * coh);
  EXPECT_EQ(s, s.transpose());
  // Row 1 is v of the first point and column 4 is v of the second; both stay zero because v has no
  // spectrum.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s(1, i), 0.0);
    EXPECT_EQ(s(i, 4), 0.0);
    EXPECT_EQ(s(0, 2 + 3 * (i % 2)), 0.0);  // components do not correlate
  }
  EXPECT_EQ(cross_spectral_velocity_matrix({}, SpectrumModel::Kaimal, 1, 1, 0.5, kAlongX)->rows(), 0);
  std::vector<WindPoint> bad = pts;
  bad[1].l_u_x = -2;
  // The same bad point goes into all three calls: coefficients are checked first, then the
  // frequency, then the points.
  EXPECT_EQ(error_text(cross_spectral_velocity_matrix(bad, SpectrumModel::Kaimal, -1, 1, -1, kAlongX)),
            "wind: Davenport coherence coefficient invalid - C_y must be finite and >= 0 (got -1)");
  EXPECT_EQ(error_text(cross_spectral_velocity_matrix(bad, SpectrumModel::Kaimal, 1, 1, -1, kAlongX)),
            "wind: spectral wind point inconsistent - frequency n must be finite and > 0 (got -1)");
  EXPECT_EQ(error_text(cross_spectral_velocity_matrix(bad, SpectrumModel::Kaimal, 1, 1, 1, kAlongX)),
            "wind: turbulence integral length scale invalid - l_u_x must be finite and > 0 (got -2)");
  // The per-point spectra come back without an error channel: a point with zero mean speed yields
  // three zeros instead of a refusal, and the point after it is still evaluated.
  const auto pairs = cross_spectral_pairs(std::vector<WindPoint>{{{0, 0, 0}, 0.0, 3, 3, 100, 100}, pts[0]},
                                          SpectrumModel::Kaimal, 0.5);
  EXPECT_EQ(pairs[0], (std::array<double, 3>{0.0, 0.0, 0.0}));
  EXPECT_EQ(pairs[1], (std::array<double, 3>{su, 0.0, sw}));
}

BuffetingStation worked_station() {
  return {{{0.0, 0.0, 10.0}, 20.0, 2.0, 1.0, 100.0, 50.0}, {0.5, 0.1, 0.02, 0.0, 3.0, 0.5}, 10.0, 1.225};
}

TEST(BuffetingForces, WorkedBlockAndCrossPsd) {
  const std::vector<BuffetingStation> st = {worked_station(), worked_station()};
  const Eigen::MatrixXd b_a = *buffeting_force_matrix(st, 0.3);
  ASSERT_EQ(b_a.rows(), 6);
  // The common factor is 1/2 rho U B = 0.5*1.225*20*10 = 122.5. Drag row: 2*0.5 = 1 and 0 - 0.1 =
  // -0.1, giving 122.5 and -12.25. Lift row: 2*0.1 = 0.2 and 3 + 0.5 = 3.5, giving 24.5 and
  // 428.75. The moment row takes B = 10 once more: 1225*0.04 = 49 and 1225*0.5 = 612.5.
  const double rows[3][3] = {{122.5, 0, -12.25}, {24.5, 0, 428.75}, {49, 0, 612.5}};
  for (int s = 0; s < 2; ++s) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(b_a(3 * s + r, 3 * s + c), rows[r][c]);
        // Blocks between different stations are zero: a station's force depends on the wind at
        // that station alone, and correlation enters through S_vv.
        EXPECT_EQ(b_a(3 * s + r, 3 * (1 - s) + c), 0.0);
      }
    }
  }
  // The frequency is validated but doesn't change the matrix.
  EXPECT_EQ(b_a, *buffeting_force_matrix(st, 7.0));

  Eigen::MatrixXd one = b_a.topLeftCorner(3, 3);
  Eigen::MatrixXd s_vv = Eigen::MatrixXd::Zero(3, 3);
  s_vv(0, 0) = 4.0;
  s_vv(2, 2) = 1.0;
  const Eigen::MatrixXd s_ff = *buffeting_force_cross_psd(one, s_vv);
  // B_a S_vv B_a^T at the drag entry: 122.5^2*4 + 12.25^2*1 = 60025 + 150.0625.
  EXPECT_EQ(s_ff(0, 0), 60175.0625);
  // The v row and column of S_vv never reach the forces.
  s_vv(1, 1) = 99.0;
  s_vv(1, 0) = s_vv(0, 1) = 7.0;
  EXPECT_EQ(*buffeting_force_cross_psd(one, s_vv), s_ff);

  // The one-call form must equal building S_vv and B_a separately and combining them, to the last
  // bit.
  const Eigen::MatrixXd psd = *buffeting_force_psd_at(st, SpectrumModel::VonKarman, 10, 10, 0.3, kAlongX);
  std::vector<WindPoint> pts = {st[0].point, st[1].point};
  EXPECT_EQ(psd, *buffeting_force_cross_psd(b_a, *cross_spectral_velocity_matrix(pts, SpectrumModel::VonKarman, 10,
                                                                                   10, 0.3, kAlongX)));
  EXPECT_EQ(buffeting_force_psd_at({}, SpectrumModel::Kaimal, 1, 1, 1, kAlongX)->rows(), 0);
}

TEST(BuffetingForces, RefusalsInOrder) {
  // Even an empty station list doesn't excuse a bad frequency. The test on rfind at position 0
  // compares the prefix, as the printed value differs per case.
  for (double n : {0.0, -1.0, nan, inf}) {
    const std::string got = error_text(buffeting_force_matrix({}, n));
    EXPECT_EQ(got.rfind("wind: spectral wind point inconsistent - frequency n must be finite and > 0 (got ", 0), 0u);
  }
  // Each station carries the fault under test plus a later one: b_ref is reported before rho, and
  // rho before the coefficients. In the list, the faulty b is reported rather than the station
  // after it with a negative speed.
  BuffetingStation b = worked_station();
  b.b_ref = 0.0;
  b.rho = -1.225;
  BuffetingStation r = worked_station();
  r.rho = -1.225;
  r.coeffs.cm_slope = nan;
  BuffetingStation c = worked_station();
  c.coeffs.cm_slope = nan;
  BuffetingStation never = worked_station();
  never.point.u = -1;
  EXPECT_EQ(error_text(buffeting_force_matrix(std::vector{worked_station(), b, never}, 1.0)),
            "wind: aerodynamic section invalid - b_ref must be finite and > 0 (got 0)");
  EXPECT_EQ(error_text(buffeting_force_matrix(std::vector{r}, 1.0)),
            "wind: air density rho must be finite and > 0 (got -1.225); q = 1/2 rho v^2 is otherwise meaningless");
  EXPECT_EQ(error_text(buffeting_force_matrix(std::vector{c}, 1.0)),
            "wind: aerodynamic section invalid - aerodynamic coefficients must be finite");
  // S_vv's checks come first: a bad point is reported before a bad station field.
  BuffetingStation both = worked_station();
  both.b_ref = 0.0;
  both.point.sigma_u = -1;
  EXPECT_EQ(error_text(buffeting_force_psd_at(std::vector{both}, SpectrumModel::Kaimal, 1, 1, 1, kAlongX)),
            "wind: spectral wind point inconsistent - sigma_u must be finite and >= 0 (got -1)");

  // Both matrices are non-square here and B_a is named first; sizes are compared once each matrix
  // is known to be square.
  EXPECT_EQ(error_text(buffeting_force_cross_psd(Eigen::MatrixXd::Zero(3, 4), Eigen::MatrixXd::Zero(2, 5))),
            "wind: spectral matrix dimensions mismatched - B_a must be square (got 3x4)");
  EXPECT_EQ(error_text(buffeting_force_cross_psd(Eigen::MatrixXd::Zero(3, 3), Eigen::MatrixXd::Zero(2, 5))),
            "wind: spectral matrix dimensions mismatched - S_vv must be square (got 2x5)");
  EXPECT_EQ(error_text(buffeting_force_cross_psd(Eigen::MatrixXd::Zero(3, 3), Eigen::MatrixXd::Zero(6, 6))),
            "wind: spectral matrix dimensions mismatched - B_a (3x3) and S_vv (6x6) must match");
}

}  // namespace
}  // namespace ksn::analysis
