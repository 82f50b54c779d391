// Why a linear combination or a min/max envelope of the states of a results record is
// refused, with the text the user reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace ksn::analysis {

/// A refused `combine_cases`, `combine` or `envelope`.
struct ResultsAlgebraError {
  /// The operation refused, which opens the text ("combine: " or "envelope: ").
  enum class Operation : std::uint8_t { Combine, Envelope };

  /// A term names a position past the last state, a combination has no term, or a state has
  /// fewer bars than the first state.
  struct CaseOutOfRange {};
  /// The envelope has no combination.
  struct NoCombination {};
  /// The combinations of an envelope differ in shape.
  struct ShapeMismatch {};
  /// A term names a state that is not superposable.
  struct NotSuperposable {
    std::size_t case_pos = 0;
    /// What the state is: the minimum or the maximum of an envelope, or a state of a
    /// nonlinear analysis or of staged construction.
    enum class Kind : std::uint8_t { EnvelopeMin, EnvelopeMax, Nonlinear } kind = Kind::Nonlinear;
  };
  /// A factor of a combination is NaN or infinite.
  struct NonFiniteFactor {
    std::size_t combination = 0;
    std::size_t term = 0;
    double factor = 0.0;
  };

  /// A combined value is not finite: finite factors carried it past the largest double (or a
  /// named state holds a non-finite value).
  struct NonFiniteValue {
    std::size_t combination = 0;
    /// What the value is ("displacement dz of node 3", "end force Mz at the origin of bar 2").
    std::string quantity;
    double value = 0.0;
  };

  using Variant = std::variant<CaseOutOfRange, NoCombination, ShapeMismatch, NotSuperposable,
                               NonFiniteFactor, NonFiniteValue>;

  Operation operation = Operation::Combine;
  Variant why;

  /// The text the user sees.
  std::string message() const;
};

}  // namespace ksn::analysis
