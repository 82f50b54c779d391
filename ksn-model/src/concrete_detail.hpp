// Building blocks shared by the strength, creep and shrinkage laws of the concrete record.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ksn/model/concrete.hpp"

namespace ksn::model::detail {

inline std::size_t cement_index(CementClass cement) { return static_cast<std::size_t>(cement); }

/// Strength-growth coefficient s of EN 1992-1-1 3.1.2.
inline double growth_s(CementClass cement) {
  constexpr double kS[3] = {0.38, 0.25, 0.20};
  return kS[cement_index(cement)];
}

/// Model Code 2010 takes s = 0.2 for every high-strength concrete.
inline double growth_s_mc2010(CementClass cement, double fcm) {
  return fcm > 60.0 ? 0.2 : growth_s(cement);
}

inline double beta_cc(double t, double s) { return std::exp(s * (1.0 - std::sqrt(28.0 / t))); }

/// BPEL strength growth of the high-strength branch, capped at fc28.
inline double bpel_high_strength(double fc28, double t) {
  return std::min(fc28 * t / (1.40 + 0.95 * t), fc28);
}

/// Mean radius in cm; a non-positive value stands for h0 / 20.
inline double mean_radius(const TimeDependentConcrete& c) {
  return c.rm > 0.0 ? c.rm : c.h0 / 20.0;
}

/// Age adjustment for the cement type (EN 1992-1-1 B.9, Model Code 2010).
inline double adjusted_age(double t0, CementClass cement) {
  constexpr double kAlpha[3] = {-1.0, 0.0, 1.0};
  const double alpha = kAlpha[cement_index(cement)];
  return std::max(t0 * std::pow(9.0 / (2.0 + std::pow(t0, 1.2)) + 1.0, alpha), 0.5);
}

/// B3 cement factor alpha1.
inline double b3_alpha1(CementClass cement) {
  constexpr double kA[3] = {0.85, 1.0, 1.1};
  return kA[cement_index(cement)];
}

/// Drying parameters of the B3 model: onset of drying, shrinkage half-time and the
/// unsigned ultimate shrinkage.
struct B3Drying {
  double td = 0.0;
  double tau = 0.0;
  double e_inf = 0.0;

  /// Time function S(x) of drying.
  double s(double x) const { return std::tanh(std::sqrt(std::max(x - td, 0.0) / tau)); }
};

inline B3Drying b3_drying(const TimeDependentConcrete& c) {
  const double fc = c.fck + 8.3;
  B3Drying d;
  d.td = c.jp > 0.0 ? c.jp : std::max(c.ts, 1.0);
  d.tau = c.h0 * c.h0 * 0.085 * std::pow(d.td, -0.08) * std::pow(fc, -0.25);
  d.e_inf = b3_alpha1(c.cement) * (0.019 * std::pow(c.w, 2.1) * std::pow(fc, -0.28) + 270.0) *
            1e-6 * 1.0804720932191663 / std::sqrt((d.tau + d.td) / (0.85 * (d.tau + d.td) + 4.0));
  return d;
}

inline bool is_ec2_high_performance(ConcreteCode code) {
  return code == ConcreteCode::Ec2Bhp1 || code == ConcreteCode::Ec2Bhp2;
}

/// Second variant (silica fume) of the high-performance rules.
inline bool is_silica_fume(ConcreteCode code) {
  return code == ConcreteCode::Bhp2 || code == ConcreteCode::Ec2Bhp2;
}

/// Drying creep strain eps_d(x) of the four high-performance families.
inline double hp_drying_strain(const TimeDependentConcrete& c, double x) {
  const bool ec2_based = is_ec2_high_performance(c.code);
  const bool fume = is_silica_fume(c.code);
  const double k_limit = ec2_based ? 55.0 : 57.0;
  const double k = c.fck < k_limit ? 18.0 : 30.0 - 0.21 * c.fck;
  double size_term = 0.0;
  if (ec2_based) {
    size_term = (fume ? 0.007 : 0.021) * c.h0 * c.h0;
  } else {
    const double rm = mean_radius(c);
    size_term = (fume ? 2.8 : 8.4) * rm * rm;
  }
  const double y = std::max(x - c.ts, 0.0);
  if (y + size_term <= 0.0) return 0.0;
  return k * (72.0 * std::exp(-0.046 * c.fck) + 75.0 - c.rh) * 1e-6 * y / (y + size_term);
}

/// sqrt(y / (a + y)), zero before drying starts.
inline double drying_root(double y, double a) { return y == 0.0 ? 0.0 : std::sqrt(y / (a + y)); }

}  // namespace ksn::model::detail
