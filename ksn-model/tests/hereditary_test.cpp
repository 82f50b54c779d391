// Kelvin-chain fit, coefficient interpolation and the creep observation-date generators.
#include "ksn/model/hereditary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using ksn::model::ConcreteCode;
using ksn::model::HereditaryError;
using ksn::model::KelvinChain;
using ksn::model::KelvinGrids;
using ksn::model::TimeDependentConcrete;

// Exercises concrete creep from several sides: the dates at which it is observed, a least-squares
// solver that admits no negative coefficient, the Kelvin chain fitted on grids of ages,
// retardation times and durations, and the values read back from such a chain. Calls that may
// refuse return a result tested for success before it is dereferenced, and refusals are mostly
// compared by their full message. Expected numbers come from small cases worked by hand, except in
// the fit over all code families, where the creep law itself is the reference.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares element by element with an absolute tolerance. The size check is an ASSERT so that the
// loop cannot index past the end of a shorter result; it leaves only this helper, and the calling
// test goes on with its next statement.
void expect_dates(const std::vector<double>& got, const std::vector<double>& want,
                  const std::string& label) {
  ASSERT_EQ(got.size(), want.size()) << label;
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(got[i], want[i], 1e-12) << label << " #" << i;
}

// ---------------------------------------------------------------------------------------
// Date generators
// ---------------------------------------------------------------------------------------

TEST(HereditaryDates, ConstructionSequences) {
  struct Case {
    double start, end;
    std::vector<double> dates;
  };
  // Every case agrees with equal steps of at most 8 days: 20 days give three steps of 20/3, 16
  // give two of 8, 9 give two of 4.5, while 4 and 5 stay whole. An empty span gives no date at
  // all, and the start itself is never listed.
  const std::vector<Case> cases = {
      {0.0, 0.0, {}},           {10.0, 12.0, {12.0}},
      {10.0, 14.0, {14.0}},     {0.0, 20.0, {20.0 / 3.0, 40.0 / 3.0, 20.0}},
      {0.0, 16.0, {8.0, 16.0}}, {3.0, 12.0, {7.5, 12.0}},
      {100.0, 105.0, {105.0}},
  };
  for (const auto& c : cases) {
    const auto got = ksn::model::construction_date_sequence(c.start, c.end);
    ASSERT_TRUE(got) << c.start << " " << c.end;
    expect_dates(*got, c.dates, std::to_string(c.start) + ".." + std::to_string(c.end));
    if (!got->empty()) {
      EXPECT_EQ(got->back(), c.end);  // exactly the end, not a sum of steps
    }
  }
}

TEST(HereditaryDates, AgingSequences) {
  struct Case {
    double start, end, d0;
    std::vector<double> dates;
  };
  // The increment starts at d0 and doubles after every four dates, and the last date is cut to the
  // end. From 0 to 40 the steps are four of 1, four of 2, four of 4, then one of 8 reaching 36;
  // the next would reach 44 and is cut to 40. A seed longer than the span, 2 against 0.5, leaves
  // the end alone.
  const std::vector<Case> cases = {
      {0.0, 5.0, 1.0, {1, 2, 3, 4, 5}},
      {0.0, 40.0, 1.0, {1, 2, 3, 4, 6, 8, 10, 12, 16, 20, 24, 28, 36, 40}},
      {3.0, 3.0, 1.0, {}},
      {10.0, 11.0, 0.25, {10.25, 10.5, 10.75, 11.0}},
      {0.0, 0.5, 2.0, {0.5}},
  };
  for (const auto& c : cases) {
    const auto got = ksn::model::aging_date_sequence(c.start, c.end, c.d0);
    ASSERT_TRUE(got);
    expect_dates(*got, c.dates, std::to_string(c.end));
  }
}

TEST(HereditaryDates, AgingIncrementStopsDoubling) {
  // After 4 x 31 dates the increment stays at 2^31 d0.
  const auto got = ksn::model::aging_date_sequence(0.0, 1e12, 1.0);
  ASSERT_TRUE(got);
  const double cap = std::ldexp(1.0, 31);
  // Guards the fixed indices below. The first 124 dates cover about 8.6e9 days, and the remaining
  // span at 2^31 a step adds some 460 more, so the list is long enough.
  ASSERT_GT(got->size(), 130u);
  // The step leading to index i is 2^min(i / 4, 31). Index 124 is the first with 124 / 4 = 31;
  // index 129 would give 32 and shows the cap. The dates are whole numbers below 2^53, so exact
  // comparison is sound.
  EXPECT_EQ((*got)[124] - (*got)[123], cap);
  EXPECT_EQ((*got)[129] - (*got)[128], cap);
  // Index 123 still belongs to the group before, since 123 / 4 = 30 in integer division.
  EXPECT_EQ((*got)[123] - (*got)[122], std::ldexp(1.0, 30));
}

TEST(HereditaryDates, Refusals) {
  struct Case {
    const char* label;
    std::expected<std::vector<double>, HereditaryError> result;
    std::string text;
  };
  // Some cases break two rules at once and so fix the order of the checks: a backward span is
  // reported before a zero seed, and a NaN seed before a NaN end. A NaN bound is not reported as
  // backward, because comparisons with NaN are false; it gets the message about finite dates or
  // spans.
  const std::vector<Case> cases = {
      {"construction backward", ksn::model::construction_date_sequence(5.0, 4.0),
       "date generator span goes backward: t_end 4 < t_start 5 (days)"},
      {"aging backward", ksn::model::aging_date_sequence(2.5, -1.0, 1.0),
       "date generator span goes backward: t_end -1 < t_start 2.5 (days)"},
      {"aging zero seed", ksn::model::aging_date_sequence(0.0, 10.0, 0.0),
       "aging seed increment d0 must be strictly positive, got 0"},
      {"aging negative seed", ksn::model::aging_date_sequence(0.0, 10.0, -0.5),
       "aging seed increment d0 must be strictly positive, got -0.5"},
      {"aging NaN seed", ksn::model::aging_date_sequence(0.0, 10.0, kNaN),
       "aging seed increment d0 must be strictly positive, got NaN"},
      {"aging backward before seed", ksn::model::aging_date_sequence(5.0, 4.0, 0.0),
       "date generator span goes backward: t_end 4 < t_start 5 (days)"},
      {"aging overflow", ksn::model::aging_date_sequence(0.0, 1e18, 1.0),
       "aging seed increment d0 (span/d0 ratio overflows the generator) must be strictly positive, "
       "got 1"},
      // Finite steps never reach an end that is not finite: it is named, not the seed.
      {"aging unbounded", ksn::model::aging_date_sequence(0.0, kInf, 0.5),
       "aging dates: t_end must be a finite date (days), got inf"},
      {"aging NaN end", ksn::model::aging_date_sequence(0.0, kNaN, 0.5),
       "aging dates: t_end must be a finite date (days), got NaN"},
      {"aging NaN start", ksn::model::aging_date_sequence(kNaN, 10.0, 0.5),
       "aging dates: t_start must be a finite date (days), got NaN"},
      {"aging start at -inf", ksn::model::aging_date_sequence(-kInf, 10.0, 0.5),
       "aging dates: t_start must be a finite date (days), got -inf"},
      {"aging NaN seed before a NaN end", ksn::model::aging_date_sequence(0.0, kNaN, kNaN),
       "aging seed increment d0 must be strictly positive, got NaN"},
      {"construction unbounded", ksn::model::construction_date_sequence(0.0, kInf),
       "date generator span cannot be stepped: t_end inf - t_start 0 is not a finite span of at most "
       "800000 days"},
      {"construction NaN", ksn::model::construction_date_sequence(kNaN, 10.0),
       "date generator span cannot be stepped: t_end 10 - t_start NaN is not a finite span of at most "
       "800000 days"},
  };
  for (const auto& c : cases) {
    // Must stop the test on failure, since reading error() from a result that holds a value is
    // undefined.
    ASSERT_FALSE(c.result) << c.label;
    EXPECT_EQ(c.result.error().message(), c.text) << c.label;
  }
}

TEST(HereditaryDates, AgingOverflowLimit) {
  // 100001 dates may be handed out; the next one short of the end is refused.
  const double d0 = 1.0;
  // Adds the same 100001 increments the generator takes, giving an end it reaches exactly on its
  // last permitted date. The sum is about 2.1e14, below 2^53, so no rounding creeps in.
  double x = 0.0;
  for (std::size_t i = 0; i <= 100000; ++i)
    x += std::ldexp(d0, static_cast<int>(std::min<std::size_t>(i / 4, 31)));
  const auto at_limit = ksn::model::aging_date_sequence(0.0, x, d0);
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->size(), 100001u);
  // One day further needs a 100002nd date, so the whole request is refused instead of returning a
  // truncated list.
  EXPECT_FALSE(ksn::model::aging_date_sequence(0.0, x + 1.0, d0));
}

// ---------------------------------------------------------------------------------------
// Non-negative least squares
// ---------------------------------------------------------------------------------------

TEST(KelvinNnls, DropsNegativeColumnAndRefitsTheRest) {
  // Unconstrained least squares gives (2, -1) exactly; without column 1 the best c0
  // minimises (c0 - 2)^2 + 1 + (c0 - 1)^2, so c0 = 1.5.
  const std::vector<std::vector<double>> rows = {{1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}};
  const auto x = ksn::model::fit_nonnegative_coefficients(rows, {2.0, -1.0, 1.0}, 2);
  ASSERT_TRUE(x);
  ASSERT_EQ(x->size(), 2u);
  EXPECT_NEAR((*x)[0], 1.5, 1e-9);
  // A dropped column must hold an exact zero, not a small remainder, hence no tolerance here.
  EXPECT_EQ((*x)[1], 0.0);
}

TEST(KelvinNnls, RemovesOnlyTheMostNegativeColumnPerPass) {
  // Unconstrained least squares gives (3, -1, -3). Dropping column 2 alone, the normal
  // equations [[6, 1], [1, 1]] c = [8, 2] give c = (6/5, 4/5): column 1 comes back positive.
  // (Dropping both negative columns at once would give 4/3 on column 0.)
  const std::vector<std::vector<double>> rows = {{1, 1, 0}, {0, 0, 1}, {2, 0, 1}, {1, 0, 1}};
  // The target is met exactly by (3, -1, -3): the third row, for instance, gives 2 * 3 - 3 = 3.
  // Two columns are therefore negative in the first pass, and -3 is the one to go.
  const auto x = ksn::model::fit_nonnegative_coefficients(rows, {2.0, -3.0, 3.0, 0.0}, 3);
  ASSERT_TRUE(x);
  EXPECT_NEAR((*x)[0], 1.2, 1e-9);
  EXPECT_NEAR((*x)[1], 0.8, 1e-9);
  EXPECT_EQ((*x)[2], 0.0);
}

TEST(KelvinNnls, DegeneratesWhenEveryColumnIsDropped) {
  // The single coefficient would be the mean of -1 and -2, that is -1.5. Dropping it leaves no
  // column, which is an error and not an all-zero answer.
  const auto x = ksn::model::fit_nonnegative_coefficients({{1.0}, {1.0}}, {-1.0, -2.0}, 1);
  ASSERT_FALSE(x);
  EXPECT_EQ(x.error().message(),
            "Kelvin-chain fit degenerated: no non-negative Dirichlet series fits the compliance on "
            "the given retardation times");
}

TEST(KelvinNnls, RecoversAnExactPositiveSeries) {
  const std::vector<double> taus = {1.0, 30.0, 1000.0};
  const std::vector<double> truth = {0.3, 0.8, 1.1};
  std::vector<std::vector<double>> rows;
  std::vector<double> y;
  // Geometric sampling gives 24 durations, from a tenth of the shortest retardation time to nearly
  // twenty times the longest, so each of the three terms is seen both rising and saturated.
  for (double d = 0.1; d < 20000.0; d *= 1.7) {
    std::vector<double> row;
    double v = 0.0;
    for (std::size_t k = 0; k < taus.size(); ++k) {
      row.push_back(1.0 - std::exp(-d / taus[k]));
      // The target is built from the very row entries handed to the solver, so an exact solution
      // exists and no column needs dropping.
      v += truth[k] * row.back();
    }
    rows.push_back(row);
    y.push_back(v);
  }
  const auto x = ksn::model::fit_nonnegative_coefficients(rows, y, 3);
  ASSERT_TRUE(x);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR((*x)[k], truth[k], 1e-6) << k;
}

// ---------------------------------------------------------------------------------------
// Chain fit
// ---------------------------------------------------------------------------------------

TEST(KelvinChainFit, DefaultGrids) {
  const KelvinGrids g = KelvinChain::default_grids();
  // The ages double from 7 to 1792, but the last is 3650, not 3584.
  EXPECT_EQ(g.ages, (std::vector<double>{1, 3, 7, 14, 28, 56, 112, 224, 448, 896, 1792, 3650}));
  ASSERT_EQ(g.taus.size(), 15u);
  // Half-decade steps from 10^-2 to 10^5: seven decades give 14 steps and hence 15 values.
  EXPECT_NEAR(g.taus[0], 0.01, 1e-15);
  EXPECT_NEAR(g.taus[1], std::pow(10.0, -1.5), 1e-15);
  EXPECT_NEAR(g.taus[14], 1e5, 1e-9);
  ASSERT_EQ(g.durations.size(), 64u);
  EXPECT_NEAR(g.durations.front(), 0.01, 1e-15);
  EXPECT_NEAR(g.durations.back(), 30000.0, 1e-8);
  // The 64 durations are evenly spaced in logarithm, so neighbours share the ratio (30000 /
  // 0.01)^(1/63).
  EXPECT_NEAR(g.durations[1] / g.durations[0], std::pow(3e6, 1.0 / 63.0), 1e-12);
}

TEST(KelvinChainFit, GridRefusals) {
  TimeDependentConcrete c;
  c.fck = 30.0;
  const KelvinGrids good = KelvinChain::default_grids();
  struct Case {
    const char* label;
    KelvinGrids grids;
    std::string text;
  };
  std::vector<Case> cases;
  // Each case edits a fresh copy of the default grids, so its message can only come from the edit
  // made there.
  auto with = [&](const char* label, auto edit, std::string text) {
    KelvinGrids g = good;
    edit(g);
    cases.push_back({label, g, std::move(text)});
  };
  with(
      "repeated tau",
      [](KelvinGrids& g) {
        g.taus = {1.0, 1.0};
      },
      "taus grid must be non-empty and strictly ascending");
  with(
      "zero age",
      [](KelvinGrids& g) {
        g.ages = {0.0, 28.0};
      },
      "ages must be strictly positive, got 0");
  with(
      "negative tau",
      [](KelvinGrids& g) {
        g.taus = {-2.5, 1.0};
      },
      "taus must be strictly positive, got -2.5");
  with(
      "empty durations", [](KelvinGrids& g) { g.durations.clear(); },
      "durations grid must be non-empty and strictly ascending");
  with(
      "descending ages",
      [](KelvinGrids& g) {
        g.ages = {28.0, 7.0};
      },
      "ages grid must be non-empty and strictly ascending");
  // Infinity in last place is both ascending and positive, so only the finiteness check can catch
  // it.
  with(
      "infinite last retardation time",
      [](KelvinGrids& g) {
        g.taus = {1.0, 10.0, kInf};
      },
      "taus grid must hold finite values, got inf");
  // A NaN between two neighbours fails the ascending comparison, which is why the ordering message
  // appears and not the one on finite values.
  with(
      "NaN tau",
      [](KelvinGrids& g) {
        g.taus = {1.0, kNaN, 10.0};
      },
      "taus grid must be non-empty and strictly ascending");
  // A single value has no neighbour to be compared with, so it passes the ordering check and is
  // stopped by the one on sign.
  with(
      "lone NaN duration", [](KelvinGrids& g) { g.durations = {kNaN}; },
      "durations must be strictly positive, got NaN");
  // Ages are checked before taus, and both checks of one grid before the next grid.
  with(
      "ages before taus",
      [](KelvinGrids& g) {
        g.ages = {-1.0};
        g.taus = {};
      },
      "ages must be strictly positive, got -1");
  for (const auto& k : cases) {
    const auto chain = KelvinChain::fit(c, k.grids);
    ASSERT_FALSE(chain) << k.label;
    EXPECT_EQ(chain.error().message(), k.text) << k.label;
  }
}

TEST(KelvinChainFit, ReproducesTheLawOfEveryFamily) {
  // The chain stands in for the code law in creep steps: on the fit grid it stays within
  // 2.5 % of the long-term coefficient, with non-negative coefficients only.
  const KelvinGrids g = KelvinChain::default_grids();
  // Walks the code families by their enumerator values 0 to 9; a family added beyond these needs a
  // larger bound to be covered.
  for (int code = 0; code < 10; ++code) {
    TimeDependentConcrete c;
    c.code = static_cast<ConcreteCode>(code);
    c.fck = 40.0;
    c.rh = 60.0;
    c.w = 180.0;
    c.c = 400.0;
    c.ag = 1800.0;
    const auto chain = KelvinChain::fit_default(c);
    ASSERT_TRUE(chain) << code;
    ASSERT_EQ(chain->coeffs.size(), g.ages.size());
    EXPECT_EQ(chain->taus, g.taus);
    EXPECT_EQ(chain->ages, g.ages);
    for (std::size_t i = 0; i < g.ages.size(); ++i) {
      const double t0 = g.ages[i];
      ASSERT_EQ(chain->coeffs[i].size(), g.taus.size());
      for (const double a : chain->coeffs[i]) EXPECT_GE(a, 0.0);
      // The tolerance is absolute and fixed per loading age, taken at 30000 days, the longest grid
      // duration. Short durations, where the coefficient is small, are thus held to the same
      // margin and not to 2.5 % of their own value.
      const double tol = 0.025 * c.creep_coefficient(t0 + 30000.0, t0);
      for (const double d : g.durations) {
        // Loading happens at a grid age, so the chain uses that age's own row and the difference
        // measures the fit alone, without interpolation error.
        EXPECT_NEAR(chain->compliance(t0 + d, t0), c.creep_coefficient(t0 + d, t0), tol)
            << ksn::model::keyword(c.code) << " t0 " << t0 << " d " << d;
      }
    }
  }
}

TEST(KelvinChainFit, DegeneratesOnANegativeLaw) {
  // A reinforcement ratio below -1/n_eff makes ks, hence every creep coefficient, negative:
  // no non-negative series fits it.
  TimeDependentConcrete c;
  c.code = ConcreteCode::Bhp2;
  c.fck = 60.0;
  c.rho_s = -10.0 / 9.0;  // n_eff 9: ks = 1 / (1 - 10) < 0
  KelvinGrids g{{7.0, 28.0}, {1.0, 100.0}, {1.0, 10.0, 100.0, 1000.0}};
  const auto chain = KelvinChain::fit(c, g);
  ASSERT_FALSE(chain);
  // Checks the kind of error and not its text, which the solver test above already fixes.
  EXPECT_TRUE(std::holds_alternative<HereditaryError::FitDegenerated>(chain.error().kind));
}

// ---------------------------------------------------------------------------------------
// Interpolation, chain value, fresh state
// ---------------------------------------------------------------------------------------

KelvinChain hand_chain() {
  // The second row is three times the first, so an interpolated value shows its weight directly: 1
  // + 2w for the first coefficient and 2 + 4w for the second.
  KelvinChain ch;
  ch.taus = {1.0, 10.0};
  ch.ages = {10.0, 1000.0};
  ch.coeffs = {{1.0, 2.0}, {3.0, 6.0}};
  return ch;
}

TEST(KelvinChainCoeffs, InterpolatesInLogAge) {
  const KelvinChain ch = hand_chain();
  // Ages outside the grid take the nearest end row unchanged; nothing is extrapolated.
  EXPECT_EQ(ch.coeffs_at(5.0), (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(ch.coeffs_at(10.0), (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(ch.coeffs_at(5000.0), (std::vector<double>{3.0, 6.0}));
  const auto mid = ch.coeffs_at(std::sqrt(10.0 * 1000.0));  // geometric mean: w = 1/2
  ASSERT_EQ(mid.size(), 2u);
  EXPECT_NEAR(mid[0], 2.0, 1e-12);
  EXPECT_NEAR(mid[1], 4.0, 1e-12);
  // log10 of the age is 1.5 between 1 and 3, so w = 0.5 / 2 and the first coefficient is 1 + 2 / 4
  // = 1.5.
  const auto quarter = ch.coeffs_at(std::pow(10.0, 1.5));  // w = 1/4
  EXPECT_NEAR(quarter[0], 1.5, 1e-12);

  KelvinChain uneven = ch;
  uneven.ages = {10.0, 100.0, 1000.0};
  uneven.coeffs = {{1.0, 2.0, 9.0}, {3.0, 6.0}, {5.0}};
  EXPECT_EQ(uneven.coeffs_at(30.0).size(), 2u);  // the shorter of the bracketing rows
  EXPECT_EQ(uneven.coeffs_at(300.0).size(), 1u);
  EXPECT_EQ(uneven.coeffs_at(100.0)[0], 3.0);  // a grid age brackets from below
  // A NaN age must come out as NaN and not be clamped to an end row, which would hide the bad
  // input.
  EXPECT_TRUE(std::isnan(ch.coeffs_at(kNaN)[0]));
}

TEST(KelvinChainCoeffs, ChainValue) {
  KelvinChain ch;
  ch.taus = {1.0, 10.0, 100.0};
  ch.ages = {10.0};
  ch.coeffs = {{0.5, 1.0}};  // shorter than taus: the sum stops with the coefficients
  // The value is zero at loading and before it. Without that cut-off, 1 - exp(1) at one day before
  // loading would give a negative first term.
  EXPECT_EQ(ch.compliance(10.0, 10.0), 0.0);
  EXPECT_EQ(ch.compliance(9.0, 10.0), 0.0);
  EXPECT_NEAR(ch.compliance(15.0, 10.0), 0.5 * (1.0 - std::exp(-5.0)) + (1.0 - std::exp(-0.5)),
              1e-15);
  // After a long time every exponential has died out and the sum of the coefficients remains, 0.5
  // + 1.0.
  EXPECT_NEAR(ch.compliance(1e6, 10.0), 1.5, 1e-12);
  // The coefficients of the loading age are used, not those of the current age.
  const KelvinChain two = hand_chain();
  // Row one sums to 1 + 2 = 3; using the age 1e7 would pick the last row and give 9.
  EXPECT_NEAR(two.compliance(1e7, 10.0), 3.0, 1e-12);
}

TEST(KelvinChainCoeffs, FreshState) {
  const auto st = hand_chain().state();
  EXPECT_EQ(st.taus, (std::vector<double>{1.0, 10.0}));
  // A new state holds one zero per retardation time in both lists.
  EXPECT_EQ(st.partial, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(st.target, (std::vector<double>{0.0, 0.0}));
}

}  // namespace
