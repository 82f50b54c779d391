// Display texts of the sparse solver errors.
#include "ksn/solver/solver_error.hpp"

#include <type_traits>

#include "ksn/text/format.hpp"

namespace ksn::solver {

// The text is picked by the type held in `value`: the visitor is instantiated per alternative and
// `if constexpr` keeps just the matching branch, so a branch may read members, such as `place`,
// that other alternatives lack.
std::string SolverError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, NotPositiveDefinite>) {
          return text::format("matrix not positive-definite ({}); check for a mechanism / unrestrained DOF{}{}",
                              e.context, e.place.empty() ? "" : " ", e.place);
        } else if constexpr (std::is_same_v<E, NonFiniteSolution>) {
          return text::format(
              "non-finite solution ({}); the system is near-singular or an input is degenerate/infinite",
              e.context);
        } else if constexpr (std::is_same_v<E, NearSingular>) {
          // An empty `place` drops its lead-in too, so the text then ends at "unreliable" with
          // nothing dangling.
          return text::format(
              "near-singular system ({}); the model is under-restrained (a near-mechanism) and the "
              "solution is unreliable{}{}",
              e.context, e.place.empty() ? "" : ", largest residual ", e.place);
        } else if constexpr (std::is_same_v<E, Singular>) {
          return text::format(
              "singular matrix ({}); LDLT hit an exactly zero pivot \u2014 evaluate at a perturbed "
              "shift or fix the model",
              e.context);
        } else {
          // Takes whatever alternative is not named above, so a new one without its own branch
          // would read as a backend failure.
          return text::format("solver backend failure ({})", e.context);
        }
      },
      value);
}

}  // namespace ksn::solver
