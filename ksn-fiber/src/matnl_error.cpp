// Display texts of the material-nonlinear solve errors.
#include <type_traits>

#include "ksn/fiber/matnl.hpp"
#include "ksn/text/format.hpp"

namespace ksn::fiber {

// Turns whichever alternative the error holds into one line of text, choosing the branch by type
// at compile time. The explicit std::string return type is needed because some branches return
// literals and others formatted strings, while std::visit wants one type for all alternatives. The
// final else takes whatever no branch names and reads the fields of a failed Newton iteration, so
// a new alternative needs its own branch before it.
std::string MaterialNlError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using V = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<V, BadOptions>) {
          return text::format("bad material-NL options: {}", e.text);
        } else if constexpr (std::is_same_v<V, LoadCaseCount>) {
          return text::format(
              "material-NL analysis is nonlinear: exactly one load case is required (got {}; no superposition)",
              e.count);
        } else if constexpr (std::is_same_v<V, CablesPresent>) {
          return "model carries cable elements: cables enter ONLY solve_cable_static";
        } else if constexpr (std::is_same_v<V, CorotComposition>) {
          return "corot x material-NL composition is not in the v1 surface: the force-based element here is "
                 "small-displacement (E12-class follow-up: EICR frame around the force-based core)";
        } else if constexpr (std::is_same_v<V, PhasingState>) {
          return "material NL on a phasing/staged working state is rejected: the holonomic (deformation-theory) "
                 "element would discard the accumulated stage history";
        } else if constexpr (std::is_same_v<V, SpecBarMissing>) {
          return text::format("fiber spec references unknown bar {}", e.bar);
        } else if constexpr (std::is_same_v<V, DuplicateSpec>) {
          return text::format("bar {} carries two fiber specs (one per bar)", e.bar);
        } else if constexpr (std::is_same_v<V, BarFeature>) {
          return text::format(
              "fiber bar {}: {} is not in the force-based v1 surface (keep the bar linear or lift the feature in a "
              "follow-up)",
              e.bar, e.feature);
        } else if constexpr (std::is_same_v<V, SupportNotRigid>) {
          return text::format(
              "support at node {}: {} \u2014 material-NL v1 supports are RIGID only (elastoplastic SUPPORT caps live in "
              "solve_static_uplift_plastic)",
              e.node, e.feature);
        } else if constexpr (std::is_same_v<V, LoadClass>) {
          return text::format("load class {} is not supported by material-NL v1 (nodal forces only)", e.kind);
        } else if constexpr (std::is_same_v<V, FreeNode>) {
          // An equation that no bar touches gets no entry from build_pattern, so its row of the
          // tangent would be empty and the system could not be solved.
          return text::format("node {} component {} is free but no bar attaches to it \u2014 block it with a support",
                              e.node, e.component);
        } else if constexpr (std::is_same_v<V, FiberBar>) {
          // Frame::evaluate returns this for the first member, in member order, whose state
          // determination fails; the bar number is put in front of the inner error's own text.
          return text::format("fiber bar {}: {}", e.bar, e.error.message());
        } else if constexpr (std::is_same_v<V, Analysis>) {
          // build_pattern also uses this alternative, wrapping a failed sparse matrix build as an
          // assembly error.
          return text::format("analysis layer failed: {}", e.error.message());
        } else if constexpr (std::is_same_v<V, StrainLimit>) {
          // The strain to seven digits: its last bits follow the rounding of the solve's path,
          // which the BLAS kernel moves.
          return text::format(
              "fiber bar {}: the converged state of substep {}/{} strains fibre {} of station {} (xi = {}) to "
              "{:.6e}, beyond its law's admissible strain {}: the fibre has crushed or ruptured",
              e.bar, e.substep, e.substeps, e.fiber, e.station, e.xi, e.strain, e.limit);
        } else {
          // The head ends in a semicolon and a space because exactly one of the explanations below
          // completes the sentence. They are tried in order and the first that applies wins.
          const std::string head = text::format(
              "material-NL Newton: no convergence in substep {}/{} after {} iterations (residual {:.3e} at the "
              "step's start, tolerance {:.3e}); ",
              e.substep, e.substeps, e.iterations, e.residual, e.tolerance);
          // Tested first since it is the only explanation that states collapse as a fact; a
          // softened fibre or a lost tangent reported along with it is not mentioned.
          if (e.beyond_collapse) {
            return head +
                   "the load exceeds the collapse load: a mechanism of the frame does more work under it than its "
                   "fibre sections can dissipate";
          }
          // Comes before the tangent test, so when a law has softened and the tangent is lost too,
          // the message names the fibre and leaves collapse open.
          if (e.softened) {
            const NotConverged::Softened& f = *e.softened;
            // Here the fibre is described from the last converged state. This branch reads the
            // limit without testing it, so whoever sets `converged` must set `limit` as well.
            if (f.converged) {
              return head + text::format(
                                "the solve stops where a law softens, which does not prove the load beyond collapse: "
                                "fibre {} of station {} (xi = {}) of fiber bar {} is the one nearest its law's "
                                "admissible strain {} in the last converged state, strained to {:.3e} there: the "
                                "fibre is crushing or rupturing",
                                f.fiber, f.station, f.xi, f.bar, *f.limit, f.strain);
            }
            // The closing clause has three forms, and the missing limit must be tested first
            // because the other two dereference it. The strain is printed without a fixed
            // precision so it can be told apart from the limit: at three decimals, 0.0035001 and
            // 0.0035 would both read 3.500e-03.
            return head + text::format(
                              "the solve stops where a law softens, which does not prove the load beyond collapse: "
                              "fibre {} of station {} (xi = {}) of fiber bar {} is strained to {}, {}",
                              f.fiber, f.station, f.xi, f.bar, f.strain,
                              !f.limit ? std::string("on a falling branch of its law")
                              : f.past ? text::format("beyond its law's admissible strain {}: the fibre has crushed "
                                                      "or ruptured",
                                                      *f.limit)
                                       : text::format("near its law's admissible strain {}, past which the law drops "
                                                      "its stress: the fibre is crushing or rupturing",
                                                      *f.limit));
          }
          // Collapse is spoken of only where the tangent shows it.
          if (e.tangent_lost) {
            // Reached only when no softening was recorded, and worded as a possibility, since a
            // lost tangent alone does not establish collapse.
            return head +
                   "the tangent stiffness is no longer positive definite: the load may be at or beyond the frame's "
                   "collapse load";
          }
          // Both denials in this text rest on the tests above having failed, so it has to stay
          // last.
          return head + "the iterations did not bring the residual within its tolerance, though no law softens and "
                        "the tangent stays positive definite";
        }
      },
      value);
}

}  // namespace ksn::fiber
