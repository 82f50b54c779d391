// Fire exposure curves: gas temperature against time (minutes, °C) and the convection
// coefficient of the exposed surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ksn::fire {

/// Why a curve could not be built (variants in this order).
struct ExposureCurveError {
  struct EmptyTable {
    bool operator==(const EmptyTable&) const = default;
  };
  struct NonFiniteKnot {
    std::size_t knot = 0;
    bool operator==(const NonFiniteKnot&) const = default;
  };
  struct NotIncreasing {
    std::size_t knot = 0;
    bool operator==(const NotIncreasing&) const = default;
  };
  struct Convection {
    double alpha_c = 0.0;
    bool operator==(const Convection&) const = default;
  };
  struct ConstantTemperature {
    double temperature = 0.0;
    bool operator==(const ConstantTemperature&) const = default;
  };

  using Variant = std::variant<EmptyTable, NonFiniteKnot, NotIncreasing, Convection, ConstantTemperature>;
  Variant value;

  /// The text the user sees.
  std::string message() const;

  bool operator==(const ExposureCurveError&) const = default;
};

/// A (time in minutes, temperature in °C) knot of a user table.
using ExposureKnot = std::pair<double, double>;

/// One exposure curve: the standard (ISO 834), external, hydrocarbon and modified hydrocarbon
/// curves of EN 1991-1-2 and French tunnel practice, a constant gas temperature, or a table.
struct ExposureCurve {
  enum class Kind : std::uint8_t { Standard, External, Hydrocarbon, ModifiedHydrocarbon, Constant, Table };
  Kind kind = Kind::Standard;
  /// The gas temperature of a `Constant` curve.
  double t_const_c = 0.0;
  /// The knots of a `Table`, times strictly increasing.
  std::vector<ExposureKnot> knots;
  /// The convection coefficient of a `Table` (W/(m²·K)).
  double alpha_c = 0.0;

  static ExposureCurve of_kind(Kind kind) { return ExposureCurve{kind, 0.0, {}, 0.0}; }
  /// A constant gas temperature, finite and above absolute zero (−273 °C).
  static std::expected<ExposureCurve, ExposureCurveError> constant(double t_const_c);
  /// A piecewise linear table, constant beyond its extreme knots.
  static std::expected<ExposureCurve, ExposureCurveError> from_table(std::vector<ExposureKnot> knots, double alpha_c);

  /// Gas temperature (°C) at `t_min` minutes; negative and NaN times read as 0.
  double gas_temperature(double t_min) const;
  /// Convection coefficient (W/(m²·K)): 25, 50 for the hydrocarbon curves, a table's own.
  double alpha_conv() const;

  bool operator==(const ExposureCurve&) const = default;
};

}  // namespace ksn::fire
