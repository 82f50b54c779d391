// Temperature-dependent material laws: the hot steels of EN 1992-1-2 §3.2.3, §3.2.4 and
// EN 1993-1-2 §3.2.1, the hot no-tension concrete of EN 1992-1-2 §3.2.2.1, and the concrete
// thermal properties of EN 1992-1-2 §3.3. Temperatures in °C, clamped to [20, 1200].
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace ksn::fiber {

enum class SteelFireKind : std::uint8_t { Reinforcing = 0, Prestressing = 1, Structural = 2 };
/// EN 1992-1-2 class N hot rolled, class N cold worked, class X.
enum class RebarClass : std::uint8_t { HotRolled = 0, ColdWorked = 1, X = 2 };
/// Cold-worked wires and strands of class A or B, quenched and tempered bars.
enum class PrestressClass : std::uint8_t { ColdWorkedA = 0, ColdWorkedB = 1, QuenchedTempered = 2 };

/// (maximum stress level, proportional limit) over the reference strength, and modulus over e_20.
struct SteelReductionFactors {
  double k_strength = 0.0;
  double k_proportional = 0.0;
  double k_e = 0.0;
  bool operator==(const SteelReductionFactors&) const = default;
};

/// One hot steel material.
struct SteelFireMaterial {
  double e_20 = 0.0;
  /// f_yk (reinforcing), β·f_pk (prestressing) or f_y (structural).
  double f_ref = 0.0;
  double eps_t = 0.15;
  double eps_u = 0.20;
  SteelFireKind kind = SteelFireKind::Structural;
  /// A `RebarClass` or a `PrestressClass` by kind; not read for structural steel.
  std::uint8_t steel_class = 0;
  /// eps_t and eps_u from the prestressing strain rows at θ instead of the stored fields.
  bool tabulated_strain_limits = false;
  bool prestressing_thermal_strain = false;
  bool operator==(const SteelFireMaterial&) const = default;
};

SteelReductionFactors rebar_reduction_factors(RebarClass c, double theta);
SteelReductionFactors prestress_reduction_factors(PrestressClass c, double theta);
SteelReductionFactors carbon_steel_reduction_factors(double theta);
/// The factors of a material's kind and class.
SteelReductionFactors steel_reduction_factors(const SteelFireMaterial& m, double theta);

/// The four-branch hot steel curve at one temperature: linear to the proportional limit, an
/// elliptic transition to f_y at eps_y = 0.02, a plateau to eps_t and a linear descent to eps_u.
struct SteelFireLaw {
  double e = 0.0;
  double f_y = 0.0;
  double f_p = 0.0;
  double eps_p = 0.0;
  double eps_y = 0.02;
  double eps_t = 0.0;
  double eps_u = 0.0;
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;

  /// Stress (tension positive, odd) at the mechanical strain `eps`; NaN at a NaN strain.
  double stress(double eps) const;
  /// σ/ε (≥ 0), E at and near zero strain; NaN at a NaN strain.
  double secant(double eps) const;
  /// dσ/dε (even), negative on the descending branch; NaN at a NaN strain.
  double tangent(double eps) const;
};

SteelFireLaw steel_fire_law_at(const SteelFireMaterial& m, double theta);
double steel_thermal_strain(const SteelFireMaterial& m, double theta);

enum class Aggregate : std::uint8_t { Siliceous = 0, Calcareous = 1 };
/// The lower or upper conductivity curve of EN 1992-1-2 §3.3.3.
enum class ConductivityLimit : std::uint8_t { Lower = 0, Upper = 1 };

/// One EN 1992-1-2 concrete.
struct FireMaterial {
  /// Moisture content, % of weight, in [0, 3].
  double moisture_pct = 0.0;
  double rho_20 = 0.0;
  double e_20 = 0.0;
  double fck_20 = 0.0;
  Aggregate aggregate = Aggregate::Siliceous;
  ConductivityLimit conductivity_limit = ConductivityLimit::Lower;
  bool operator==(const FireMaterial&) const = default;
};

/// A field of a hot concrete outside its domain: its name, value and the domain.
struct FireMaterialError {
  std::string field;
  double value = 0.0;
  std::string domain;
  /// The text the user sees, e.g. "rho_20 = -2400 is not a finite number > 0 (kg/m³)".
  std::string message() const;
  bool operator==(const FireMaterialError&) const = default;
};

/// Checks a hot concrete's numbers: moisture_pct in [0, 3] %, rho_20, e_20 and fck_20 finite and
/// > 0. A negative density makes the heat capacity negative, which the explicit heat solver can
/// only answer by halving its step forever.
std::expected<void, FireMaterialError> check_fire_material(const FireMaterial& m);

double concrete_strength_factor(Aggregate a, double theta);
double concrete_peak_strain(double theta);
double concrete_ultimate_strain(double theta);
/// k_E = k_c·0.0025/ε_c1: 1 at 20 °C, 0 at 1200 °C.
double concrete_modulus_factor(Aggregate a, double theta);

/// Stress, secant and tangent at the mechanical strain `eps_e` (tension positive; no tension).
double hot_concrete_stress(const FireMaterial& m, double theta, double eps_e);
double hot_concrete_secant(const FireMaterial& m, double theta, double eps_e);
double hot_concrete_tangent(const FireMaterial& m, double theta, double eps_e);

double concrete_thermal_strain(Aggregate a, double theta);
/// W/(m·K).
double concrete_conductivity(ConductivityLimit limit, double theta);
/// kg/m³.
double concrete_density(const FireMaterial& m, double theta);
/// J/(kg·K) at moisture `moisture_pct` (%), which must lie in [0, 3] (std::logic_error otherwise).
double concrete_specific_heat(double moisture_pct, double theta);

}  // namespace ksn::fiber
