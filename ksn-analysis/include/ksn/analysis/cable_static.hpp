// Static equilibrium of a linear frame carrying elastic-catenary cables under one load case:
// Newton on the free DOFs with load substeps, a halving line search and an LDLT tangent whose
// symbolic analysis is computed once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "ksn/analysis/cable_static_error.hpp"
#include "ksn/analysis/cable_tangent.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/elements/catenary.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// The cable element's solver settings (Newton cap and tolerance of every catenary solve).
using CableSolverOptions = elements::CatenaryOptions;

/// Caps and tolerance of cable statics.
struct CableStaticOptions {
  /// Handed unchanged to every cable-element solve; its Newton tolerance is checked with `tol_rel`.
  CableSolverOptions element{};
  /// Newton iterations allowed per substep (>= 1).
  std::uint64_t max_iterations = 60;
  /// Relative residual tolerance (finite, > 0).
  double tol_rel = 1e-10;
  /// Number of load levels (>= 1).
  std::uint64_t substeps = 1;
  /// Trial steps allowed per Newton iteration (>= 1).
  std::uint64_t max_backtracks = 40;
};

/// The forces of one converged cable.
struct CableForceRow {
  std::int64_t cable = 0;
  /// Force of the cable on anchor n1, global axes.
  model::Vec3 f1;
  /// Force of the cable on anchor n2, global axes.
  model::Vec3 f2;
  /// Horizontal tension.
  double h = 0.0;
  /// Tension at end 1, hypot(h, V1).
  double t1 = 0.0;
  /// Tension at end 2, hypot(h, V1 + w l0).
  double t2 = 0.0;
  elements::CableRegime regime = elements::CableRegime::Exact;
  /// The closure was evaluated by the small-sag series.
  bool taut_series = false;
  /// The unstrained length the cable was solved with: a reglage or a form finding solves its
  /// cables at lengths of its own, which a tangent of the state must be linearised at.
  double l0 = 0.0;
};

/// How a converged cable holds at its lower end (its first anchor on a level chord): its pull
/// along the chord there, and its own weight's component along the chord.
struct CableLowerEnd {
  /// The anchor at the lower end, its vertical force from the cable (negative: it holds the
  /// node down), and the chord between the deformed anchors.
  std::int64_t node = 0;
  double vertical = 0.0;
  double pull = 0.0;
  double weight_along = 0.0;
  double chord = 0.0;

  /// The cable hangs instead of standing taut: it pulls along its chord at its lower end no
  /// more than its own weight's component along it, so its weight, not its tension, carries it
  /// (a stay paid out far enough sags below its lower anchor and pulls it down). A taut stay
  /// pulls far above that; a level cable, a suspension cable's included, never hangs here: it
  /// pulls along its chord at both ends whatever its sag.
  bool hangs() const { return pull <= weight_along; }
  /// The cable leaves its lower anchor downwards (its vertical force there holds the node
  /// down): its lowest point sags below that anchor, a loop its own weight carries. A stay in
  /// service rises from its lower anchor close to its chord; a cable that hangs (`hangs`) and
  /// still pulls its lower anchor up is taut enough for that.
  bool holds_down() const { return vertical < 0.0; }
};

/// @brief The lower end of cable `cable`, solved as `row`, with its anchors at their positions
/// plus the displacements `u_full` (six per node); absent for a zero chord.
std::optional<CableLowerEnd> cable_lower_end(const model::CableElement& cable, const CableForceRow& row,
                                             const std::unordered_map<model::Id, std::size_t>& node_index,
                                             std::span<const model::Vec3> positions, std::span<const double> u_full);

/// A converged cable-static state.
struct CableStaticResults {
  /// The single case, non-superposable; its reactions also balance the cables' pull.
  Results results;
  /// One row per cable element, model order.
  std::vector<CableForceRow> cables;
  /// Newton iterations over all substeps (line-search trials not counted).
  std::size_t iterations = 0;
};

/// @brief One cable force row per (cable, converged state) pair, in order.
std::vector<CableForceRow> cable_force_rows(std::span<const model::CableElement> cables,
                                            std::span<const elements::CableElementForces> states);

/// @brief Cable statics of a model with cable elements and exactly one load case.
///
/// Only the cables are geometrically nonlinear: the frame is first order, its bars without the
/// geometric stiffness of their axial forces, so a compressed pylon or deck is not softened by
/// its compression. On a 200 m deck hung from a 90 m pylon by 40 stays under 120 kN/m, the bars'
/// geometric stiffness would add 1.04 % to the main span's mid-span deflection, 0.98 % to the
/// pylon top's sway, 0.056 % to the pylon base moment (66.45 against 66.42 MN m) and move a
/// stay's H by up to 0.48 % (24 stays: 0.95, 0.97, 0.082 and 0.36 %).
/// @param[in] warm_start full-layout displacements (six per node, global axes) to start from,
/// normally a previous result's `u_full`; absent for a cold start from zero
std::expected<CableStaticResults, CableStaticError> solve_cable_static(
    const model::Model& model, const CableStaticOptions& options,
    std::optional<std::span<const double>> warm_start = std::nullopt);

}  // namespace ksn::analysis
