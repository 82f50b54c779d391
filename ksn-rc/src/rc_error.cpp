// Display texts of the reinforced-concrete section errors.
#include "ksn/rc/rc_error.hpp"

#include <type_traits>

#include "ksn/text/format.hpp"

namespace ksn::rc {

// Turns the alternative held by a section error into one display sentence. The visitor picks its
// branch at compile time from the alternative's type, so each branch can read the fields that only
// its own type has, such as a name, an index or an iteration count.
std::string RcSectionError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, NonFiniteRebar>) {
          return text::format("non-finite rebar input: {}", e.name);
        } else if constexpr (std::is_same_v<E, RebarArea>) {
          // The index is the zero-based position that rebar_layout_properties found, so the first
          // bar reads as "rebar 0".
          return text::format("rebar {} has non-positive area", e.index);
        } else if constexpr (std::is_same_v<E, RebarFyk>) {
          return text::format("rebar {} has non-positive fyk", e.index);
        } else if constexpr (std::is_same_v<E, EmptyLayout>) {
          return "rebar layout has no bars";
        } else if constexpr (std::is_same_v<E, NonFiniteAction>) {
          return text::format("non-finite section action component: {}", e.name);
        } else if constexpr (std::is_same_v<E, LawParameter>) {
          // rc_min_steel reports fctm and fyk this way too, so the name need not belong to a law.
          return text::format("sigma-epsilon law parameter {} must be finite and > 0", e.name);
        } else if constexpr (std::is_same_v<E, MalformedFibre>) {
          return text::format("concrete fibre {} is malformed: {}", e.index, e.reason);
        } else if constexpr (std::is_same_v<E, SingularSupTangent>) {
          return "degenerate section: the sup-tangent matrix is singular (cannot resist one of N/My/Mz)";
        } else if constexpr (std::is_same_v<E, NotConverged>) {
          // rc_solve_state passes its step limit here, not a count of planes evaluated.
          return text::format(
              "section-state solve did not converge after {} iterations (target outside the section capacity)",
              e.iterations);
        } else if constexpr (std::is_same_v<E, NoUltimateStrain>) {
          return "capacity requested on a concrete law with no ultimate strain (need a parabola-rectangle law "
                 "with eps_cu2/eps_c2)";
        } else {
          // Every type not named above lands here, so a new alternative without its own branch
          // would compile and show this text.
          return "interaction-surface radial search could not bracket the capacity (empty section, or no depth "
                 "along the loading direction)";
        }
      },
      value);
}

}  // namespace ksn::rc
