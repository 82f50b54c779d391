// Creep coefficient phi(t, t0) of the time-dependent concrete law, per code family.
#include <algorithm>
#include <cmath>

#include "concrete_detail.hpp"
#include "ksn/model/concrete.hpp"

namespace ksn::model {

namespace {

// Computes how much a load applied at age `t0` has crept by age `t`, as a coefficient relative to
// the modulus given by `creep_strain_ratio`. `creep_coefficient` is the entry: it returns zero
// until the load is on, then passes a strictly positive duration `d` to the formula of the code
// family. The formulas rely on that and do not test `d` themselves.
double creep_ec2(const TimeDependentConcrete& c, double t0, double d) {
  const double fcm = c.fck + 8.0;
  const double rh = c.rh;
  const double dry = (1.0 - rh / 100.0) / (0.1 * std::cbrt(c.h0));
  const double bh_core = 1.5 * (1.0 + std::pow(0.012 * rh, 18.0)) * c.h0;
  double phi_rh = 0.0;
  double beta_h = 0.0;
  // The two branches meet without a jump, since every power of 35 / `fcm` is 1 at 35. At `fcm` =
  // 48 the root is about 0.854, which lowers the 1500 cap to about 1281.
  if (fcm <= 35.0) {
    phi_rh = 1.0 + dry;
    beta_h = std::min(bh_core + 250.0, 1500.0);
  } else {
    const double ratio = 35.0 / fcm;
    phi_rh = (1.0 + dry * std::pow(ratio, 0.7)) * std::pow(ratio, 0.2);
    const double a3 = std::sqrt(ratio);
    beta_h = std::min(bh_core + 250.0 * a3, 1500.0 * a3);
  }
  const double beta_fcm = 16.8 / std::sqrt(fcm);
  const double beta_t0 = 1.0 / (0.1 + std::pow(detail::adjusted_age(t0, c.cement), 0.2));
  return phi_rh * beta_fcm * beta_t0 * std::pow(d / (beta_h + d), 0.3);
}

double creep_ceb90(const TimeDependentConcrete& c, double t0, double d) {
  const double fcm = c.fck + 8.0;
  const double rh = c.rh;
  const double phi_rh = 1.0 + (1.0 - rh / 100.0) / (0.46 * std::cbrt(c.h0 / 100.0));
  const double beta_fcm = 5.3 / std::sqrt(fcm / 10.0);
  // The loading age enters as it is here, with no cement adjustment, unlike in `creep_ec2`.
  const double beta_t0 = 1.0 / (0.1 + std::pow(t0, 0.2));
  const double beta_h =
      std::min(150.0 * (1.0 + std::pow(1.2 * rh / 100.0, 18.0)) * c.h0 / 100.0 + 250.0, 1500.0);
  return phi_rh * beta_fcm * beta_t0 * std::pow(d / (beta_h + d), 0.3);
}

double creep_fib2010(const TimeDependentConcrete& c, double t0, double d) {
  const double fcm = c.fck + 8.0;
  const double t0a = detail::adjusted_age(t0, c.cement);
  const double g = 30.0 / t0a + 0.035;
  // The logarithm grows without limit, while the duration factor of the drying part levels off at
  // 1. For `t0a` = 30, `d` = 100 and `fcm` = 38, `g` is 1.035 and the basic part about 0.66.
  const double basic = 1.8 / std::pow(fcm, 0.7) * std::log(g * g * d + 1.0);
  const double a = std::sqrt(35.0 / fcm);
  const double beta_h = std::min(1.5 * c.h0 + 250.0 * a, 1500.0 * a);
  const double gamma = 1.0 / (2.3 + 3.5 / std::sqrt(t0a));
  const double drying = 412.0 / std::pow(fcm, 1.4) * (1.0 - c.rh / 100.0) /
                        std::cbrt(0.1 * c.h0 / 100.0) * (1.0 / (0.1 + std::pow(t0a, 0.2))) *
                        std::pow(d / (beta_h + d), gamma);
  return c.reinforcement_factor() * (basic + drying);
}

double creep_aci_b3(const TimeDependentConcrete& c, double t, double t0, double d) {
  const double fc = c.fck + 8.3;
  const double q2 = 1.854e-4 * std::sqrt(c.c) * std::pow(fc, -0.9);
  double q3 = 0.0;
  double q4 = 0.0;
  // A cement content of zero passes `check_concrete`, so both divisions by it are skipped.
  if (c.c > 0.0) {
    q3 = 0.29 * std::pow(c.w / c.c, 4.0) * q2;
    q4 = 2.03e-5 * std::pow(c.ag / c.c, -0.7);
  }
  const double log_d = std::log(1.0 + std::pow(d, 0.1));
  const double z = std::pow(t0, -0.5) * log_d;
  double q = 0.0;
  if (z > 0.0) {
    const double r = 1.7 * std::pow(t0, 0.12) + 8.0;
    const double qf = 1.0 / (0.086 * std::pow(t0, 2.0 / 9.0) + 1.21 * std::pow(t0, 4.0 / 9.0));
    // A smooth minimum of `qf` and `z`: short loads follow `z`, long ones level off at `qf`. Where
    // the two are equal and `t0` = 28, `r` is about 10.5 and `q` about 0.94 `qf`.
    q = qf * std::pow(1.0 + std::pow(qf / z, r), -1.0 / r);
  }
  const detail::B3Drying dry = detail::b3_drying(c);
  const double e_inf = std::abs(dry.e_inf);
  const double q5 = 0.757 / fc * std::pow(e_inf * 1e6, -0.6);
  const double loss = 1.0 - c.rh / 100.0;
  const double hd_t = 1.0 - loss * dry.s(t);
  const double hd_t0 = 1.0 - loss * dry.s(t0);
  const double diff = std::exp(-8.0 * hd_t) - std::exp(-8.0 * hd_t0);
  // Drying adds creep only if `hd_t` has fallen below `hd_t0`; otherwise the root is not taken. At
  // 100 % humidity both are 1 and the term is zero.
  const double cd = diff > 0.0 ? q5 * std::sqrt(diff) : 0.0;
  // 0.4891671703111018 = ln(1 + 0.01^0.1), the B3 time function at a load duration of
  // 0.01 day: creep is counted from that short-term compliance on.
  const double compliance = q2 * q + q3 * log_d + q4 * std::log(t / t0) + cd -
                            0.4891671703111018 * (q2 / std::sqrt(t0) + q3);
  // The factor 4734 `km` sqrt(`fc`) is the reference modulus `creep_strain_ratio` returns for this
  // family. The division there cancels it, so the two must change together.
  return c.reinforcement_factor() * 4734.0 * c.km * std::sqrt(fc) * compliance;
}

double creep_high_performance(const TimeDependentConcrete& c, double t, double t0, double d) {
  const bool ec2_based = detail::is_ec2_high_performance(c.code);
  const bool fume = detail::is_silica_fume(c.code);
  const double fc0 = ec2_based ? c.strength(t0) : detail::bpel_high_strength(c.fck, t0);
  double b = 1.4;
  double p = 0.4;
  double h = 3.1;
  if (fume) {
    // The Ec2-based variant takes this strength `jb` days before loading, held to a positive age
    // when `jb` exceeds `t0`.
    const double f_basic = ec2_based ? c.strength(std::max(t0 - c.jb, 1e-6)) : fc0;
    b = 3.6 / std::pow(f_basic, 0.37);
    p = 0.37;
    h = 2.8;
  }
  const double sd = std::sqrt(d);
  // Rises from 0 towards `b`, reaching half when sqrt(`d`) equals the exponential term. Without
  // fume and with `fc0` equal to `fck`, that term is about 8.9, so half comes after some 79 days.
  const double basic = b * sd / (p * std::exp(h * fc0 / c.fck) + sd);
  const double k_d = fume ? 1000.0 : 3200.0;
  const double drying =
      k_d * std::max(detail::hp_drying_strain(c, t) - detail::hp_drying_strain(c, t0), 0.0);
  return c.reinforcement_factor() * (basic + drying);
}

double creep_bpel(const TimeDependentConcrete& c, double t0, double d) {
  const double rm = detail::mean_radius(c);
  const double rh = c.rh;
  const double kc = (120.0 - rh) / 30.0 + (2.0 / 3.0) * (100.0 - rh) / (20.0 + rm);
  const double e0 = c.code == ConcreteCode::BpelBl ? 0.2 : 0.4;
  const double sd = std::sqrt(d);
  // Later loading shrinks only the `kc` part, by 100 / 128 at `t0` = 28, while `e0` stays. Half
  // the final value is reached at `d` = 25 `rm`.
  return (kc * 100.0 / (100.0 + t0) + e0) * sd / (sd + 5.0 * std::sqrt(rm));
}

}  // namespace

double TimeDependentConcrete::creep_coefficient(double t, double t0) const {
  if (t <= t0) return 0.0;
  const double d = t - t0;
  switch (code) {
    case ConcreteCode::Ec2:
      return creep_ec2(*this, t0, d);
    case ConcreteCode::Ceb90:
      return creep_ceb90(*this, t0, d);
    case ConcreteCode::Fib2010:
      return creep_fib2010(*this, t0, d);
    case ConcreteCode::AciB3:
      // Both ages are passed, not just the duration, because the drying term compares the states
      // at `t` and `t0`.
      return creep_aci_b3(*this, t, t0, d);
    case ConcreteCode::Bhp1:
    case ConcreteCode::Bhp2:
    case ConcreteCode::Ec2Bhp1:
    case ConcreteCode::Ec2Bhp2:
      return creep_high_performance(*this, t, t0, d);
    case ConcreteCode::Bpel91:
    case ConcreteCode::BpelBl:
      return creep_bpel(*this, t0, d);
  }
  return 0.0;
}

}  // namespace ksn::model
