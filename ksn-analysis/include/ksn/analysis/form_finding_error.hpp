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
  struct TargetValue { double value = 0.0; std::size_t index = 0; };
  struct UnderDetermined { std::size_t unknowns = 0; std::size_t targets = 0; };
  struct OverDetermined { std::size_t targets = 0; std::size_t unknowns = 0; };
  /// `ratio` prints with three mantissa decimals, `threshold` with one.
  struct RankDeficient { double ratio = 0.0; double threshold = 0.0; };
  struct TooLarge { std::size_t targets = 0; std::size_t unknowns = 0; std::size_t cap = 0; };
  /// No unknown moves the target's coordinate; `blocked` when a support holds it.
  struct TargetUnmoved { std::int64_t node = 0; std::size_t component = 0; bool blocked = false; };
  struct SvdNotConverged { std::size_t sweeps = 0; };
  struct Equilibrium { CableStaticError error; };
  struct Tangent { AnalysisError error; };
  struct UelmSegment { std::size_t segment = 0; elements::CableError error; };
  struct BadUelmLayout { std::string reason; };
  /// A cable unknown of the found form that no taut cable gives: at its lower end it pulls
  /// `pull` along its chord, not more than the component `weight_along` of its own weight
  /// along the chord (negative: it pushes that end away), with the vertical force `vertical`
  /// on that end node (negative: it holds the node down). Forces and lengths print with
  /// three mantissa decimals.
  struct SlackCable {
    std::int64_t cable = 0;
    std::int64_t node = 0;
    double vertical = 0.0;
    double pull = 0.0;
    double weight_along = 0.0;
    double l0 = 0.0;
    double chord = 0.0;
  };
  /// The iterations ended without a form (`stopped`, the error they ended with) on a profile
  /// that asks cable `cable` for the vertical force `vertical` (negative, three mantissa
  /// decimals) on its lower end `node`, read from the frame alone held at its targets.
  struct HoldDown {
    std::int64_t cable = 0;
    std::int64_t node = 0;
    double vertical = 0.0;
    std::string stopped;
  };
  /// `deviation` and `tol` print with three mantissa decimals; `trace` is attached.
  struct NotConverged {
    std::size_t iterations = 0;
    double deviation = 0.0;
    double tol = 0.0;
    std::vector<double> trace;
  };

  using Variant = std::variant<BadOptions, NoUnknown, NoTarget, InitLength, UnknownMissingCable,
                               UnknownMissingBar, DuplicateUnknown, TargetMissingNode, TargetComponent,
                               DuplicateTarget, InitialValue, TargetValue, UnderDetermined, OverDetermined,
                               RankDeficient, TooLarge, TargetUnmoved, SvdNotConverged, Equilibrium, Tangent,
                               UelmSegment, BadUelmLayout, SlackCable, HoldDown, NotConverged>;
  Variant value;

  /// The text the user sees, e.g. "form finding needs at least one unknown".
  std::string message() const;
};

}  // namespace ksn::analysis
