// Display texts of the reglage error and the debug texts of unknowns and selectors.
#include "ksn/analysis/reglage_error.hpp"

#include <cmath>

#include "ksn/analysis/bar_end.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::analysis {

using text::format;

namespace {

// Writes positions as a bracketed list: {0, 2} gives "[0, 2]" and an empty vector gives "[]". The
// numbers are printed as stored, with no shift to counting from one.
std::string position_list(const std::vector<std::size_t>& positions) {
  std::string out = "[";
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (i > 0) out += ", ";
    out += format("{}", positions[i]);
  }
  return out + "]";
}

/// The labels joined by ", ".
std::string label_list(const std::vector<std::string>& labels) {
  // Unlike position_list there are no brackets, so an empty list yields an empty string and the
  // surrounding sentence would end in nothing.
  std::string out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) out += ", ";
    out += labels[i];
  }
  return out;
}

}  // namespace

// Doubled braces in the pattern print as single ones, so case 3 reads "CaseFactor { case: 3 }".
// There is no catch-all branch: a kind added to the variant stops the build until it gets a text
// here.
std::string debug_text(const UnknownKind& kind) {
  return std::visit(Overloaded{
                        [](const CaseFactor& k) { return format("CaseFactor {{ case: {} }}", k.case_); },
                        [](const CableL0& k) { return format("CableL0 {{ cable: {} }}", k.cable); },
                    },
                    kind);
}

// Node, bar and cable are printed as the ids the caller gave, not as resolved positions, so the
// text can be matched to the input without the model index.
std::string debug_text(const ResponseSelector& selector) {
  return std::visit(
      Overloaded{
          [](const Displacement& s) { return format("Displacement {{ node: {}, dof: {} }}", s.node, s.dof); },
          [](const Reaction& s) { return format("Reaction {{ node: {}, dof: {} }}", s.node, s.dof); },
          [](const BarForce& s) {
            // An end past the extremity cannot reach a message: such a target is refused first.
            const std::string end(display_name(s.end == 0 ? BarEnd::Origin : BarEnd::Extremity));
            // The end is printed by name but the component stays a number.
            return format("BarForce {{ bar: {}, end: {}, comp: {} }}", s.bar, end, s.comp);
          },
          [](const CableTension& s) { return format("CableTension {{ cable: {} }}", s.cable); },
      },
      selector);
}

// Each error alternative has its own branch and none is generic, so a new alternative does not
// compile until it has a message. Indices of unknowns and targets are positions in the caller's
// lists, counted from zero, whereas nodes, bars, cables and load cases appear by id.
std::string ReglageError::message() const {
  return std::visit(
      Overloaded{
          [](const BadOptions& e) { return format("bad reglage options: {}", e.reason); },
          [](const NoUnknown&) { return std::string("reglage needs at least one unknown"); },
          [](const NoTarget&) { return std::string("reglage needs at least one target"); },
          [](const TooLarge& e) {
            // Both counts are shown with both caps, since the error is raised when just one of
            // them is over and the reader has to see which.
            return format("{} unknowns x {} targets exceeds the dense caps ({} x {})", e.unknowns, e.targets,
                          kReglageMaxUnknowns, kReglageMaxTargets);
          },
          [](const DuplicateUnknown& e) { return format("duplicate unknown at index {}", e.index); },
          [](const BadWeight& e) { return format("weight {} at unknown {}: must be finite and > 0", e.weight, e.index); },
          [](const BoundsCrossed& e) { return format("unknown {}: lower bound exceeds upper bound", e.index); },
          [](const BadBound& e) {
            const char* side = e.lower ? "lower" : "upper";
            // NaN gets its own sentence because it is no value at all. What remains is an infinity
            // on the wrong side, such as a lower bound of +inf, and there the text also names the
            // infinity that does mean "open" for that side.
            if (std::isnan(e.value)) {
              return format("unknown {}: {} bound NaN is not a number (an open bound is -inf or inf)", e.index, side);
            }
            return format("unknown {}: {} bound {} admits no factor (an open {} bound is {})", e.index, side, e.value,
                          side, e.lower ? "-inf" : "inf");
          },
          [](const UnknownMissingCase& e) { return format("unknown references missing load case {}", e.load_case); },
          [](const UnknownMissingCable& e) { return format("unknown references missing cable element {}", e.cable); },
          [](const TargetMissingNode& e) { return format("target references missing node {}", e.node); },
          [](const TargetMissingBar& e) { return format("target references missing bar {}", e.bar); },
          [](const TargetMissingCable& e) { return format("target references missing cable element {}", e.cable); },
          [](const BadTarget& e) { return format("target {}: {}", e.index, e.reason); },
          [](const ReactionNotBlocked& e) {
            // Raised with or without cables, so unlike the two messages that follow, this one does
            // not mention the cable path.
            return format(
                "reaction target on node {} dof {}: the DOF is not rigidly blocked — the reaction there is the "
                "equilibrium residual",
                e.node, e.dof);
          },
          [](const DisplacementBlocked& e) {
            // resolve_target raises this only for models with cables, hence the path named in the
            // text; the same target in a cable-free model is accepted.
            return format("displacement target on node {} dof {}: blocked DOF — zero sensitivity row on the cable path",
                          e.node, e.dof);
          },
          [](const RotatedReaction& e) {
            return format("reaction target on ROT-rotated support node {} is not supported on the cable path", e.node);
          },
          [](const UnilateralSupport& e) {
            return format(
                "unilateral (DECOL) support on node {}: reglage rejects — the response is not a linearizable "
                "function of the unknowns",
                e.node);
          },
          [](const CablePathCases& e) {
            return format(
                "cable path: {} non-unknown load cases remain — cable statics is nonlinear, combine them into "
                "one base case",
                e.count);
          },
          [](const CablePathLoadKind& e) {
            // The kind is a ready-made name taken from the table in the entry code, so its
            // wording, as in "distributed (BarUniform)", shows up here unchanged.
            return format(
                "cable path: unknown case {} carries a {} load — unknown template cases are restricted to nodal "
                "forces there",
                e.load_case, e.kind);
          },
          [](const OverDetermined& e) {
            // The equality count includes ranges whose two sides are equal, so it can be higher
            // than the number of goals the caller wrote as equalities.
            return format("{} equality targets for {} unknowns: over-determined — use ranges or drop targets",
                          e.equalities, e.unknowns);
          },
          [](const DependentTargets& e) {
            // Redundant rows agree with one another, so dropping one loses nothing; the next
            // message covers dependent rows whose values disagree.
            return format("equality targets {} are linearly dependent (redundant): drop one or replace with ranges",
                          position_list(e.targets));
          },
          [](const ContradictoryTargets& e) {
            return format("equality targets {} contradict each other (dependent rows, inconsistent values)",
                          position_list(e.targets));
          },
          [](const Infeasible& e) {
            // Labels are joined as they come, so their wording is fixed by whoever builds the
            // error.
            return "infeasible constraint set; offending: " + label_list(e.labels);
          },
          [](const SvdNotConverged& e) { return format("Jacobi SVD did not converge in {} sweeps", e.sweeps); },
          [](const Optimizer& e) {
            // Only a singular KKT system is reported as dependent rows. Every other optimizer
            // error falls into the second wording, about working precision, so a new optimizer
            // error would be described that way too unless it is told apart here.
            const bool dependent = std::holds_alternative<OptimError::SingularKkt>(e.error.value);
            return format(
                "the goals cannot be met within the passes: {}; at the state reached, {}; drop a goal or make "
                "one a range",
                label_list(e.goals),
                dependent ? "their linearised rows with the bounds they hold are dependent, and no step that meets "
                            "them is determined"
                          : "no step that meets them could be solved for to the working precision (their "
                            "linearised rows are too near dependent)");
          },
          [](const CableEquilibrium& e) { return format("cable equilibrium solve failed: {}", e.error.message()); },
          [](const Analysis& e) { return format("linear analysis failed: {}", e.error.message()); },
          [](const NotConverged& e) {
            // This optional clause starts with its own "; " because it is placed directly after
            // the drift figure, inside the parentheses. With no pushing cables it is empty and the
            // sentence closes as if the clause did not exist.
            const std::string why =
                e.pushing.empty()
                    ? std::string()
                    : "; from the last state the goals cannot be met without a cable pushing, offending: " +
                          label_list(e.pushing);
            // Violation and drift use scientific notation with three decimals, so 0.0123 prints as
            // 1.230e-02 and very small values remain readable instead of rounding to zero.
            return format(
                "reglage: no convergence after {} outer passes (max scaled violation {:.3e}, factor drift {:.3e}{}; "
                "trace attached)",
                e.passes, e.max_violation, e.drift, why);
          },
      },
      value);
}

}  // namespace ksn::analysis
