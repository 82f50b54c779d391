// Domains of numeric arguments: a body declares a number's domain as its parameter type
// (`Positive dt`, `Ratios xis`), so extraction refuses a value outside it, naming the parameter
// and the value, before the body runs; the check stands in the entry point's declaration, not
// in its body. A plain `double` takes every value, as `Unchecked` does: a domain is declared only
// where no engine check speaks of the value and a value outside it would mislead.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace ksn::py {

/// A value outside its parameter's domain, thrown by a kind's conversion. The call's binding
/// turns it into ValueError "{callable}: {parameter}{where} must be {domain}, got {value}".
struct OutsideDomain {
  std::string_view domain;
  double value;
  /// Where the value sits inside the argument, outermost first ("[2]", "[1][0]"); empty
  /// for the argument itself. Containers prepend their index as the refusal passes out.
  std::string where = {};
};

/// A domain: the text completing "must be …" and the test a value passes.
template <class D>
concept Domain = requires(double v) {
  { D::text } -> std::convertible_to<std::string_view>;
  { D::admits(v) } -> std::same_as<bool>;
};

/// The common domains. An entry point with a narrower one (HHT alpha in [-1/3, 0]) declares
/// its own struct of the same shape beside its row.
namespace domain {
/// Every value, NaN included: for a number the engine itself checks, whose refusal text and
/// order of checks are the engine's own, or that carries NaN on purpose.
struct Any {
  static constexpr std::string_view text = "any number";
  static constexpr bool admits(double) { return true; }
};
/// Any number but NaN, since NaN never means a value (an infinite one may, as an unbounded cap).
struct NotNaN {
  static constexpr std::string_view text = "a number";
  static constexpr bool admits(double v) { return !std::isnan(v); }
};
/// Any number but NaN and +inf: for a value whose -inf shares the meaning of every finite value
/// below some bound (a frequency or step <= 0), while +inf has none.
struct BelowInfinity {
  static constexpr std::string_view text = "a number < inf";
  static constexpr bool admits(double v) { return v < std::numeric_limits<double>::infinity(); }
};
/// Any number >= 0, +inf included (a damping ratio past every finite one reads as they do; an LM3
/// clearance that covers the whole line leaves no accompanying load).
struct AtLeastZero {
  static constexpr std::string_view text = "a number >= 0";
  static constexpr bool admits(double v) { return v >= 0.0; }
};
/// Any number not below zero, NaN included: for a length, load, modulus or coefficient whose
/// negative value a formula would turn into a plausible number of the wrong sign, while NaN comes
/// back as NaN and +inf as the formula's limit.
struct NotBelowZero {
  static constexpr std::string_view text = "a number >= 0";
  static constexpr bool admits(double v) { return !(v < 0.0); }
};
struct Finite {
  static constexpr std::string_view text = "a finite number";
  static constexpr bool admits(double v) { return std::isfinite(v); }
};
struct Positive {
  static constexpr std::string_view text = "a finite number > 0";
  static constexpr bool admits(double v) { return std::isfinite(v) && v > 0.0; }
};
struct NonNegative {
  static constexpr std::string_view text = "a finite number >= 0";
  static constexpr bool admits(double v) { return std::isfinite(v) && v >= 0.0; }
};
struct Ratio {
  static constexpr std::string_view text = "a finite number in [0, 1]";
  static constexpr bool admits(double v) { return v >= 0.0 && v <= 1.0; }
};
struct Percent {
  static constexpr std::string_view text = "a finite number in [0, 100]";
  static constexpr bool admits(double v) { return v >= 0.0 && v <= 100.0; }
};
}  // namespace domain

/// A number of domain D; it reads as a `double` wherever the body uses it.
template <Domain D>
class Number {
 public:
  /// An unset number (0), for containers that fill their elements afterwards.
  constexpr Number() = default;

  /// `v`, or OutsideDomain when D does not admit it.
  static Number checked(double v) {
    if (!D::admits(v)) throw OutsideDomain{D::text, v};
    Number n;
    n.value_ = v;
    return n;
  }

  constexpr operator double() const { return value_; }
  constexpr double value() const { return value_; }

 private:
  double value_ = 0.0;
};

/// A list of numbers each of domain D; it is the `std::vector<double>` the engine takes
/// (derived, so that it passes as a span, a const reference or by move without a copy).
template <Domain D>
struct Numbers : std::vector<double> {};

/// A table (a list of rows) of numbers each of domain D, as the engine's rows of numbers.
template <Domain D>
struct NumberTable : std::vector<std::vector<double>> {};

using Unchecked = Number<domain::Any>;
using Real = Number<domain::NotNaN>;
using Finite = Number<domain::Finite>;
using Positive = Number<domain::Positive>;
using NonNegative = Number<domain::NonNegative>;
using Ratio = Number<domain::Ratio>;
using Percent = Number<domain::Percent>;
using Uncheckeds = Numbers<domain::Any>;
using Reals = Numbers<domain::NotNaN>;
using Finites = Numbers<domain::Finite>;
using Positives = Numbers<domain::Positive>;
using NonNegatives = Numbers<domain::NonNegative>;
using Ratios = Numbers<domain::Ratio>;
using FiniteTable = NumberTable<domain::Finite>;

template <class K>
inline constexpr bool is_domain_kind = false;
template <Domain D>
inline constexpr bool is_domain_kind<Number<D>> = true;
template <Domain D>
inline constexpr bool is_domain_kind<Numbers<D>> = true;
template <Domain D>
inline constexpr bool is_domain_kind<NumberTable<D>> = true;

}  // namespace ksn::py
