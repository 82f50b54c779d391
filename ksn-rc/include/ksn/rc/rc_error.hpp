// The error of the reinforced-concrete section checks and rebar layouts.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

namespace ksn::rc {

/// Why a reinforced-concrete section query failed (variants in this order).
struct RcSectionError {
  /// A rebar coordinate, area or fyk is not finite; `name` says which ("rebar", "rebar.y", …).
  struct NonFiniteRebar {
    std::string name;
    bool operator==(const NonFiniteRebar&) const = default;
  };
  struct RebarArea {
    std::size_t index = 0;
    bool operator==(const RebarArea&) const = default;
  };
  struct RebarFyk {
    std::size_t index = 0;
    bool operator==(const RebarFyk&) const = default;
  };
  struct EmptyLayout {
    bool operator==(const EmptyLayout&) const = default;
  };
  /// A component of the action or direction is not finite: "N", "My" or "Mz".
  struct NonFiniteAction {
    std::string name;
    bool operator==(const NonFiniteAction&) const = default;
  };
  /// A law parameter (or "steel_e", "fctm", "fyk") that is not finite and > 0, or "eps_cu2"
  /// below "eps_c2".
  struct LawParameter {
    std::string name;
    bool operator==(const LawParameter&) const = default;
  };
  /// A concrete fibre with a non-finite input or a negative area; `reason` says which.
  struct MalformedFibre {
    std::size_t index = 0;
    std::string reason;
    bool operator==(const MalformedFibre&) const = default;
  };
  struct SingularSupTangent {
    bool operator==(const SingularSupTangent&) const = default;
  };
  struct NotConverged {
    std::size_t iterations = 0;
    bool operator==(const NotConverged&) const = default;
  };
  struct NoUltimateStrain {
    bool operator==(const NoUltimateStrain&) const = default;
  };
  struct RadialSearchBracket {
    bool operator==(const RadialSearchBracket&) const = default;
  };

  using Variant = std::variant<NonFiniteRebar, RebarArea, RebarFyk, EmptyLayout, NonFiniteAction, LawParameter,
                               MalformedFibre, SingularSupTangent, NotConverged, NoUltimateStrain,
                               RadialSearchBracket>;
  Variant value;

  /// The text the user sees, e.g. "rebar 1 has non-positive area".
  std::string message() const;

  bool operator==(const RcSectionError&) const = default;
};

}  // namespace ksn::rc

namespace ksn {
using rc::RcSectionError;
}  // namespace ksn
