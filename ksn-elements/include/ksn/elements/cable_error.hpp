// Failures of the elastic-catenary cable kernel: one tagged value per fault, each with the
// text the user reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace ksn::elements {

/// A failure of the catenary kernel or of the cable element built on it. Payload texts are
/// fixed literals, so building an error never allocates.
struct CableError {
  /// An input is NaN or infinite; `name` is the input's name ("dx", "l0", "p.x", ...).
  struct NonFinite {
    std::string_view name;
    bool operator==(const NonFinite&) const = default;
  };
  /// Axial rigidity not strictly positive.
  struct NonPositiveEa {
    double value;
    bool operator==(const NonPositiveEa&) const = default;
  };
  /// Unstrained length (or chord length of the surrogate) not strictly positive.
  struct NonPositiveL0 {
    double value;
    bool operator==(const NonPositiveL0&) const = default;
  };
  /// Negative weight per unstrained length.
  struct NegativeWeight {
    double value;
    bool operator==(const NegativeWeight&) const = default;
  };
  /// The chord is (nearly) vertical: the horizontal projection vanishes against the length scale.
  struct VerticalChord {
    double horizontal;
    double scale;
    bool operator==(const VerticalChord&) const = default;
  };
  /// The chord is at least 5 % longer than the unstrained length.
  struct OverStretched {
    double chord;
    double admissible;
    bool operator==(const OverStretched&) const = default;
  };
  /// A weightless cable whose chord does not exceed its unstrained length.
  struct WeightlessSlack {
    double chord;
    double l0;
    bool operator==(const WeightlessSlack&) const = default;
  };
  /// An iterative solver stopped without converging after `iterations` steps.
  struct NotConverged {
    std::uint64_t iterations;
    std::string_view solver;
    bool operator==(const NotConverged&) const = default;
  };
  /// The tension-control search found no sign change of the tension error on [lower, upper].
  struct BracketFailed {
    double lower;
    double upper;
    bool operator==(const BracketFailed&) const = default;
  };
  /// A prescribed tension not strictly positive.
  struct NonPositiveTarget {
    double value;
    bool operator==(const NonPositiveTarget&) const = default;
  };

  using Kind =
      std::variant<NonFinite, NonPositiveEa, NonPositiveL0, NegativeWeight, VerticalChord,
                   OverStretched, WeightlessSlack, NotConverged, BracketFailed, NonPositiveTarget>;

  Kind kind;

  /// The display text of the failure.
  std::string message() const;

  bool operator==(const CableError&) const = default;
};

}  // namespace ksn::elements
