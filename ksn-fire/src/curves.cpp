// Exposure curves: construction checks, gas temperatures and convection coefficients.
#include "ksn/fire/curves.hpp"

#include <cmath>
#include <type_traits>

#include "ksn/fiber/composite.hpp"
#include "ksn/text/format.hpp"

namespace ksn::fire {

// Turns fire exposure curves into numbers for a thermal calculation. The factories check constant
// and table curves before building them, and gas_temperature relies on what they checked: a table
// has at least one knot and its times strictly increase, so the interpolation never divides by
// zero. The fixed curves need no data beyond their kind. Error texts come from a compile-time
// branch per variant alternative, with ConstantTemperature as the final else.
std::string ExposureCurveError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, EmptyTable>) {
          return "a user exposure table needs at least one knot";
        } else if constexpr (std::is_same_v<E, NonFiniteKnot>) {
          return text::format("exposure table knot {} is non-finite", e.knot);
        } else if constexpr (std::is_same_v<E, NotIncreasing>) {
          return text::format("exposure table time at knot {} is not strictly increasing", e.knot);
        } else if constexpr (std::is_same_v<E, Convection>) {
          return text::format("convection coefficient {} must be finite and >= 0", e.alpha_c);
        } else {
          return text::format("constant temperature {} must be finite and above absolute zero", e.temperature);
        }
      },
      value);
}

std::expected<ExposureCurve, ExposureCurveError> ExposureCurve::constant(double t_const_c) {
  if (!fiber::valid_temperature(t_const_c)) {
    return std::unexpected(ExposureCurveError{ExposureCurveError::ConstantTemperature{t_const_c}});
  }
  return ExposureCurve{Kind::Constant, t_const_c, {}, 0.0};
}

std::expected<ExposureCurve, ExposureCurveError> ExposureCurve::from_table(std::vector<ExposureKnot> knots,
                                                                          double alpha_c) {
  using Error = ExposureCurveError;
  if (knots.empty()) return std::unexpected(Error{Error::EmptyTable{}});
  if (!(std::isfinite(alpha_c) && alpha_c >= 0.0)) return std::unexpected(Error{Error::Convection{alpha_c}});
  for (std::size_t k = 0; k < knots.size(); ++k) {
    // Knots are checked in order and the first bad one is reported by its zero-based index, so a
    // bad second knot gives 1.
    if (!(std::isfinite(knots[k].first) && fiber::valid_temperature(knots[k].second))) {
      return std::unexpected(Error{Error::NonFiniteKnot{k}});
    }
    // Equal times are refused too: times 0, 10, 10 fail at knot 2, so a sudden jump needs two
    // slightly different times.
    if (k > 0 && !(knots[k].first > knots[k - 1].first)) return std::unexpected(Error{Error::NotIncreasing{k}});
  }
  return ExposureCurve{Kind::Table, 0.0, std::move(knots), alpha_c};
}

double ExposureCurve::gas_temperature(double t_min) const {
  // A NaN compares false here and becomes 0, as a negative time does.
  const double t = t_min > 0.0 ? t_min : 0.0;
  switch (kind) {
    case Kind::Standard:
      return 20.0 + 345.0 * std::log10(8.0 * t + 1.0);
    case Kind::External:
      // The weights 0.687 and 0.313 sum to 1, so the curve starts at 20 °C and levels off at 680
      // °C.
      return 660.0 * (1.0 - 0.687 * std::exp(-0.32 * t) - 0.313 * std::exp(-3.8 * t)) + 20.0;
    case Kind::Hydrocarbon:
      return 1080.0 * (1.0 - 0.325 * std::exp(-0.167 * t) - 0.675 * std::exp(-2.5 * t)) + 20.0;
    case Kind::ModifiedHydrocarbon:
      return 1280.0 * (1.0 - 0.325 * std::exp(-0.167 * t) - 0.675 * std::exp(-2.5 * t)) + 20.0;
    case Kind::Constant:
      return t_const_c;
    case Kind::Table:
      break;
  }
  // With a single knot one of these two returns is taken whatever the time, so the search below
  // has at least two knots.
  if (t <= knots.front().first) return knots.front().second;
  if (t >= knots.back().first) return knots.back().second;
  // The return for late times bounds this search: the last knot lies after t, so k stays in range.
  std::size_t k = 1;
  while (t > knots[k].first) ++k;
  const auto [t0, v0] = knots[k - 1];
  const auto [t1, v1] = knots[k];
  // With knots (0, 20) and (10, 620), t = 5 gives 20 + 5 · 600 / 10 = 320 °C.
  return v0 + (t - t0) * (v1 - v0) / (t1 - t0);
}

double ExposureCurve::alpha_conv() const {
  switch (kind) {
    case Kind::Hydrocarbon:
    case Kind::ModifiedHydrocarbon:
      return 50.0;
    case Kind::Table:
      return alpha_c;
    default:
      return 25.0;
  }
}

}  // namespace ksn::fire
