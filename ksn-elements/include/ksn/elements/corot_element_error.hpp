// Refusals of the co-rotational beam element: one kind and one value, each with the text
// the user reads inside the analysis error that reports the bar.
#pragma once

#include <cstdint>
#include <string>

namespace ksn::elements {

/// @brief A state the co-rotational element cannot evaluate.
struct CorotElementError {
  /// The refusal; the enumerator's value is its code.
  enum class Kind : std::uint8_t {
    /// The deformed chord is shorter than 1e-6 of the reference length; value ln/l0.
    ChordCollapsed = 0,
    /// The mean rotated y axis lies along the chord; value |e1 x p|.
    AuxiliaryParallel = 1,
    /// A local deformational rotation exceeds 0.7; value the larger |s|.
    LocalRotationGuard = 2,
    /// A nodal rotation vector reaches pi - 0.04; value its norm.
    RotationChartLimit = 3,
  };

  Kind kind = Kind::ChordCollapsed;
  double value = 0.0;

  /// @brief The numeric code of the kind (0..3).
  std::uint8_t code() const { return static_cast<std::uint8_t>(kind); }

  /// The display text of the refusal.
  std::string message() const;

  bool operator==(const CorotElementError&) const = default;
};

}  // namespace ksn::elements
