// Texts of the suspension error.
#include "ksn/analysis/suspension_error.hpp"

#include "ksn/text/format.hpp"

namespace ksn::analysis {

// Turns whichever alternative the error holds into one line of text, chosen at compile time by its
// type. Most branches add the values stored when the error was raised, such as a node, an index or
// a pass number. Nested solver errors are appended through their own message(), so the root cause
// stays visible at the end of the text.
std::string SuspensionError::message() const {
  using text::format;
  // The visitor names its return type because std::visit needs the same type from every
  // alternative, while some branches return a literal and others a formatted string.
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, BadOptions>) {
          return "bad suspension options: " + e.reason;
        } else if constexpr (std::is_same_v<E, NotCableTangent>) {
          return "the tangent is not a cable-aware CableState snapshot — build it with TangentState::of_cable_state "
                 "(a frame tangent would silently drop the cable coupling)";
        } else if constexpr (std::is_same_v<E, FreeDofMismatch>) {
          return format("the saved tangent has {} free DOFs but the model has {} — the tangent does not belong to "
                        "this model",
                        e.tangent, e.model);
        } else if constexpr (std::is_same_v<E, SupportDisplacements>) {
          return "the live increment case prescribes support displacements — not representable in the linearized "
                 "one-solve surface; drive settlements through the staged (solve_cable_static_about / timeline) path";
        } else if constexpr (std::is_same_v<E, NoTargets>) {
          return "camber needs at least one (node, target) pair";
        } else if constexpr (std::is_same_v<E, DuplicateTarget>) {
          // The index counts from 0 and points at the repeated entry, not at the first one with
          // that node.
          return format("duplicate camber node at target index {}", e.index);
        } else if constexpr (std::is_same_v<E, MissingNode>) {
          return format("camber target references missing node {}", e.node);
        } else if constexpr (std::is_same_v<E, BlockedTarget>) {
          return format("camber target on node {}: its vertical translation is blocked by a support, so the profile "
                        "there cannot respond to fabrication camber (zero sensitivity row — the target is out of "
                        "reach)",
                        e.node);
        } else if constexpr (std::is_same_v<E, LoadCaseCount>) {
          return format("camber is defined for exactly one combined dead-load case (got {})", e.count);
        } else if constexpr (std::is_same_v<E, Equilibrium>) {
          // Pass 0 is the geometry before any correction, so only there does the text add the
          // remark on the initial state; later passes insert an empty string.
          return format("dead-load equilibrium failed at camber pass {}{}: {}", e.pass,
                        e.pass == 0 ? " (camber on an unconverged initial state is rejected)" : "", e.error.message());
        } else if constexpr (std::is_same_v<E, FrameSolve>) {
          return format("dead-load frame solve failed at camber pass {}: {}", e.pass, e.error.message());
        } else if constexpr (std::is_same_v<E, Consumer>) {
          // solve_deck_camber also uses this alternative for a model that fails validation or DOF
          // numbering.
          return "tangent consumer failed: " + e.error.message();
        } else {
          // The remaining alternative lands here. A new alternative without its own branch would
          // too, and would not compile unless it had these three fields.
          return format("camber fixed point: no convergence after {} passes (max deviation {:.3e} > tol {:.3e}; "
                        "trace attached); raise max_iterations or check that the targets are within reach",
                        e.passes, e.max_deviation, e.tol);
        }
      },
      value);
}

}  // namespace ksn::analysis
