// The error of both form-finding drivers (the initial-state solver and UELM single-span form
// finding): option, unknown, target and layout refusals, rank and convergence failures, and
// the failures of the equilibrium and tangent layers below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/cable_static_error.hpp"
#include "ksn/elements/cable_error.hpp"

namespace ksn::analysis {

/// Why form finding failed (variants in this order).
struct FormFindingError {
  struct BadOptions { std::string reason; };
  struct NoUnknown {};
  struct NoTarget {};
  struct InitLength { std::size_t values = 0; std::size_t unknowns = 0; };
  struct UnknownMissingCable { std::int64_t cable = 0; };
  struct UnknownMissingBar { std::int64_t bar = 0; };
  struct DuplicateUnknown { std::size_t index = 0; };
  struct TargetMissingNode { std::int64_t node = 0; };
  struct TargetComponent { std::int64_t node = 0; std::size_t component = 0; };
  struct DuplicateTarget { std::size_t index = 0; };
  struct InitialValue { double value = 0.0; std::size_t index = 0; };
  struct UnderDetermined { std::size_t unknowns = 0; std::size_t targets = 0; };
  struct OverDetermined { std::size_t targets = 0; std::size_t unknowns = 0; };
  /// `ratio` prints with three mantissa decimals, `threshold` with one.
  struct RankDeficient { double ratio = 0.0; double threshold = 0.0; };
  struct TooLarge { std::size_t targets = 0; std::size_t unknowns = 0; std::size_t cap = 0; };
  struct SvdNotConverged { std::size_t sweeps = 0; };
  struct Equilibrium { CableStaticError error; };
  struct Tangent { AnalysisError error; };
  struct UelmSegment { std::size_t segment = 0; elements::CableError error; };
  struct BadUelmLayout { std::string reason; };
  /// `deviation` and `tol` print with three mantissa decimals; `trace` is attached.
  struct NotConverged {
    std::size_t iterations = 0;
    double deviation = 0.0;
    double tol = 0.0;
    std::vector<double> trace;
  };

  using Variant = std::variant<BadOptions, NoUnknown, NoTarget, InitLength, UnknownMissingCable,
                               UnknownMissingBar, DuplicateUnknown, TargetMissingNode, TargetComponent,
                               DuplicateTarget, InitialValue, UnderDetermined, OverDetermined,
                               RankDeficient, TooLarge, SvdNotConverged, Equilibrium, Tangent,
                               UelmSegment, BadUelmLayout, NotConverged>;
  Variant value;

  /// The text the user sees, e.g. "form finding needs at least one unknown".
  std::string message() const;
};

}  // namespace ksn::analysis
