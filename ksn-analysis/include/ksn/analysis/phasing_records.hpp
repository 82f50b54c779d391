// The plain records a phasage run keeps besides its structural states: live tendons,
// placements, section stages, phase hinges and the save point (snapshot) of a run.
// Copies are deep; no record refers to another or to a run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ksn/analysis/bar_end.hpp"
#include "ksn/analysis/phase_event.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/model/records.hpp"

namespace ksn::analysis {

/// One structural state of a run: the shared results record (6 values per model node,
/// one bar record per model bar in model order; `case_id` all ones, non-superposable).
using CaseState = CaseResults;
/// One bar of a structural state: the shared bar record.
using BarState = BarForces;

/// A tensioned tendon still in the structure.
struct LiveTendon {
  model::Id bar = 0;
  /// Eccentricities along local +y at ξ = 0, 0.5, 1 (the profile is the parabola through them).
  double e_start = 0.0;
  double e_mid = 0.0;
  double e_end = 0.0;
  /// Current force: the compression the tendon delivers to the concrete.
  double force = 0.0;
  TendonLosses losses{};
  /// Day of tensioning, origin of the deferred-loss clock.
  double t0 = 0.0;
  /// Deferred loss applied by a manual loss ratio and not yet offset by a Date.
  double manual_loss_credit = 0.0;

  /// True when the tendon tracks losses (`ap` > 0).
  bool loss_bearing() const { return losses.ap > 0.0; }
};

/// Where a placed node was put when it joined the structure.
struct Placement {
  model::Id node = 0;
  PlacementMode mode = PlacementMode::Rel;
  RepercussionRule rule = RepercussionRule::RigidLever;
  /// dx, dy, dz, rx, ry, rz in the global frame.
  std::array<double, 6> offset{};
  /// The carrier node, present only for a node levered in mode "rel".
  std::optional<model::Id> from{};
};

/// One executed section swap.
struct SectionStage {
  model::Id bar = 0;
  model::Id old_section = 0;
  model::Id new_section = 0;
  /// Run clock at the swap, days.
  double date = 0.0;
  /// The bar's accumulated local end forces and displacements at the swap.
  std::array<double, 12> locked_f_local{};
  std::array<double, 12> locked_d_local{};
};

/// A phase hinge at one bar end: released local rotations and whether it was closed.
struct HingeRecord {
  model::Id bar = 0;
  bool ry = false;
  bool rz = false;
  BarEnd end = BarEnd::Origin;
  bool closed = false;
};

/// A SAUVER save point: everything a run needs to continue, in canonical order (sets and
/// maps ascending by id, run lists in run order).
struct PhasingSnapshot {
  std::string label;
  std::uint64_t model_fingerprint = 0;
  std::uint64_t concrete_fingerprint = 0;
  double t0_start = 0.0;
  double date = 0.0;
  double shr_prev = 0.0;
  std::vector<model::Id> active_bars;
  std::vector<model::Id> active_supports;
  std::vector<std::pair<model::Id, double>> bar_t0;
  std::vector<LiveTendon> live_tendons;
  std::vector<HingeRecord> hinges;
  CaseState acc;
  std::vector<std::pair<std::string, CaseState>> etats;
  std::vector<model::Support> support_overrides;
  CaseState ledger_g;
  CaseState ledger_po;
  CaseState ledger_dp;
  std::optional<std::string> ledger_invalidated_by;
  std::vector<Placement> placements;
  std::vector<std::pair<model::Id, model::Id>> section_overrides;
  std::vector<SectionStage> section_stages;
  std::vector<std::pair<model::Id, double>> active_cables;
};

}  // namespace ksn::analysis
