// Strength, modulus, reference modulus and creep-strain increment of the time-dependent
// concrete law, plus the keywords of its code families and cement classes.
#include "ksn/model/concrete.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "concrete_detail.hpp"
#include "ksn/text/keyword.hpp"

namespace ksn::model {

namespace {

// Converts keywords to code families and cement classes and back, and evaluates the strength,
// modulus and creep strain of a law at a given age. Each method branches on `code` and only reads
// the law's fields, so calls may come in any order. `creep_strain_increment` brings the parts
// together: it scales creep coefficients by a stress factor taken from `strength` and divides by
// the reference modulus from `creep_strain_ratio`.
constexpr std::array<std::string_view, 10> kCodeWords = {"ec2",      "bpel91",  "ceb90", "bpel_bl",
                                                         "fib2010",  "aci_b3",  "bhp1",  "bhp2",
                                                         "ec2_bhp1", "ec2_bhp2"};
constexpr std::array<std::string_view, 3> kCementWords = {"slow", "normal", "rapid"};

/// Further words that select a code family or a cement class.
constexpr std::array<std::pair<std::string_view, ConcreteCode>, 11> kCodeAliases = {{
    {"en1992", ConcreteCode::Ec2},
    {"bpel", ConcreteCode::Bpel91},
    {"ceb", ConcreteCode::Ceb90},
    {"mc90", ConcreteCode::Ceb90},
    {"bpelbl", ConcreteCode::BpelBl},
    {"fib", ConcreteCode::Fib2010},
    {"b3", ConcreteCode::AciB3},
    {"aci", ConcreteCode::AciB3},
    {"acib3", ConcreteCode::AciB3},
    {"ec2bhp1", ConcreteCode::Ec2Bhp1},
    {"ec2bhp2", ConcreteCode::Ec2Bhp2},
}};
constexpr std::array<std::pair<std::string_view, CementClass>, 3> kCementAliases = {{
    {"s", CementClass::Slow},
    {"n", CementClass::Normal},
    {"r", CementClass::Rapid},
}};

/// The value of `lower` among the canonical words (indexed by value) and the aliases.
template <class E, std::size_t N, std::size_t M>
std::optional<E> match_word(const std::string& lower, const std::array<std::string_view, N>& words,
                            const std::array<std::pair<std::string_view, E>, M>& aliases) {
  // The index is cast straight to the enumerator, and `keyword` indexes the same arrays, so words
  // must stay in the order of the enum's values. "bpel_bl" at index 3 stands for the enumerator of
  // value 3.
  for (std::size_t i = 0; i < N; ++i) {
    if (lower == words[i]) return static_cast<E>(i);
  }
  for (const auto& [word, value] : aliases) {
    if (lower == word) return value;
  }
  return std::nullopt;
}

}  // namespace

std::string_view keyword(ConcreteCode code) { return kCodeWords[static_cast<std::size_t>(code)]; }

std::string_view keyword(CementClass cement) {
  return kCementWords[static_cast<std::size_t>(cement)];
}

// Case is ignored but nothing is trimmed, so "EC2" matches while " ec2" gives nullopt.
std::optional<ConcreteCode> concrete_code_from_keyword(std::string_view word) {
  return match_word(text::ascii_lower(word), kCodeWords, kCodeAliases);
}

std::optional<CementClass> cement_class_from_keyword(std::string_view word) {
  return match_word(text::ascii_lower(word), kCementWords, kCementAliases);
}

double nonlinear_creep_factor(double sigma, double fcm_t0) {
  // The negated test also catches a NaN strength, and zero never reaches the division.
  if (!(fcm_t0 > 0.0)) return 1.0;
  // Nonlinear creep above 0.45 fcm(t0): the coefficient grows as exp(1.5 (k - 0.45)).
  const double k = std::max(sigma / fcm_t0, 0.45);
  // Stress ratios up to 0.45, tension included, give exactly 1. A ratio of 0.6 gives exp(1.5 *
  // 0.15), about 1.25.
  return std::exp(1.5 * (k - 0.45));
}

double TimeDependentConcrete::effective_modular_ratio() const {
  // Zero or a negative `n` asks for the ratio to be derived from `fck`.
  if (n > 0.0) return n;
  // The 9 band covers only 60 <= fck < 80; the highest grades fall back to 15.
  if (fck < 60.0) return 15.0;
  if (fck < 80.0) return 9.0;
  return 15.0;
}

double TimeDependentConcrete::reinforcement_factor() const {
  // With a ratio of 15 and `rho_s` = 0.01 this is 1 / 1.15, about 0.87; without steel it is 1.
  return 1.0 / (1.0 + effective_modular_ratio() * rho_s);
}

double TimeDependentConcrete::strength(double t) const {
  // Zero and negative ages are evaluated at a tiny positive age.
  t = std::max(t, 1e-6);
  const double fcm = fck + 8.0;
  switch (code) {
    case ConcreteCode::Ec2:
    case ConcreteCode::Ceb90:
    case ConcreteCode::Ec2Bhp1:
    case ConcreteCode::Ec2Bhp2:
      return fcm * detail::beta_cc(t, detail::growth_s(cement));
    case ConcreteCode::Fib2010:
      return fcm * detail::beta_cc(t, detail::growth_s_mc2010(cement, fcm));
    case ConcreteCode::Bpel91:
    case ConcreteCode::BpelBl:
      // At t = 28 the denominator is 4.76 + 23.24 = 28, so the curve reaches `fck` there; the
      // minimum holds it at that value afterwards.
      if (fck <= 40.0) return std::min(fck * t / (4.76 + 0.83 * t), fck);
      return detail::bpel_high_strength(fck, t);
    case ConcreteCode::AciB3: {
      const double fc = fck + 8.3;
      // No cap here: the curve passes `fc` slightly at 28 days (28 / 27.8) and tends to `fc` /
      // 0.85.
      return fc * t / (4.0 + 0.85 * t);
    }
    case ConcreteCode::Bhp1:
    case ConcreteCode::Bhp2:
      return detail::bpel_high_strength(fck, t);
  }
  return 0.0;
}

double TimeDependentConcrete::modulus(double t) const {
  t = std::max(t, 1e-6);
  const double fcm = fck + 8.0;
  double e = 0.0;
  switch (code) {
    case ConcreteCode::Ec2:
    case ConcreteCode::Ec2Bhp1:
    case ConcreteCode::Ec2Bhp2:
      e = 22000.0 * std::pow(fcm / 10.0, 0.3) *
          std::pow(detail::beta_cc(t, detail::growth_s(cement)), 0.3);
      break;
    case ConcreteCode::Ceb90:
      e = 21500.0 * std::cbrt(fcm / 10.0) * std::sqrt(detail::beta_cc(t, detail::growth_s(cement)));
      break;
    case ConcreteCode::Fib2010:
      e = 21500.0 * std::cbrt(fcm / 10.0) *
          std::sqrt(detail::beta_cc(t, detail::growth_s_mc2010(cement, fcm)));
      break;
    case ConcreteCode::Bpel91:
    case ConcreteCode::BpelBl:
    case ConcreteCode::Bhp1:
    case ConcreteCode::Bhp2:
      // The modulus inherits the plateau of the strength: `fck` = 27 gives 11000 * 3 = 33000 from
      // 28 days on, before `km`.
      e = 11000.0 * std::cbrt(strength(t));
      break;
    case ConcreteCode::AciB3: {
      const double fc = fck + 8.3;
      e = 4734.0 * std::sqrt(fc) * std::sqrt(t / (4.0 + 0.85 * t));
      break;
    }
  }
  // `km` is applied here for every family, so callers must not apply it again.
  return km * e;
}

// The second value is the modulus that turns a creep coefficient into strain; the first relates
// the 28-day modulus to it and is set to 1 outside the Ec2 family.
std::pair<double, double> TimeDependentConcrete::creep_strain_ratio() const {
  switch (code) {
    case ConcreteCode::Ec2:
    case ConcreteCode::Ec2Bhp1:
    case ConcreteCode::Ec2Bhp2: {
      // Creep strains of this family refer to the tangent modulus 1.05 Ecm.
      const double ec = 1.05 * 22000.0 * km * std::pow((fck + 8.0) / 10.0, 0.3);
      return {modulus(28.0) / ec, ec};
    }
    case ConcreteCode::AciB3:
      return {1.0, 4734.0 * km * std::sqrt(fck + 8.3)};
    default:
      return {1.0, modulus(28.0)};
  }
}

double TimeDependentConcrete::creep_strain_increment(double t1, double t2, double t0,
                                                     double sigma) const {
  // Negative stress is tension.
  if (sigma < 0.0 && !tensile_creep) return 0.0;
  // Coefficients are zero up to `t0`, so a step that straddles the loading age counts only the
  // part after it.
  double p2 = creep_coefficient(t2, t0);
  double p1 = creep_coefficient(t1, t0);
  if (!linear_creep) {
    const double amp = nonlinear_creep_factor(sigma, strength(t0));
    p1 *= amp;
    p2 *= amp;
  }
  // With stress 10, coefficients 1.0 and 1.5 and modulus 33000, the increment is 10 * 0.5 / 33000,
  // about 1.5e-4.
  return sigma * (p2 - p1) / creep_strain_ratio().second;
}

}  // namespace ksn::model
