// The error of the fibre-section engine.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

namespace ksn::fiber {

/// Why a fibre-section computation failed (variants in this order).
struct FiberEngineError {
  struct NoFiber {
    bool operator==(const NoFiber&) const = default;
  };
  struct NonFiniteFiber {
    std::size_t index = 0;
    bool operator==(const NonFiniteFiber&) const = default;
  };
  struct NegativeArea {
    std::size_t index = 0;
    bool operator==(const NegativeArea&) const = default;
  };
  struct LawIndex {
    std::size_t fiber = 0;
    std::size_t law = 0;
    std::size_t count = 0;
    bool operator==(const LawIndex&) const = default;
  };
  /// A non-finite input: "strain plane", "curvature", "n_target", "targets",
  /// "warm-start plane" or "alpha".
  struct NonFinite {
    std::string name;
    bool operator==(const NonFinite&) const = default;
  };
  struct BadOptions {
    std::string text;
    bool operator==(const BadOptions&) const = default;
  };
  /// An iteration that could not reach its target; `stage` names it ("axial bracket", …).
  struct NotConverged {
    std::string stage;
    std::size_t iterations = 0;
    bool operator==(const NotConverged&) const = default;
  };
  struct NoStrainLimit {
    bool operator==(const NoStrainLimit&) const = default;
  };
  struct SingularSupTangent {
    bool operator==(const SingularSupTangent&) const = default;
  };
  /// Target resultants that no strain plane reaches: beyond what the laws' stress ranges allow.
  struct BeyondCapacity {
    bool operator==(const BeyondCapacity&) const = default;
  };

  using Variant = std::variant<NoFiber, NonFiniteFiber, NegativeArea, LawIndex, NonFinite, BadOptions, NotConverged,
                               NoStrainLimit, SingularSupTangent, BeyondCapacity>;
  Variant value;

  /// The text the user sees.
  std::string message() const;

  bool operator==(const FiberEngineError&) const = default;
};

}  // namespace ksn::fiber
