// The errors of the fibre-law constructors and of the hysteretic update.
#pragma once

#include <string>
#include <variant>

namespace ksn::fiber {

/// A parameter (named as in the constructor's signature) is not finite.
struct LawNonFinite {
  std::string name;
  bool operator==(const LawNonFinite&) const = default;
};

/// A parameter is not > 0.
struct LawNonPositive {
  std::string name;
  bool operator==(const LawNonPositive&) const = default;
};

/// An ultimate strain `upper` below the peak strain `lower`.
struct LawStrainOrder {
  std::string upper;
  std::string lower;
  bool operator==(const LawStrainOrder&) const = default;
};

/// Why an ambient fibre law could not be built (variants in this order).
struct FiberLawError {
  /// f_ck (Pa) outside (0, 90 MPa].
  struct FckRange {
    double value = 0.0;
    bool operator==(const FckRange&) const = default;
  };
  struct UltimateStrain {
    bool operator==(const UltimateStrain&) const = default;
  };
  struct HardeningRatio {
    bool operator==(const HardeningRatio&) const = default;
  };
  struct EpsUdAboveEpsUk {
    bool operator==(const EpsUdAboveEpsUk&) const = default;
  };

  using Variant = std::variant<LawNonFinite, LawNonPositive, FckRange, UltimateStrain, HardeningRatio, EpsUdAboveEpsUk,
                               LawStrainOrder>;
  Variant value;

  /// The text the user sees, e.g. "fcd must be > 0".
  std::string message() const;

  bool operator==(const FiberLawError&) const = default;
};

/// Why a hysteretic law could not be built or stepped (variants in this order).
struct HystereticLawError {
  struct HardeningRatio {
    bool operator==(const HardeningRatio&) const = default;
  };
  /// f_ck outside (0, 90 MPa].
  struct FckRange {
    double value = 0.0;
    bool operator==(const FckRange&) const = default;
  };
  struct StateMismatch {
    bool operator==(const StateMismatch&) const = default;
  };

  using Variant = std::variant<LawNonFinite, LawNonPositive, HardeningRatio, LawStrainOrder, FckRange, StateMismatch>;
  Variant value;

  /// The text the user sees.
  std::string message() const;

  bool operator==(const HystereticLawError&) const = default;
};

}  // namespace ksn::fiber
