// Free shrinkage strain eps(t) of the time-dependent concrete law, per code family
// (shortening positive).
#include <algorithm>
#include <cmath>

#include "concrete_detail.hpp"
#include "ksn/model/concrete.hpp"

namespace ksn::model {

namespace {

/// EN 1992-1-1 Table 3.3 coefficient kh, linear between the tabulated notional sizes.
double ec2_kh(double h0) {
  // Sizes of 100 or less, or 500 or more, take the end value and are not extrapolated.
  if (h0 <= 100.0) return 1.0;
  if (h0 >= 500.0) return 0.7;
  if (h0 <= 200.0) return 1.0 + (h0 - 100.0) / 100.0 * (0.85 - 1.0);
  // Each segment starts from the value at its lower end: h0 = 250 gives 0.85 + 0.5 * (0.75 - 0.85)
  // = 0.80.
  if (h0 <= 300.0) return 0.85 + (h0 - 200.0) / 100.0 * (0.75 - 0.85);
  return 0.75 + (h0 - 300.0) / 200.0 * (0.70 - 0.75);
}

// Takes the humidity in percent. rh = 80 gives 1.55 * (1 - 0.512) = 0.756, and rh = 100 gives 0.
double humidity_factor(double rh) {
  const double r = rh / 100.0;
  return 1.55 * (1.0 - r * r * r);
}

// Adds two parts that run on different clocks: drying on y, the time since ts, and autogenous
// shrinkage on the age t, so the second is already present before drying starts.
double shrinkage_ec2(const TimeDependentConcrete& c, double t, double y) {
  constexpr double kDs1[3] = {467.5, 561.0, 748.0};
  constexpr double kDs2[3] = {0.13, 0.12, 0.11};
  const std::size_t i = detail::cement_index(c.cement);
  const double fcm = c.fck + 8.0;
  // The test on y avoids 0 / 0 when h0 is zero as well.
  const double beta_ds = y == 0.0 ? 0.0 : y / (y + 0.04 * std::pow(c.h0, 1.5));
  const double drying = kDs1[i] * std::exp(-kDs2[i] * fcm / 10.0) * 1e-6 * humidity_factor(c.rh) *
                        ec2_kh(c.h0) * beta_ds;
  // The max drops this part for fck up to 10, where it would otherwise turn negative.
  const double autogenous =
      2.5 * std::max(c.fck - 10.0, 0.0) * 1e-6 * (1.0 - std::exp(-0.2 * std::sqrt(t)));
  return drying + autogenous;
}

double shrinkage_ceb90(const TimeDependentConcrete& c, double y) {
  constexpr double kBetaSc10[3] = {40.0, 50.0, 80.0};
  const double fcm = c.fck + 8.0;
  // Above 99 % the concrete swells.
  const double beta_rh = c.rh < 99.0 ? humidity_factor(c.rh) : -0.25;
  const double beta_s = detail::drying_root(y, 0.035 * c.h0 * c.h0);
  // With fck = 30 and the second cement class this is (9.0 - 3.8) * 50 + 160 = 420, times 1e-6.
  const double eps0 =
      ((9.0 - fcm / 10.0) * kBetaSc10[detail::cement_index(c.cement)] + 160.0) * 1e-6;
  return eps0 * beta_rh * beta_s;
}

double shrinkage_fib2010(const TimeDependentConcrete& c, double t, double y) {
  constexpr double kAlphaAs[3] = {800.0, 700.0, 600.0};
  constexpr double kDs1[3] = {550.0, 660.0, 880.0};
  constexpr double kDs2[3] = {0.13, 0.12, 0.12};
  const std::size_t i = detail::cement_index(c.cement);
  const double f = (c.fck + 8.0) / 10.0;
  const double autogenous =
      kAlphaAs[i] * std::pow(f / (6.0 + f), 2.5) * 1e-6 * (1.0 - std::exp(-0.2 * std::sqrt(t)));
  const double drying = kDs1[i] * std::exp(-kDs2[i] * f) * 1e-6 * humidity_factor(c.rh) *
                        detail::drying_root(y, 0.035 * c.h0 * c.h0);
  return c.reinforcement_factor() * (autogenous + drying);
}

// Takes the age t and not the drying time, because B3Drying::s subtracts its own onset td, which
// may come from jp instead of ts.
double shrinkage_aci_b3(const TimeDependentConcrete& c, double t) {
  const detail::B3Drying dry = detail::b3_drying(c);
  const double r = c.rh / 100.0;
  // The two branches meet at r = 0.98, where both give 0.0588. The line then falls to -0.2 at r =
  // 1, which is swelling.
  const double kh = r <= 0.98 ? 1.0 - r * r * r : 12.7404 - 12.9404 * r;
  return c.reinforcement_factor() * dry.e_inf * kh * dry.s(t);
}

// Autogenous shrinkage counts from jb, while the drying part receives the plain t because
// hp_drying_strain subtracts ts itself.
double shrinkage_high_performance(const TimeDependentConcrete& c, double t) {
  const double x = std::max(t - c.jb, 0.0);
  double autogenous = 0.0;
  if (x < 28.0) {
    const double f =
        (detail::is_ec2_high_performance(c.code) ? c.strength(x)
                                                 : detail::bpel_high_strength(c.fck, x)) /
        c.fck;
    // Written negated so that an undefined ratio (fck = 0) propagates instead of reading 0.
    if (!(f < 0.1)) autogenous = (2.2 * f - 0.2) * (c.fck - 20.0) * 1e-6;
  } else {
    // At x = 28 the factor is about 1.98, close to the 2.0 that a strength ratio of 1 gives in the
    // branch above. It tends to 2.8 with time.
    autogenous = (2.8 - 1.1 * std::exp(-x / 96.0)) * (c.fck - 20.0) * 1e-6;
  }
  return c.reinforcement_factor() * (autogenous + detail::hp_drying_strain(c, t));
}

double shrinkage_bpel(const TimeDependentConcrete& c, double t) {
  const double rm = detail::mean_radius(c);
  const double eps_r = (100.0 - c.rh) * (6.0 + 80.0 / (10.0 + 3.0 * rm)) * 1e-6;
  const auto r = [rm](double x) { return x / (x + 9.0 * rm); };
  // Subtracting r at ts makes the strain start from zero at the onset of drying, and the max holds
  // it at zero for earlier ages.
  return eps_r * std::max(r(t) - r(std::max(c.ts, 0.0)), 0.0);
}

}  // namespace

// Clamps the age and the drying time at zero before dispatching, so the square roots of t in the
// laws stay defined for a negative t.
double TimeDependentConcrete::shrinkage(double t) const {
  t = std::max(t, 0.0);
  const double y = std::max(t - ts, 0.0);
  switch (code) {
    case ConcreteCode::Ec2:
      return shrinkage_ec2(*this, t, y);
    case ConcreteCode::Ceb90:
      return shrinkage_ceb90(*this, y);
    case ConcreteCode::Fib2010:
      return shrinkage_fib2010(*this, t, y);
    case ConcreteCode::AciB3:
      return shrinkage_aci_b3(*this, t);
    case ConcreteCode::Bhp1:
    case ConcreteCode::Bhp2:
    case ConcreteCode::Ec2Bhp1:
    case ConcreteCode::Ec2Bhp2:
      return shrinkage_high_performance(*this, t);
    case ConcreteCode::Bpel91:
    case ConcreteCode::BpelBl:
      return shrinkage_bpel(*this, t);
  }
  return 0.0;
}

}  // namespace ksn::model
