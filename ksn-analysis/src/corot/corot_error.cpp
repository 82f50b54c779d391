// Display texts of the co-rotational analysis errors.
#include "ksn/analysis/corot_error.hpp"

#include "ksn/elements/corot_element.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

// Builds the display text of a co-rotational analysis error. CorotError::message visits the
// error's variant with this stateless visitor, and the type of the held alternative picks the
// overload, so an alternative that no overload accepts stops the build. Errors wrapped from the
// element and analysis layers add their own message after a prefix. The texts for failed
// convergence and for a passed limit point are put together from parts, chosen by which optional
// fields and flags are set. The rotation text is a free function because the visitor uses it
// before its definition, through a header declaration.
struct MessageOf {
  std::string operator()(const CorotError::BadOptions& e) const {
    return text::format("bad nonlinear options: {}", e.reason);
  }
  std::string operator()(const CorotError::LoadCaseCount& e) const {
    return text::format(
        "co-rotational analysis is nonlinear: exactly one load case is required (got {}; no "
        "superposition)",
        e.count);
  }
  std::string operator()(const CorotError::VariableSection& e) const {
    return text::format("bar {} has a variable (VAR) section: corot v1 is prismatic-only", e.bar);
  }
  std::string operator()(const CorotError::CablesPresent&) const {
    return "model carries cable elements: cables enter ONLY solve_cable_static; corot x catenary "
           "is a separate roadmap item";
  }
  std::string operator()(const CorotError::UnsupportedSupport& e) const {
    return text::format("support at node {}: {} — corot v1 supports are RIGID only",
                        e.node, e.feature);
  }
  std::string operator()(const CorotError::UnsupportedLoad& e) const {
    return text::format(
        "load class {} is not supported by corot v1 (nodal forces only: linear fixed-end load "
        "vectors rotate with the element and need a corotated consistent treatment — a later "
        "NL-2.x lift)",
        e.load_class);
  }
  std::string operator()(const CorotError::UnattachedFreeDof& e) const {
    return text::format(
        "node {} component {} is free but no bar attaches to it — the tangent would be "
        "structurally singular; block it with a support",
        e.node, e.component);
  }
  // The bar is named here because the nested message is the element's own and is appended
  // unchanged.
  std::string operator()(const CorotError::ElementFailure& e) const {
    return text::format("bar {} at an accepted Newton state: {}", e.bar, e.error.message());
  }
  std::string operator()(const CorotError::Analysis& e) const {
    return text::format("analysis layer failed: {}", e.error.message());
  }
  // The causes are tried in a fixed order and the first that applies ends the text: energy test,
  // rotation chart, element guard, then the general hint. With both a chart rotation and a guard
  // bar set, only the chart is reported.
  std::string operator()(const CorotError::NotConverged& e) const {
    // The residual test is met only when the energy test is what failed.
    if (e.residual <= e.tol && e.energy && e.energy_tol) {
      // Residual 2e-9 within tol 1e-8, with energy 3e-6 over 1e-6, lands here. Both optionals are
      // tested before they are dereferenced, and a NaN residual fails the comparison and goes on
      // to the head below.
      return text::format(
          "corot Newton: no convergence in substep {}/{} after {} iterations (residual {:.3e} "
          "within tol {:.3e}, but energy {:.3e} > tol {:.3e}); try more substeps",
          e.substep, e.substeps, e.iterations, e.residual, e.tol, *e.energy, *e.energy_tol);
    }
    const std::string head = text::format(
        "corot Newton: no convergence in substep {}/{} after {} iterations (residual {:.3e} > "
        "tol {:.3e})",
        e.substep, e.substeps, e.iterations, e.residual, e.tol);
    // Precedes the guard because this limit yields neither to substeps nor to a finer mesh,
    // whereas the guard's advice is to refine.
    if (e.chart_rotation) return head + ": " + rotation_chart_text(*e.chart_rotation);
    // `guard_angle` is read only when `guard_bar` is set. The limit printed is the element's own
    // constant, so the text follows a change of it.
    if (e.guard_bar) {
      return head + text::format(
                        ": bar {} turns an end {:.3f} rad within its chord, and the element takes no more than {} "
                        "rad there (its guard on the rotation within the chord); refine the mesh, which more "
                        "substeps do not replace",
                        *e.guard_bar, e.guard_angle, elements::kLocalRotationGuard);
    }
    return head + "; try more substeps";
  }
  // With a bifurcation factor of 0.8125 the text names the point at 0.812500 times the load case;
  // without one it leaves open which kind of critical point was passed.
  std::string operator()(const CorotError::UnstableState& e) const {
    const std::string point =
        e.bifurcation ? text::format("the bifurcation point of the equilibrium path at {:.6f} times the load case",
                                     *e.bifurcation)
                      : std::string("a limit or bifurcation point");
    return text::format(
        "the converged state is an unstable equilibrium ({} negative pivots): the load exceeds {} — trace the path "
        "with arc length (or allow_unstable=True to accept the state)",
        e.negative_pivots, point);
  }
  // Two flags steer the text: `bifurcation` picks the name of the point and the tools, `reached`
  // alone decides the tail, and both together pick one of four explanations. The point is placed
  // at `lower`, while `lambda` is the end of the substep: 0.8125 in substep 9/10, which ends at
  // 0.9.
  std::string operator()(const CorotError::LimitPointPassed& e) const {
    const std::string head = text::format(
        "the load passes a {} of the equilibrium path at {:.6f} times the load case (in "
        "substep {}/{}, which ends at {:.6f}): ",
        e.bifurcation ? "bifurcation point" : "limit point", e.lower, e.substep, e.substeps, e.lambda);
    std::string where;
    if (e.bifurcation) {
      where = e.reached ? "past it the path from the unloaded structure is unstable, and the stable state the solve "
                          "reaches lies on another branch, which the structure reaches only by buckling or snapping "
                          "through"
                        : "past it the path from the unloaded structure is unstable, and the solve finds no "
                          "equilibrium further on";
    } else {
      where = e.reached ? "the state the solve reaches there lies past a snap-through, off the equilibrium path from "
                          "the unloaded structure"
                        : "past it the structure snaps through, and the solve finds no equilibrium there";
    }
    // The option to accept the state is offered only when the solve reached one; otherwise there
    // is nothing to accept and the tail is empty.
    const std::string tail = e.reached ? " (or allow_snap_through=True to accept the snapped state, flagged "
                                         "snapped_through)"
                                       : "";
    const std::string tools = e.bifurcation ? "; bracket the bifurcation load with ruin_load, and trace the buckled "
                                              "path with arc_length_trace on the structure with an imperfection"
                                            : "; trace the path through the limit with arc_length_trace and bracket "
                                              "the limit load with ruin_load";
    // The parts carry their own separators (the head ends in a colon and a space, the tools open
    // with a semicolon, the tail with a space), so they join without any added here.
    return head + where + tools + tail;
  }
};

}  // namespace

std::string CorotError::message() const { return std::visit(MessageOf{}, value); }

std::string rotation_chart_text(double rotation) {
  return text::format(
      "a node rotates past 3.1016 rad (pi - 0.04; a trial reached {:.4f} rad), the limit of the "
      "element's rotation chart, which neither more substeps nor a finer mesh pass",
      rotation);
}

}  // namespace ksn::analysis
