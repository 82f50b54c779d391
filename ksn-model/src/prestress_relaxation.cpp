// Relaxation of prestressing steel (EN 1992-1-1 3.3.2) and the equivalent time at which a
// cumulative loss is reached, used to restart relaxation after a reset.
#include <algorithm>
#include <cmath>

#include "ksn/model/prestress.hpp"

namespace ksn::model {

namespace {

struct RelaxationConstants {
  double k;  ///< exponent factor
  double c;  ///< code factor times rho1000 in percent
};

RelaxationConstants constants(RelaxationClass cls) {
  switch (cls) {
    case RelaxationClass::Class1:
      return {6.7, 43.12};
    case RelaxationClass::Class2:
      return {9.1, 1.65};
    case RelaxationClass::Class3:
      return {8.0, 7.92};
  }
  return {0.0, 0.0};
}

}  // namespace

double relaxation_loss(RelaxationClass cls, double sigma_pi, double fpk, double t_hours) {
  if (t_hours <= 0.0) return 0.0;
  const RelaxationConstants rc = constants(cls);
  const double mu = std::min(sigma_pi / fpk, 1.0);
  return sigma_pi * rc.c * std::exp(rc.k * mu) * std::pow(t_hours / 1000.0, 0.75 * (1.0 - mu)) *
         1e-5;
}

double relaxation_equivalent_time(RelaxationClass cls, double sigma_pi, double fpk, double loss,
                                  std::optional<double> t_cap) {
  double cap = 1e9;
  if (t_cap) cap = *t_cap > 0.0 ? *t_cap : 500000.0;
  if (loss <= 0.0) return 0.0;
  if (sigma_pi <= 0.0 || fpk <= 0.0) return cap;
  if (loss >= relaxation_loss(cls, sigma_pi, fpk, cap)) return cap;
  double lo = 0.0;
  double hi = cap;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2.0;
    if (loss > relaxation_loss(cls, sigma_pi, fpk, mid)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return (lo + hi) / 2.0;
}

}  // namespace ksn::model
