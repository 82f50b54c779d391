// Hot concrete: the no-tension stress-strain law of EN 1992-1-2 §3.2.2.1, its strength and
// strain tables, and the thermal properties of EN 1992-1-2 §3.3.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ksn/fiber/fire_tables.hpp"
#include "ksn/fiber/hot_material.hpp"
#include "ksn/text/format.hpp"

namespace ksn::fiber {

namespace {

// Evaluates concrete at a temperature in two independent groups. The mechanical functions read
// strength and strain limits from the fire tables through `hot`, then follow a curve that carries
// compression only, with compressive strain negative; stress, secant and tangent repeat the same
// breakpoints and have to change together. The thermal functions use closed forms, with the
// temperature held to 20–1200 and NaN passed through. No state is kept between calls.
double clamped(double theta) { return std::isnan(theta) ? theta : std::clamp(theta, 20.0, 1200.0); }

struct HotConcrete {
  double fc;
  double eps_c1;
  double eps_cu1;
};

HotConcrete hot(const FireMaterial& m, double theta) {
  return {concrete_strength_factor(m.aggregate, theta) * m.fck_20, concrete_peak_strain(theta),
          concrete_ultimate_strain(theta)};
}

}  // namespace

double concrete_strength_factor(Aggregate a, double theta) {
  return fire_table_value(a == Aggregate::Siliceous ? fire_table::kc_siliceous : fire_table::kc_calcareous, theta);
}

double concrete_peak_strain(double theta) { return fire_table_value(fire_table::eps_c1, theta); }

double concrete_ultimate_strain(double theta) { return fire_table_value(fire_table::eps_cu1, theta); }

// The curve starts with slope 1.5·f_c/eps_c1, so the modulus follows the strength factor and
// varies inversely with the peak strain. At a peak strain of 0.0025 it equals the strength factor;
// at 0.005 it is half of it.
double concrete_modulus_factor(Aggregate a, double theta) {
  return concrete_strength_factor(a, theta) * 0.0025 / concrete_peak_strain(theta);
}

// A NaN temperature or strain has no point on the law: it gives NaN, never a plausible 0.
double hot_concrete_stress(const FireMaterial& m, double theta, double eps_e) {
  if (std::isnan(theta) || std::isnan(eps_e)) return theta + eps_e;
  if (eps_e >= 0.0) return 0.0;
  const HotConcrete c = hot(m, theta);
  const double s = -eps_e;
  if (s <= c.eps_c1) {
    // Written as secant times strain, so the peak stress comes out as −f_c to the last bit.
    const double u = s / c.eps_c1;
    return 3.0 * c.fc / (c.eps_c1 * (2.0 + u * u * u)) * eps_e;
  }
  // Straight descent from −f_c at eps_c1 to zero at eps_cu1. The divisor is positive here, since s
  // lies above eps_c1 and at most at eps_cu1.
  if (s <= c.eps_cu1) return -c.fc * (c.eps_cu1 - s) / (c.eps_cu1 - c.eps_c1);
  return 0.0;
}

double hot_concrete_secant(const FireMaterial& m, double theta, double eps_e) {
  if (std::isnan(theta) || std::isnan(eps_e)) return theta + eps_e;
  // Zero strain is left to the curve, unlike in the stress function: the secant there is the
  // initial slope 1.5·f_c/eps_c1, not 0.
  if (eps_e > 0.0) return 0.0;
  const HotConcrete c = hot(m, theta);
  const double s = -eps_e;
  if (s <= c.eps_c1) {
    const double u = s / c.eps_c1;
    return 3.0 * c.fc / (c.eps_c1 * (2.0 + u * u * u));
  }
  if (s <= c.eps_cu1) return c.fc * (c.eps_cu1 - s) / ((c.eps_cu1 - c.eps_c1) * s);
  return 0.0;
}

double hot_concrete_tangent(const FireMaterial& m, double theta, double eps_e) {
  if (std::isnan(theta) || std::isnan(eps_e)) return theta + eps_e;
  if (eps_e > 0.0) return 0.0;
  const HotConcrete c = hot(m, theta);
  const double s = -eps_e;
  // Softening fibres add no tangent stiffness.
  if (!(s <= c.eps_c1)) return 0.0;
  const double u = s / c.eps_c1;
  const double x = u * u * u;
  // Derivative of 3·f_c·u/(2 + u³) with respect to strain: 1.5·f_c/eps_c1 at u = 0, falling to 0
  // at the peak, u = 1.
  return 6.0 * c.fc * (1.0 - x) / (c.eps_c1 * (2.0 + x) * (2.0 + x));
}

double concrete_thermal_strain(Aggregate a, double theta) {
  const double t = clamped(theta);
  if (std::isnan(t)) return t;
  // The cubic is practically zero at 20 and reaches about 0.01401 at 700, where the constant 0.014
  // takes over.
  if (a == Aggregate::Siliceous) return t <= 700.0 ? -1.8e-4 + 9e-6 * t + 2.3e-11 * t * t * t : 14e-3;
  return t <= 805.0 ? -1.2e-4 + 6e-6 * t + 1.4e-11 * t * t * t : 12e-3;
}

double concrete_conductivity(ConductivityLimit limit, double theta) {
  const double u = clamped(theta) / 100.0;
  if (limit == ConductivityLimit::Lower) return 1.36 - 0.136 * u + 0.0057 * u * u;
  return 2.0 - 0.2451 * u + 0.0107 * u * u;
}

double concrete_density(const FireMaterial& m, double theta) {
  const double t = clamped(theta);
  if (std::isnan(t)) return t;
  // The pieces join without a jump: the ratio is 1 at 115, 0.98 at 200, 0.95 at 400 and 0.88 at
  // 1200.
  double r = 0.0;
  if (t <= 115.0) {
    r = 1.0;
  } else if (t <= 200.0) {
    r = 1.0 - 0.02 * (t - 115.0) / 85.0;
  } else if (t <= 400.0) {
    r = 0.98 - 0.03 * (t - 200.0) / 200.0;
  } else {
    r = 0.95 - 0.07 * (t - 400.0) / 800.0;
  }
  return m.rho_20 * r;
}

double concrete_specific_heat(double moisture_pct, double theta) {
  const double u = moisture_pct;
  // Tested before the temperature, so a moisture outside the range, or NaN, throws even when theta
  // is NaN.
  if (!(u >= 0.0 && u <= 3.0)) {
    throw std::logic_error(text::format(
        "EN 1992-1-2 §3.3.2(2) defines c_p.peak only for moisture contents 0–3 % (got {} %)", u));
  }
  const double t = clamped(theta);
  if (std::isnan(t)) return t;
  if (t <= 100.0) return 900.0;
  if (t <= 200.0) {
    if (u == 0.0) return 900.0 + (t - 100.0);
    // Moist concrete jumps from 900 to this peak just above 100, holds it to 115, then runs
    // linearly to 1000 at 200. For 3 % the peak is 2020, and halfway down, at 157.5, the value is
    // 1510.
    const double peak = u <= 1.5 ? 900.0 + 570.0 * u / 1.5 : 1470.0 + 550.0 * (u - 1.5) / 1.5;
    if (t <= 115.0) return peak;
    return peak + (t - 115.0) * (1000.0 - peak) / 85.0;
  }
  if (t <= 400.0) return 1000.0 + (t - 200.0) / 2.0;
  return 1100.0;
}

}  // namespace ksn::fiber
