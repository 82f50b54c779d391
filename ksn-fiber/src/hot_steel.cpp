// Hot steel: reduction factors by kind and class, the four-branch stress-strain curve of
// EN 1993-1-2 §3.2.1 (also used by EN 1992-1-2 §3.2.3 and §3.2.4) and the free thermal strain.
#include <algorithm>
#include <cmath>

#include "ksn/fiber/fire_tables.hpp"
#include "ksn/fiber/hot_material.hpp"

namespace ksn::fiber {

namespace {

// Builds a steel curve for one temperature, then evaluates it at any strain. The reduction factors
// are picked by kind and class, `steel_fire_law_at` scales the reference properties with them and
// derives the ellipse constants, and the member functions of `SteelFireLaw` read those constants
// without the temperature. The curve is the same in tension and compression, so they work on the
// strain's magnitude; `stress` restores the sign.
SteelReductionFactors factors(const FireColumn& ky, const FireColumn& kp, const FireColumn& ke, double theta) {
  return {fire_table_value(ky, theta), fire_table_value(kp, theta), fire_table_value(ke, theta)};
}

// Magnitude of the stress beyond the proportional limit at s = |eps| > eps_p.
double plastic_stress(const SteelFireLaw& l, double s) {
  if (s < l.eps_y) {
    if (!(l.a > 0.0)) return l.f_y;
    const double r = l.eps_y - s;
    // Elliptic arc that leaves the elastic line at f_p and arrives flat at f_y when s = eps_y. The
    // `max` keeps rounding from putting a negative number under the root.
    return l.f_p - l.c + (l.b / l.a) * std::sqrt(std::max(0.0, l.a * l.a - r * r));
  }
  if (s <= l.eps_t) return l.f_y;
  if (s < l.eps_u) return l.f_y * (1.0 - (s - l.eps_t) / (l.eps_u - l.eps_t));
  return 0.0;
}

}  // namespace

SteelReductionFactors rebar_reduction_factors(RebarClass c, double theta) {
  namespace t = fire_table;
  switch (c) {
    case RebarClass::HotRolled:
      return factors(t::rebar_hot_ky, t::rebar_hot_kp, t::rebar_hot_ke, theta);
    case RebarClass::ColdWorked:
      return factors(t::rebar_cold_ky, t::rebar_cold_kp, t::rebar_cold_ke, theta);
    // Class X shares the return after the switch, which also takes a value matching no enumerator.
    case RebarClass::X:
      break;
  }
  return factors(t::rebar_x_ky, t::rebar_x_kp, t::rebar_x_ke, theta);
}

SteelReductionFactors prestress_reduction_factors(PrestressClass c, double theta) {
  namespace t = fire_table;
  switch (c) {
    // Classes A and B differ in the strength table alone; the other two columns are shared.
    case PrestressClass::ColdWorkedA:
      return factors(t::prestress_cw_a_ky, t::prestress_cw_kp, t::prestress_cw_ke, theta);
    case PrestressClass::ColdWorkedB:
      return factors(t::prestress_cw_b_ky, t::prestress_cw_kp, t::prestress_cw_ke, theta);
    case PrestressClass::QuenchedTempered:
      break;
  }
  return factors(t::prestress_qt_ky, t::prestress_qt_kp, t::prestress_qt_ke, theta);
}

SteelReductionFactors carbon_steel_reduction_factors(double theta) {
  return factors(fire_table::carbon_ky, fire_table::carbon_kp, fire_table::carbon_ke, theta);
}

SteelReductionFactors steel_reduction_factors(const SteelFireMaterial& m, double theta) {
  switch (m.kind) {
    case SteelFireKind::Reinforcing:
      // The meaning of `steel_class` depends on `kind`: the same number selects a rebar class here
      // and a prestressing class below. Structural steel ignores it.
      return rebar_reduction_factors(static_cast<RebarClass>(m.steel_class), theta);
    case SteelFireKind::Prestressing:
      return prestress_reduction_factors(static_cast<PrestressClass>(m.steel_class), theta);
    case SteelFireKind::Structural:
      break;
  }
  return carbon_steel_reduction_factors(theta);
}

SteelFireLaw steel_fire_law_at(const SteelFireMaterial& m, double theta) {
  const SteelReductionFactors k = steel_reduction_factors(m, theta);
  SteelFireLaw l;
  l.e = k.k_e * m.e_20;
  l.f_y = k.k_strength * m.f_ref;
  l.f_p = k.k_proportional * m.f_ref;
  l.eps_y = 0.02;
  if (m.tabulated_strain_limits) {
    l.eps_t = fire_table_value(fire_table::prestress_eps_t, theta);
    l.eps_u = fire_table_value(fire_table::prestress_eps_u, theta);
  } else {
    l.eps_t = m.eps_t;
    l.eps_u = m.eps_u;
  }
  // Without stiffness the division for eps_p is impossible. Setting eps_p equal to eps_y leaves no
  // strain on the ellipse, so its constants are not needed: stress is e·s up to 0.02, then the
  // plateau.
  if (!(l.e > 0.0)) {
    l.eps_p = 0.02;
    return l;
  }
  l.eps_p = l.f_p / l.e;
  const double de = l.eps_y - l.eps_p;
  const double df = l.f_y - l.f_p;
  const double den = de * l.e - 2.0 * df;
  // With e = 100 GPa, f_y = 300 MPa and f_p = 100 MPa, eps_p is 0.001 and c is about 26.7 MPa; b
  // is then about 226.7 MPa, and f_p − c + b returns 300 MPa at eps_y. If f_p equals f_y, c and b
  // are zero and the arc is flat.
  l.c = df > 0.0 && den > 0.0 ? df * df / den : 0.0;
  l.a = std::sqrt(std::max(0.0, de * (de + l.c / l.e)));
  l.b = std::sqrt(std::max(0.0, l.c * de * l.e + l.c * l.c));
  return l;
}

// A NaN strain passes none of the branch tests and would read as past the ultimate strain (0): it
// gives NaN, as the secant does and as the hot concrete law does.
double SteelFireLaw::stress(double eps) const {
  if (std::isnan(eps)) return eps;
  const double s = std::abs(eps);
  const double magnitude = s <= eps_p ? e * s : plastic_stress(*this, s);
  return eps < 0.0 ? -magnitude : magnitude;
}

double SteelFireLaw::secant(double eps) const {
  const double s = std::abs(eps);
  // Covers zero strain too, which would otherwise divide 0 by 0. NaN falls through to the division
  // and stays NaN.
  if (s <= eps_p) return e;
  return plastic_stress(*this, s) / s;
}

double SteelFireLaw::tangent(double eps) const {
  if (std::isnan(eps)) return eps;
  const double s = std::abs(eps);
  if (s <= eps_p) return e;
  if (s < eps_y) {
    if (!(a > 0.0)) return 0.0;
    const double r = eps_y - s;
    const double root = a * a - r * r;
    // Slope of the arc, falling to zero at eps_y where r vanishes; a vanishing root gives 0
    // instead of a division by zero.
    return root > 0.0 ? r * (b / a) / std::sqrt(root) : 0.0;
  }
  if (s <= eps_t) return 0.0;
  // The descending branch reports its true negative slope, whereas the hot concrete tangent
  // returns 0 while softening.
  if (s < eps_u) return -f_y / (eps_u - eps_t);
  return 0.0;
}

double steel_thermal_strain(const SteelFireMaterial& m, double theta) {
  if (std::isnan(theta)) return theta;
  const double t = std::clamp(theta, 20.0, 1200.0);
  if (m.prestressing_thermal_strain) return -2.016e-4 + 1.0e-5 * t + 0.4e-8 * t * t;
  // Zero at 20 and about 0.011 at 750; the plateau holds 0.011 until the last line, which starts
  // from the same value at 860.
  if (t <= 750.0) return -2.416e-4 + 1.2e-5 * t + 0.4e-8 * t * t;
  if (t <= 860.0) return 0.011;
  return -0.0062 + 2e-5 * t;
}

}  // namespace ksn::fiber
