// Time-dependent concrete: the record of a concrete's ageing law (strength, modulus,
// creep and shrinkage in ten code families) and the law evaluations on it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ksn::model {

/// Code family of the creep and shrinkage laws (codes 0..9 in this order).
enum class ConcreteCode : std::uint8_t {
  Ec2 = 0,
  Bpel91 = 1,
  Ceb90 = 2,
  BpelBl = 3,
  Fib2010 = 4,
  AciB3 = 5,
  Bhp1 = 6,
  Bhp2 = 7,
  Ec2Bhp1 = 8,
  Ec2Bhp2 = 9,
};

/// Cement class (codes 0..2 in this order).
enum class CementClass : std::uint8_t {
  Slow = 0,
  Normal = 1,
  Rapid = 2,
};

/// Keyword of a code family: "ec2", "bpel91", "ceb90", "bpel_bl", "fib2010", "aci_b3",
/// "bhp1", "bhp2", "ec2_bhp1", "ec2_bhp2".
std::string_view keyword(ConcreteCode code);
/// Keyword of a cement class: "slow", "normal", "rapid".
std::string_view keyword(CementClass cement);
/// Code family of a word, matched after ASCII lowercasing: its keyword or one of "en1992",
/// "bpel", "ceb", "mc90", "bpelbl", "fib", "b3", "aci", "acib3", "ec2bhp1", "ec2bhp2";
/// absent when unknown.
std::optional<ConcreteCode> concrete_code_from_keyword(std::string_view word);
/// Cement class of a word, matched after ASCII lowercasing: its keyword or "s", "n", "r";
/// absent when unknown.
std::optional<CementClass> cement_class_from_keyword(std::string_view word);

/// Nonlinear-creep amplification of the creep coefficient under a sustained compression
/// `sigma` (MPa) with mean strength `fcm_t0` at loading: 1 when fcm_t0 is not positive or
/// sigma is at most 0.45 fcm_t0, else exp(1.5 (sigma / fcm_t0 - 0.45)).
double nonlinear_creep_factor(double sigma, double fcm_t0);

/// A field of a concrete law outside the domain its formulas hold on: the field's name, its
/// value and the domain, e.g. "rh = 1000 is outside [0, 100] % (relative humidity)".
struct ConcreteError {
  std::string field;
  double value = 0.0;
  std::string domain;

  /// The text the user sees.
  std::string message() const;
};

struct TimeDependentConcrete;

/// Checks every number of a concrete law against its domain, in field order: all finite; fck,
/// h0 and km > 0; rh in [0, 100] %; ts, tpa, w, c, ag >= 0; rho_s in [0, 1]; jb >= 0; rm, n
/// and jp any (a value <= 0 selects their default). The creep and shrinkage formulas hold on
/// these domains only: above 100 % humidity they turn creep negative, and fck or h0 <= 0 have
/// no meaning (the laws take roots and powers of them).
std::expected<void, ConcreteError> check_concrete(const TimeDependentConcrete& concrete);

/// Ageing law of a concrete. Units: MPa, days, `h0` in mm, `rm` in cm, `rh` in percent;
/// strains are dimensionless, shrinkage is shortening-positive and the stresses that
/// enter creep are compression-positive. The field order is part of the canonical text.
struct TimeDependentConcrete {
  /// Code family of the creep and shrinkage laws.
  ConcreteCode code = ConcreteCode::Ec2;
  /// Characteristic strength, MPa (fc28 for the BPEL and BHP families).
  double fck = 0.0;
  /// Cement class.
  CementClass cement = CementClass::Normal;
  /// Ambient relative humidity, percent.
  double rh = 80.0;
  /// Notional size, mm.
  double h0 = 200.0;
  /// BPEL mean radius, cm; a value <= 0 means h0 / 20.
  double rm = 0.0;
  /// Age at the onset of drying, days.
  double ts = 7.0;
  /// Modulus calibration multiplier applied to every modulus.
  double km = 1.0;
  /// Reinforcement ratio of the reduction factor ks.
  double rho_s = 0.0;
  /// Modular ratio of ks; a value <= 0 selects the strength-dependent default.
  double n = 0.0;
  /// Age offset, days, of the autogenous shrinkage of the high-performance families and
  /// of the basic-creep strength of ec2_bhp2.
  double jb = 0.0;
  /// Age at the onset of drying for aci_b3, days; a value <= 0 means max(ts, 1).
  double jp = 0.0;
  /// Maximum heat-treatment temperature, degrees C.
  double theta_max = 20.0;
  /// Heat-treatment time, days.
  double tpa = 0.0;
  /// Water content for aci_b3, kg/m3.
  double w = 0.0;
  /// Cement content for aci_b3, kg/m3.
  double c = 0.0;
  /// Aggregate content for aci_b3, kg/m3.
  double ag = 0.0;
  /// Model material this law belongs to.
  std::optional<std::int64_t> material;
  /// False applies the nonlinear creep amplification.
  bool linear_creep = true;
  /// False suppresses creep in tension.
  bool tensile_creep = true;

  /// Mean strength fcm(t), MPa, at age t days.
  double strength(double t) const;
  /// Modulus E(t), MPa, at age t days (times `km`).
  double modulus(double t) const;
  /// Creep coefficient phi(t, t0) of a load applied at age t0; 0 whenever t <= t0.
  double creep_coefficient(double t, double t0) const;
  /// (ratio, Ec): the reference modulus Ec to which creep strains refer and E(28) / Ec.
  std::pair<double, double> creep_strain_ratio() const;
  /// Creep strain accrued between ages t1 and t2 by a fibre loaded at age t0 under the
  /// sustained stress sigma (MPa, compression positive).
  double creep_strain_increment(double t1, double t2, double t0, double sigma) const;
  /// Free shrinkage strain at age t (shortening positive).
  double shrinkage(double t) const;
  /// Reinforcement reduction factor ks = 1 / (1 + n_eff rho_s).
  double reinforcement_factor() const;
  /// Modular ratio entering ks: `n` when positive, else 15, 9 or 15 by strength band.
  double effective_modular_ratio() const;
};

}  // namespace ksn::model
