// Reasons why a staged-construction event on tendons, strands or sections is refused;
// each is shown inside the analysis error of its event.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace ksn::analysis {

/// A manual deferred-loss fraction refused (variants in this order).
struct PrestressLossRatioReason {
  struct BadRatio { double ratio = 0.0; };
  struct NoBar {};
  struct NoLossyTendon { std::int64_t bar = 0; };

  using Variant = std::variant<BadRatio, NoBar, NoLossyTendon>;
  Variant value;

  /// The text the user sees.
  std::string message() const;
};

/// A de-tensioning refused (variants in this order).
struct DetensionReason {
  struct NoBar {};
  struct NoLiveTendon { std::int64_t bar = 0; };

  using Variant = std::variant<NoBar, NoLiveTendon>;
  Variant value;

  /// The text the user sees.
  std::string message() const;
};

/// A section swap refused (variants in this order).
struct ModifySectionReason {
  struct BarInactive {};
  struct UnknownSection { std::int64_t section = 0; };
  /// `t0` is the live creep clock of the bar, days.
  struct UnderTimeLaw { double t0 = 0.0; };

  using Variant = std::variant<BarInactive, UnknownSection, UnderTimeLaw>;
  Variant value;

  /// The text the user sees.
  std::string message() const;
};

/// A release of pretensioned strands from the bench refused (variants in this order).
struct ReleaseBenchReason {
  struct NoBar {};
  struct NoStrand { std::int64_t bar = 0; };

  using Variant = std::variant<NoBar, NoStrand>;
  Variant value;

  /// The text the user sees.
  std::string message() const;
};

/// A grouting refused (variants in this order).
struct GroutReason {
  struct NoBar {};
  struct NoLiveTendon { std::int64_t bar = 0; };
  struct AlreadyBonded { std::int64_t bar = 0; };

  using Variant = std::variant<NoBar, NoLiveTendon, AlreadyBonded>;
  Variant value;

  /// The text the user sees.
  std::string message() const;
};

}  // namespace ksn::analysis
