// Stochastic wind synthesis, the spectrum check, the periodogram and the temporal wind
// response: pinned phases, exact second moments, the cases of the method and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "ksn/analysis/wind_loadcase.hpp"
#include "ksn/analysis/wind_synthesis.hpp"
#include "ksn/analysis/wind_temporal.hpp"
#include "ksn/scheduler/pool.hpp"
#include "wind_fixture.hpp"

namespace ksn::analysis {
namespace {

// Follows synthetic wind from its random phases to a structure's response. Histories are sums of
// cosines whose phases are a fixed function of the seed and indices, so a run can be repeated
// exactly and its second moments can be compared with the target spectrum without statistical
// scatter. The periodogram is tested on short series worked by hand, and the temporal response on
// a small deck driven by such wind. Results must also be bit-identical for one and four threads.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

template <class T>
std::string error_text(const std::expected<T, WindError>& r) {
  return r ? std::string("(success)") : r.error().message();
}

// sigma_w is tied to half of sigma_u, so passing 0 silences both components at once.
WindPoint point(double y = 0.0, double sigma = 3.0) { return {{0.0, y, 10.0}, 30.0, sigma, sigma * 0.5, 100.0, 50.0}; }

// n_up is the cutoff and n_freq the number of intervals below it; the defaults give a frequency
// step dn = 1/8 = 0.125 Hz.
StochasticWindField field(std::vector<WindPoint> points, double n_up = 1.0, std::uint64_t n_freq = 8) {
  return {std::move(points), SpectrumModel::VonKarman, 10.0, 10.0, n_up, n_freq};
}

// Needs a non-empty series, since an empty one would divide 0 by 0. The mean is not subtracted.
double mean_square(const std::vector<double>& x) {
  double s = 0.0;
  for (double v : x) s += v * v;
  return s / static_cast<double>(x.size());
}

TEST(WindSynthesis, PinnedPhases) {
  EXPECT_EQ(synthesis_phase(0, 0, 0, 0), 3.1916105029478494);
  // Spells out the conversion: the top 53 bits of a 64-bit word, scaled by 2^-53 into [0, 1) and
  // then by 2 pi. Changing any step alters every synthesized history for a given seed.
  EXPECT_EQ(synthesis_phase(0, 0, 0, 0),
            static_cast<double>(0x8209b480faed1b10ULL >> 11) * 0x1.0p-53 * 6.283185307179586);
  EXPECT_EQ(synthesis_phase(0, 1, 0, 0), 2.6541383499912836);
  EXPECT_EQ(synthesis_phase(42, 0, 1, 2), 0.04386617079032679);
  EXPECT_EQ(synthesis_phase(~std::uint64_t{0}, 0, 3, 0), 1.8762454035296077);
}

TEST(WindSynthesis, ExactSecondMomentOverOnePeriod) {
  // 64 steps of 0.125 s are exactly one period 1/dn = 8 s, well above the Nyquist rate.
  const StochasticWindField f = field({point()});
  // Over a whole period the cosines are orthogonal, and one of amplitude sqrt(2 S dn) has mean
  // square S dn whatever its phase. That is why every seed must hit the same target to rounding.
  for (std::uint64_t seed : {0ULL, 7ULL, 123456789ULL}) {
    const WindHistories h = *synthesize_wind_histories(f, seed, 0.125, 64);
    double target_u = 0.0;
    double target_w = 0.0;
    for (double fk : h.frequencies) {
      target_u += *turbulence_auto_spectrum(f.spectrum, VelocityComponent::U, fk, 30.0, 3.0, 100.0) * h.dn;
      target_w += *turbulence_auto_spectrum(f.spectrum, VelocityComponent::W, fk, 30.0, 1.5, 50.0) * h.dn;
    }
    EXPECT_NEAR(mean_square(h.u[0]) / target_u, 1.0, 1e-12);
    EXPECT_NEAR(mean_square(h.w[0]) / target_w, 1.0, 1e-12);
    // Goes beyond the total variance: the estimate must match the target frequency by frequency.
    const PsdCheck c = *check_synthesized_psd_report(h, f);
    EXPECT_LT(max_rel_error(c.target_u[0], c.estimate_u[0], 0.0), 1e-12);
    EXPECT_LT(max_rel_error(c.target_w[0], c.estimate_w[0], 0.0), 1e-12);
    EXPECT_NEAR(variance_ratio(c.target_u[0], c.estimate_u[0]), 1.0, 1e-12);
  }
}

TEST(WindSynthesis, CasesOfTheMethod) {
  // One frequency: a single cosine of amplitude sqrt(2 n_up S_u(n_up)).
  const WindHistories one = *synthesize_wind_histories(field({point()}, 0.7, 1), 5, 0.3, 20);
  const double s_u = *turbulence_auto_spectrum(SpectrumModel::VonKarman, VelocityComponent::U, 0.7, 30, 3, 100);
  for (std::size_t i = 0; i < 20; ++i) {
    const double t = static_cast<double>(i) * 0.3;
    // With a single interval dn equals n_up = 0.7, so the amplitude sqrt(2 dn S) takes the whole
    // cutoff as its step.
    EXPECT_NEAR(one.u[0][i],
                std::sqrt(2.0 * 0.7) * std::sqrt(s_u) *
                    std::cos(6.283185307179586 * 0.7 * t + synthesis_phase(5, 0, 0, 0)),
                1e-12);
  }
  // Coincident stations (coherence 1): the same histories.
  const WindHistories twin = *synthesize_wind_histories(field({point(), point()}), 3, 0.1, 50);
  // Two identical points make the spectral matrix singular, the case SemiDefiniteFactor covers.
  // The second station must then gain no independent part of its own.
  for (std::size_t i = 0; i < 50; ++i) {
    EXPECT_NEAR(twin.u[1][i], twin.u[0][i], 1e-12);
    EXPECT_NEAR(twin.w[1][i], twin.w[0][i], 1e-12);
  }
  // No turbulence, no history.
  const WindHistories calm = *synthesize_wind_histories(field({point(0.0, 0.0)}), 3, 0.1, 10);
  EXPECT_EQ(calm.u[0], std::vector<double>(10, 0.0));
  EXPECT_EQ(calm.w[0], std::vector<double>(10, 0.0));
  // Appending stations and steps keeps what was there.
  const WindHistories two = *synthesize_wind_histories(field({point(), point(7.0)}), 9, 0.1, 30);
  const WindHistories three = *synthesize_wind_histories(field({point(), point(7.0), point(20.0)}), 9, 0.1, 40);
  // Exact equality holds because a phase depends on its indices and not on how many were drawn
  // before it, and because the leading rows of a lower triangular factor don't depend on the rows
  // below. A sequential random generator would break this.
  for (std::size_t s = 0; s < 2; ++s) {
    EXPECT_EQ(std::vector<double>(three.u[s].begin(), three.u[s].begin() + 30), two.u[s]);
    EXPECT_EQ(std::vector<double>(three.w[s].begin(), three.w[s].begin() + 30), two.w[s]);
  }
  // Thread count does not matter.
  const StochasticWindField many = field({point(), point(3.0), point(9.0), point(15.0), point(30.0)}, 2.0, 16);
  const auto run = [&] { return *synthesize_wind_histories(many, 11, 0.05, 100); };
  const WindHistories a = pool::with_threads(1, run);
  const WindHistories b = pool::with_threads(4, run);
  // Compared bit for bit, so the order in which contributions are summed must not depend on how
  // the work is split.
  EXPECT_EQ(a.u, b.u);
  EXPECT_EQ(a.w, b.w);
}

TEST(WindSynthesis, SemiDefiniteFactor) {
  // Rows 0 and 1 are equal, so the rank is 2. The first column of the factor is 2, 2, 1; the
  // second pivot is 4 - 2*2 = 0 and the entry below it 2 - 1*2 = 0, where a plain Cholesky would
  // divide 0 by 0. The zero column is kept and the last pivot is sqrt(5 - 1) = 2.
  Eigen::MatrixXd a(3, 3);
  a << 4, 4, 2, 4, 4, 2, 2, 2, 5;
  const Eigen::MatrixXd l = psd_cholesky_factor(a);
  EXPECT_EQ(l(1, 1), 0.0);
  EXPECT_EQ(l(2, 1), 0.0);
  EXPECT_LT((l * l.transpose() - a).cwiseAbs().maxCoeff(), 1e-12);
}

TEST(WindSynthesis, RefusalsInOrder) {
  const std::string grid = "wind: temporal-synthesis grid invalid - ";
  StochasticWindField bad = field({point()});
  bad.c_y = -0.5;
  StochasticWindField no_up = field({point()});
  no_up.n_up = 0.0;
  StochasticWindField cy_zero = field({point()});
  cy_zero.c_y = -0.0;
  // All calls down to the time-step loop also pass a zero step and zero steps, so each proves that
  // its own fault is reported before those of the time grid.
  EXPECT_EQ(error_text(synthesize_wind_histories(field({}), 0, 0.0, 0)),
            grid + "at least one wind station (point) is required");
  EXPECT_EQ(error_text(synthesize_wind_histories(bad, 0, 0.0, 0)),
            "wind: Davenport coherence coefficient invalid - C_y must be finite and >= 0 (got -0.5)");
  EXPECT_EQ(error_text(synthesize_wind_histories(no_up, 0, 0.0, 0)),
            grid + "cutoff n_up must be finite and > 0 (got 0)");
  EXPECT_EQ(error_text(synthesize_wind_histories(field({point()}, 1.0, 0), 0, 0.0, 0)),
            grid + "n_freq (number of frequency intervals) must be >= 1");
  for (double dt : {0.0, -1.0, nan}) {
    EXPECT_EQ(error_text(synthesize_wind_histories(field({point()}), 0, dt, 0)).rfind(
                  grid + "time step dt must be finite and > 0 (got ", 0),
              0u);
  }
  EXPECT_EQ(error_text(synthesize_wind_histories(field({point()}), 0, 0.1, 0)), grid + "n_steps must be >= 1");
  // The accepted edges: a coefficient of -0, the smallest positive step and a single step.
  EXPECT_TRUE(synthesize_wind_histories(cy_zero, 0, std::numeric_limits<double>::denorm_min(), 1));

  const WindHistories two = *synthesize_wind_histories(field({point(), point(5.0)}), 1, 0.1, 8);
  // Histories and field must describe the same stations; here two histories meet a field of three
  // points.
  EXPECT_EQ(error_text(check_synthesized_psd_report(two, field({point(), point(5.0), point(9.0)}))),
            grid + "history station count (u 2, w 2) does not match the field (3)");
}

TEST(WindSynthesis, UnholdableStorageIsRefusedUpFront) {
  // 4 stations times 2^62 steps is 2^64 values, which wraps to 0 in 64 bits. The size must be
  // checked before multiplying, or a tiny buffer would be allocated for a huge loop. The failure
  // is an exception, not a WindError.
  EXPECT_THROW((void)synthesize_wind_histories(field({point(), point(1), point(2), point(3)}), 0, 0.1,
                                               std::uint64_t{1} << 62),
               std::bad_alloc);
  EXPECT_THROW((void)synthesize_wind_histories(field({point()}, 1.0, ~std::uint64_t{0}), 0, 0.1, 10), std::bad_alloc);
  // Countable but far beyond any memory.
  EXPECT_THROW((void)synthesize_wind_histories(field({point(), point(1)}), 0, 0.1, std::uint64_t{1} << 42),
               std::bad_alloc);
}

TEST(Periodogram, ValuesAndParseval) {
  using P = std::vector<std::pair<double, double>>;
  const P flat = one_sided_periodogram(std::vector{1.0, 1.0, 1.0, 1.0}, 0.5);
  ASSERT_EQ(flat.size(), 3u);
  // Frequencies are k/(N dt) = 0, 0.5, 1. The zero bin is dt/N times the squared sum, 0.5/4*16 =
  // 2, and isn't doubled.
  EXPECT_EQ(flat[0], (std::pair{0.0, 2.0}));
  EXPECT_EQ(flat[1].first, 0.5);
  EXPECT_EQ(flat[2].first, 1.0);
  EXPECT_NEAR(flat[1].second, 0.0, 1e-15);
  EXPECT_NEAR(flat[2].second, 0.0, 1e-15);
  const P alt = one_sided_periodogram(std::vector{1.0, -1.0, 1.0, -1.0}, 1.0);
  EXPECT_EQ(alt[2].first, 0.5);
  // The alternating series lies wholly in the Nyquist bin: 1/4*4^2 = 4. That bin has no mirror
  // image, so doubling it would give 8.
  EXPECT_NEAR(alt[2].second, 4.0, 1e-12);
  EXPECT_EQ(one_sided_periodogram(std::vector{3.0}, 1.0), (P{{0.0, 9.0}}));
  // An empty series or an unusable time step gives an empty result rather than an error.
  EXPECT_TRUE(one_sided_periodogram({}, 1.0).empty());
  EXPECT_TRUE(one_sided_periodogram(std::vector{1.0}, 0.0).empty());
  EXPECT_TRUE(one_sided_periodogram(std::vector{1.0}, nan).empty());
  // An odd length has no Nyquist bin and an even one does, so both doubling rules are exercised.
  // The ramp in the series gives it a mean, which brings the zero bin into the sum.
  for (std::size_t n : {7u, 8u}) {
    std::vector<double> x;
    for (std::size_t i = 0; i < n; ++i) x.push_back(std::sin(1.3 * i) + 0.2 * i);
    double sum = 0.0;
    // The weight 1/(N dt) is the bin width, so the sum is the area under the spectrum and must
    // equal the mean square.
    for (const auto& [f, s] : one_sided_periodogram(x, 0.2)) sum += s / (static_cast<double>(n) * 0.2);
    EXPECT_NEAR(sum, mean_square(x), 1e-12);
  }
}

TurbulenceField turbulence() {
  TurbulenceField f;
  f.i_u = {ConstantTurbulence{0.1}};
  f.i_w = {ConstantTurbulence{0.05}};
  f.length_scales = {{{100.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {50.0, 0.0, 0.0}}};
  f.c_y = 10.0;
  f.c_z = 10.0;
  f.grid = {0.01, 1.0, 10};
  return f;
}

WindField wind() {
  WindField w{WindProfile{PowerProfile{30.0, 10.0, 0.0}}};
  w.direction = {0.0, 1.0, 0.0};
  w.default_aero = AeroSection{2.0, {{0.0, 1.5, 0.3, 0.05, 0.0, 3.0, 0.5}}};
  return w;
}

TemporalWindOptions options() { return {2.0, 16, 0.1, 0.001, NewmarkScheme{}}; }

TEST(TemporalWind, StatisticsAndMean) {
  const model::Model m = testing::one_dof_deck(1);
  // With a single step the motion hasn't left its start at rest: the fluctuation is zero and both
  // extremes fall back on the static mean.
  const auto one = temporal_wind(m, turbulence(), wind(), 4, 0.05, 1, options());
  ASSERT_TRUE(one) << one.error().message();
  EXPECT_EQ(one->rms, std::vector<double>(12, 0.0));
  EXPECT_EQ(one->extreme_max, one->mean);
  EXPECT_EQ(one->extreme_min, one->mean);
  EXPECT_EQ(one->mean, *mean_wind_displacements(m, wind()));
  // Results hold six values per node, so entry 7 is the Y displacement of the second node, along
  // the wind.
  EXPECT_GT(one->mean[7], 0.0);

  const auto run = [&] { return *temporal_wind(m, turbulence(), wind(), 4, 0.05, 200, options()); };
  const WindTimeResult a = pool::with_threads(1, run);
  const WindTimeResult b = pool::with_threads(4, run);
  EXPECT_EQ(a.rms, b.rms);
  EXPECT_EQ(a.extreme_max, b.extreme_max);
  EXPECT_GT(a.rms[7], 0.0);
  // The motion starts from zero, so the fluctuation range always contains zero.
  EXPECT_LE(a.fluct_min[7], 0.0);
  EXPECT_GE(a.fluct_max[7], 0.0);
  // Extremes are the static mean plus the fluctuating peak; the two parts are solved separately
  // and then added.
  EXPECT_EQ(a.extreme_max[7], a.mean[7] + a.fluct_max[7]);
  EXPECT_EQ(a.rms[6], 0.0);  // held
  EXPECT_EQ(a.mean, one->mean);
  EXPECT_EQ(a.frequencies.size(), 16u);
}

TEST(TemporalWind, ModelsAndRefusals) {
  // A plane frame (X-Y) under wind along Y, a section without lift or moment.
  model::Model plane = testing::one_dof_deck(1);
  plane.option = model::AnalysisOption::Plane;
  WindField in_plane = wind();
  // Lift acts across both the wind and the bar, out of the X-Y plane, so it's set to zero along
  // with the moment and the slopes.
  in_plane.default_aero = AeroSection{2.0, {{0.0, 1.5, 0.0, 0.0, 0.0, 0.0, 0.0}}};
  const auto plane_run = temporal_wind(plane, turbulence(), in_plane, 1, 0.05, 20, options());
  ASSERT_TRUE(plane_run) << error_text(plane_run);
  EXPECT_GT(plane_run->rms[7], 0.0);

  model::Model cable = testing::one_dof_deck(1);
  testing::add_node(cable, 3, 20.0, 5.0, 10.0);
  cable.supports.push_back({3, testing::kFixed, {}, std::nullopt});
  cable.cables.push_back(model::CableElement{1, 2, 3, 4.9, 1e6, 0.0});
  const std::string cable_text = error_text(temporal_wind(cable, turbulence(), wind(), 1, 0.05, 20, options()));
  // The integrator's refusal is passed on behind a wind prefix; the prefix alone is checked, as
  // the rest is the integrator's own wording.
  EXPECT_EQ(cable_text.rfind("wind: temporal-wind Newmark integration failed - ", 0), 0u) << cable_text;

  const std::string grid = "wind: temporal-synthesis grid invalid - ";
  const model::Model m = testing::one_dof_deck(1);
  // Both the step and the step count are invalid, and the step is reported first, the same order
  // as in the synthesis.
  EXPECT_EQ(error_text(temporal_wind(m, turbulence(), wind(), 1, 0.0, 0, options())),
            grid + "time step dt must be finite and > 0 (got 0)");
  EXPECT_EQ(error_text(temporal_wind(m, turbulence(), wind(), 1, 0.1, 0, options())), grid + "n_steps must be >= 1");
  TemporalWindOptions no_freq = options();
  no_freq.n_freq = 0;
  EXPECT_EQ(error_text(temporal_wind(m, turbulence(), wind(), 1, 0.1, 5, no_freq)),
            grid + "n_freq (number of frequency intervals) must be >= 1");
  // Turning the wind to X leaves no bar to carry it, which is refused rather than answered with a
  // zero response.
  WindField along = wind();
  along.direction = {1.0, 0.0, 0.0};
  EXPECT_EQ(error_text(temporal_wind(m, turbulence(), along, 1, 0.1, 5, options())).rfind("wind: no bar carries", 0),
            0u);
}

}  // namespace
}  // namespace ksn::analysis
