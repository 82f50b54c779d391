// Module functions around the hereditary creep laws: the observation-date generators, the
// Volterra sums of a stepwise stress history, and two early-age maturity functions.
#include <cmath>
#include <expected>
#include <string_view>
#include <tuple>
#include <vector>

#include "api/concrete.hpp"
#include "core/declare.hpp"
#include "ksn/model/hereditary.hpp"

namespace ksn::py {

namespace {

/// (date, stress jump).
using Pair = std::tuple<double, double>;

std::expected<std::vector<double>, model::HereditaryError> aging_dates(Unchecked t_start, Unchecked t_end, Unchecked d0) {
  return model::aging_date_sequence(t_start, t_end, d0);
}

std::expected<std::vector<double>, model::HereditaryError> construction_dates(Unchecked t_start, Unchecked t_end) {
  return model::construction_date_sequence(t_start, t_end);
}

double volterra_creep(const PyConcrete& concrete, std::vector<Pair> steps, double t) {
  double sum = 0.0;
  for (const auto& [ti, dsigma] : steps) sum += dsigma * concrete.law.creep_coefficient(t, ti);
  return sum;
}

double volterra_creep_increment(const PyConcrete& concrete, std::vector<Pair> steps, double t1, double t2) {
  double sum = 0.0;
  for (const auto& [ti, dsigma] : steps) {
    sum += (concrete.law.creep_coefficient(t2, ti) - concrete.law.creep_coefficient(t1, ti)) * dsigma;
  }
  return sum;
}

/// A curing temperature, °C: at or below absolute zero (-273 °C, the laws' own Kelvin offset,
/// as the fire routines hold it) the Arrhenius factor passes its pole and the maturity base
/// reads a temperature that does not exist, so it is refused by name; NaN passes, to come back
/// as a NaN age, and +inf keeps the factor's limit.
struct AboveAbsoluteZero {
  static constexpr std::string_view text = "a number > -273 (above absolute zero)";
  static constexpr bool admits(double v) { return !(v <= -273.0); }
};
using Temperature = Number<AboveAbsoluteZero>;

/// (temperature, duration): a NaN duration would count as none and give an age that reads as
/// a real one, so it is refused by name; a NaN temperature gives a NaN age.
using TemperatureStep = std::tuple<Temperature, Real>;

double arrhenius_equiv_age(std::vector<TemperatureStep> profile) {
  double sum = -0.0;
  for (const auto& [temperature, duration] : profile) {
    const double weight = std::exp(-(4000.0 / (temperature + 273.0) - 13.65));
    // A negative duration counts as none.
    const double d = duration > 0.0 ? duration.value() : 0.0;
    sum += d * weight;
  }
  return sum;
}

double equivalent_maturity(double tpa, Temperature theta_max, double base) {
  return std::pow(base, theta_max - 20.0) * tpa;
}

}  // namespace

}  // namespace ksn::py

KSN_PY_FUNCTION(aging_dates) = ksn::py::function<"aging_dates(t_start, t_end, d0)", ksn::py::aging_dates>(
    "Aging observation dates over [`t_start`, `t_end`] (days): steps of `d0` doubling every four dates, the\n"
    "last date exactly `t_end` (empty for an empty span).");

KSN_PY_FUNCTION(construction_dates) =
    ksn::py::function<"construction_dates(t_start, t_end)", ksn::py::construction_dates>(
        "Construction observation dates over [`t_start`, `t_end`] (days): equal steps of more than 4 and at\n"
        "most 8 days, the last date exactly `t_end` ([`t_end`] for a span of at most 4 days).");

KSN_PY_FUNCTION(volterra_creep) = ksn::py::function<"volterra_creep(concrete, steps, t)", ksn::py::volterra_creep>(
    "Volterra creep sum Σ Δσ_i·φ(t, t_i) of the stress history `steps` = [(t_i, Δσ_i), ...] against the\n"
    "`Concrete` law (MPa; no modulus divides it).");

KSN_PY_FUNCTION(volterra_creep_increment) =
    ksn::py::function<"volterra_creep_increment(concrete, steps, t1, t2)", ksn::py::volterra_creep_increment>(
        "Increment Σ Δσ_i·(φ(t2, t_i) − φ(t1, t_i)) of the Volterra creep sum between ages `t1` and `t2`.");

KSN_PY_FUNCTION(arrhenius_equiv_age) =
    ksn::py::function<"arrhenius_equiv_age(profile)", ksn::py::arrhenius_equiv_age>(
        "Equivalent age (days) of a temperature profile [(T_i °C, d_i days), ...]:\n"
        "Σ max(d_i, 0)·exp(−(4000/(T_i + 273) − 13.65)). A temperature at or below absolute zero (−273 °C) is\n"
        "refused, naming it.");

KSN_PY_FUNCTION(equivalent_maturity) =
    ksn::py::function<"equivalent_maturity(tpa, theta_max, base)", ksn::py::equivalent_maturity>(
        "Equivalent maturity `tpa`·`base`^(`theta_max` − 20); pass MATURITY_BASE_CREEP or\n"
        "MATURITY_BASE_RELAXATION as `base`. A `theta_max` at or below absolute zero (−273 °C) is refused.");
