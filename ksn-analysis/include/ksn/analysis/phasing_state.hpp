// The state of a phasage run: the structural frame built once from the model and the
// concrete law (`PhasingState`), the accumulation every event changes
// (`PhasingAccumulation`), and the two joined as a `PhasageRun`. Also the operations on
// the run's structural states (`CaseState`).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/phase_event.hpp"
#include "ksn/analysis/phasing_records.hpp"
#include "ksn/analysis/placement_ledger.hpp"
#include "ksn/analysis/prepared_system.hpp"
#include "ksn/model/concrete.hpp"
#include "ksn/model/hereditary.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// The creep kernel of a run; `chain` is present exactly for `KelvinChain`.
struct CreepKernel {
  enum class Kind : std::uint8_t { OneShot = 0, Volterra = 1, KelvinChain = 2 };
  Kind kind = Kind::OneShot;
  std::optional<model::KelvinChain> chain{};

  /// "one_shot", "volterra", "kelvin_chain".
  std::string_view word() const;
};

/// Hereditary creep state of the volterra and kelvin_chain kernels.
struct HereditaryState {
  /// A change of a bar's 12 local end forces and the day it was applied.
  struct ForceStep {
    std::array<double, 12> delta_forces{};
    double applied_at = 0.0;
  };
  /// A change of the concrete stress at a tendon and the day it was applied.
  struct StressStep {
    double date = 0.0;
    double delta_sigma = 0.0;
  };
  struct TendonHistory {
    std::vector<StressStep> steps;
    double last_sigma = 0.0;
  };
  /// Rate-type state of the Kelvin chain, per model bar: the unit strains of the recorded
  /// force steps, and the same units driven by the steps' magnitudes |Δf|, which bound the
  /// creep a sub-step would add without walking the history.
  struct KelvinRateBank {
    /// Per bar, one 12-value record per chain unit.
    std::vector<std::vector<std::array<double, 12>>> unit_strains;
    std::vector<std::vector<std::array<double, 12>>> unit_targets;
    /// As `unit_strains` and `unit_targets`, driven by |Δf| of every step.
    std::vector<std::vector<std::array<double, 12>>> magnitude_strains;
    std::vector<std::vector<std::array<double, 12>>> magnitude_targets;
    /// Per bar, Σ |Δf| of the absorbed steps, per component.
    std::vector<std::array<double, 12>> magnitudes;
    /// Per bar, the number of history entries already absorbed.
    std::vector<std::size_t> absorbed;

    /// Adds the history entries not yet absorbed to the unit targets.
    /// A step recorded on the run's day d loads its bar's concrete at the age
    /// d − `age_shifts`[bar] (per model bar; none given: every shift 0).
    void absorb(const model::KelvinChain& chain, const std::vector<std::vector<ForceStep>>& histories,
                std::span<const double> age_shifts = {});
    /// @brief Absorbs the new history entries, then steps every unit from `t_prev` to `t`
    /// exactly (stresses constant in between).
    /// @return per model bar, the change of its 12 creep pseudo end forces
    std::vector<std::array<double, 12>> advance(const model::KelvinChain& chain,
                                                const std::vector<std::vector<ForceStep>>& histories,
                                                double t_prev, double t, std::span<const double> age_shifts = {});
    /// @brief Σ_j Δφ_j |Δf_j| of bar `pos` over [a, b] for the steps absorbed so far, the
    /// units standing where the bank last stepped them (at `t_bank` <= a). The chain's
    /// coefficients are non-negative, so every Δφ_j >= 0 and this is the history's
    /// Σ_j |Δφ_j| |Δf_j| to rounding.
    std::array<double, 12> magnitude_creep(std::size_t pos, std::span<const double> unit_weights) const;
    /// The weights exp(−(a − t_bank)/τ_k) − exp(−(b − t_bank)/τ_k) of `magnitude_creep`.
    static std::vector<double> unit_weights(const model::KelvinChain& chain, double t_bank, double a, double b);
    /// @brief Per model bar, the change of the 12 creep pseudo end forces that `advance` over
    /// a step of `h` days would return once every history entry is absorbed, to the bit, the
    /// bank left as it stands.
    std::vector<std::array<double, 12>> creep_over(const model::KelvinChain& chain, double h) const;
    /// @brief The fraction 1 − (τ_k/h)(1 − exp(−h/τ_k)) of its coefficient that each unit
    /// reaches at the end of a load ramped linearly from 0 over `h` days (exact for the unit).
    static std::vector<double> ramp_fractions(const model::KelvinChain& chain, double h);
    /// @brief Absorbs into bar `pos`, whose units stand at the end of a step, a force change
    /// `df` that grew linearly over that step: each unit takes `coeffs`[k] (the chain's
    /// coefficients at the ramp's mean loading age) times `df` as its target, and the strain
    /// the ramp brought it to, `coeffs`[k]·`fractions`[k]·`df`.
    /// @return the creep pseudo end forces the ramp added over the step, Σ_k of those strains
    std::array<double, 12> absorb_ramp(std::size_t pos, std::span<const double> coeffs,
                                       std::span<const double> fractions, const std::array<double, 12>& df);
    /// The creep pseudo end forces `absorb_ramp` would return, the bank left as it stands.
    static std::array<double, 12> ramp_creep(std::span<const double> coeffs, std::span<const double> fractions,
                                             const std::array<double, 12>& df);
  };

  std::vector<std::vector<ForceStep>> bar_histories;
  std::vector<std::array<double, 12>> last_forces;
  std::vector<TendonHistory> tendon_histories;
  std::optional<KelvinRateBank> rate_bank;
  /// The distinct days of the bars' force steps, ascending: the days a creep-function
  /// increment is needed for, kept as they are recorded instead of gathered from every
  /// history at every step.
  std::vector<double> days;

  /// Empty histories and zero records for `bar_count` bars; a rate bank of `units` units
  /// per bar when `units` is given.
  static HereditaryState create(std::size_t bar_count, std::optional<std::size_t> units);
  /// Clears bar `pos`'s history, its last forces and its rate-bank records.
  void reset_bar(std::size_t pos);
  /// Appends a step at day `d` for every bar whose creep end forces (`creep_end_forces`)
  /// differ from the last recording (NaN counts as different).
  void record_forces(std::span<const BarForces> bars, double d);
  /// @brief Records the concrete stress `sigma` at live tendon `pos`: the full stress at the
  /// tendon's `t0` on its first recording, then each change at `t_prev`.
  void record_tendon_stress(std::size_t pos, double sigma, double t0, double t_prev);
};

/// The structural frame of a run, built once. The model and the concrete law are
/// referenced, not copied: both must outlive the run.
struct PhasingState {
  /// Never null.
  const model::Model* model = nullptr;
  /// Never null.
  const model::TimeDependentConcrete* concrete = nullptr;
  /// Validation index of the model: node, section, material, bar and cable id maps.
  model::ModelIndex index;
  /// Per model bar, (E·sx, E·iy, E·iz) of its section at ξ = 0.5.
  std::vector<std::array<double, 3>> bar_rigidities;
  /// Per model bar, the modulus of its material.
  std::vector<double> bar_moduli;
  /// Per model bar, the distance between its nodes.
  std::vector<double> bar_lengths;
  /// Per model bar, the positions of its two nodes.
  std::vector<std::array<std::size_t, 2>> bar_nodes;
  CreepKernel kernel{};
  /// Clock start, days.
  double t0_start = 0.0;

  /// @brief Validates the model and builds the per-bar constants, with the one-shot kernel.
  ///
  /// Refuses a clock start that is not finite before anything else; a validation failure
  /// is "model error: {}".
  static std::expected<PhasingState, AnalysisError> create(
      const model::Model& model, const model::TimeDependentConcrete& concrete, double t0);
};

/// A (bar, end) key of the hinge map; origin orders before extremity.
using HingeKey = std::pair<model::Id, BarEnd>;
/// Released rotations of a phase hinge and whether it was closed.
struct HingeState {
  bool ry = false;
  bool rz = false;
  bool closed = false;
};

/// What the events of a timeline change. Sets and maps are ordered so that nothing a run
/// produces depends on hash-table order.
struct PhasingAccumulation {
  std::vector<LiveTendon> live_tendons;
  /// The master accumulated state: the sum of every increment applied so far.
  CaseState acc;
  std::vector<std::pair<std::string, CaseState>> etats;
  std::vector<SectionStage> section_stages;
  /// S(G): permanent and dead loads and structural creep.
  CaseState ledger_g;
  /// S(Po): prestress at tensioning and the K = 1 redistribution.
  CaseState ledger_po;
  /// S(ΔP): deferred-loss effects.
  CaseState ledger_dp;
  /// The note of the first event that made the per-origin split un-decomposable.
  std::optional<std::string> ledger_invalidated_by;
  /// One (increment label, regime) per increment accumulated into `acc`.
  std::vector<std::pair<std::string, AnalysisRegime>> regime_stamps;
  std::optional<HereditaryState> hereditary;
  std::set<model::Id> active_bars;
  std::set<model::Id> active_supports;
  /// Creep clock start of each activated bar (the clock at its last activation), when its
  /// concrete is `t0_start` days old.
  std::map<model::Id, double> bar_t0;
  std::map<model::Id, model::Support> support_overrides;
  std::map<model::Id, model::Id> section_overrides;
  std::map<HingeKey, HingeState> hinges;
  /// Run clock, days.
  double date = 0.0;
  /// Free shrinkage strain already applied up to `date`.
  double shr_prev = 0.0;
  PlacementLedger placements;
  /// Cable id to unstrained length.
  std::map<model::Id, double> active_cables;
  AnalysisRegime regime = AnalysisRegime::Linear;
};

/// The structure of one stage as the increment solves see it; refers into a run.
struct StageView {
  const std::set<model::Id>& active_bars;
  const std::set<model::Id>& active_supports;
  const std::map<model::Id, model::Support>& support_overrides;
  /// In ascending (bar, end) order.
  std::vector<HingeRecord> hinges;
  const std::map<model::Id, model::Id>& section_overrides;
  const std::map<model::Id, double>& active_cables;
};

/// The identity of a stage for the stage cache.
struct StageKey {
  std::vector<model::Id> active_bars;
  std::vector<model::Id> active_supports;
  std::vector<model::Support> support_overrides;
  /// Open hinges only, in hinge order.
  std::vector<HingeRecord> open_hinges;
  std::vector<std::pair<model::Id, model::Id>> section_overrides;
  std::vector<std::pair<model::Id, double>> active_cables;

  static StageKey of(const StageView& view);
  bool operator==(const StageKey& other) const;
};

/// A stage's working model and its factored system.
struct StageSystem {
  StageKey key;
  model::Model model;
  PreparedSystem system;
};

/// The one cached stage of a run. Owned by the run; variant branches start theirs with copies
/// of one entry, whose immutable factor they then read at once.
struct StageCache {
  std::optional<StageSystem> entry;
  /// Stage systems prepared (and so factored) by this run so far.
  std::size_t factorisations = 0;
  /// Set for the duration of one increment solve.
  bool in_use = false;
};

/// A save point's resume link.
struct ResumedFrom {
  std::string label;
  double date = 0.0;
  std::uint64_t model_fingerprint = 0;
};

/// Whether model nodes are in the structure, for many nodes at one moment: the active
/// supports' id range is read once. Valid while no bar or support changes.
struct StructureProbe {
  const std::vector<std::uint32_t>* node_active_bars = nullptr;
  const std::set<model::Id>* supports = nullptr;
  /// The supports' id range, empty (first > last) when there are none.
  model::Id first = 1;
  model::Id last = 0;
  /// Whether the supports fill their range.
  bool filled = false;

  /// Whether the model node at `pos`, whose id is `node`, is in the structure.
  bool contains(std::size_t pos, model::Id node) const {
    if ((*node_active_bars)[pos] > 0) return true;
    // Supports are often numbered together, at one end of the numbering: outside their id
    // range a node is not one, and inside a range they fill, it is, both without a search.
    if (node < first || node > last) return false;
    return filled || supports->contains(node);
  }
};

/// A phasage run: the structural frame, its accumulation and its cache.
struct PhasageRun : PhasingState, PhasingAccumulation {
  std::vector<std::pair<std::string, PhasingSnapshot>> save_points;
  std::optional<ResumedFrom> resumed_from;
  StageCache stage_cache;
  /// Increments the second-order kelvin_chain creep of the Dates has solved so far: each
  /// sub-step's first solve and its ramp's passes, what that creep costs on any machine.
  std::size_t creep_solves = 0;
  /// Per model node, how many active bars end at it: set by `assemble` from `active_bars`
  /// and kept by `activate` and `deactivate`, so code that edits `active_bars` directly
  /// must not rely on `in_structure`.
  std::vector<std::uint32_t> node_active_bars;

  /// @brief A fresh run: refuses a model with cable elements before any validation, then
  /// builds the state, stores `kernel` and the zero accumulation.
  static std::expected<PhasageRun, AnalysisError> create(
      const model::Model& model, const model::TimeDependentConcrete& concrete, double t0,
      CreepKernel kernel);
  /// The initial accumulation of a run built on `state`.
  static PhasingAccumulation zero_accumulation(const PhasingState& state);
  /// A run of a state and an accumulation (a fresh or a restored one), with no save
  /// points, no resume link and an empty stage cache.
  static PhasageRun assemble(PhasingState state, PhasingAccumulation accumulation);
  /// @brief A run continued from a save point: the model and concrete fingerprints must
  /// match the snapshot's, then a cable-carrying model is refused; the kernel is one_shot,
  /// the regime linear, the stamps empty and `resumed_from` set.
  static std::expected<PhasageRun, AnalysisError> resume(const model::Model& model,
                                                         const model::TimeDependentConcrete& concrete,
                                                         const PhasingSnapshot& snapshot);
  /// @brief `resume` for a model with cable elements: a cable-free model is refused first,
  /// then the fingerprints; the active cables and their lengths come back verbatim.
  static std::expected<PhasageRun, AnalysisError> resume_with_cables(
      const model::Model& model, const model::TimeDependentConcrete& concrete,
      const PhasingSnapshot& snapshot);

  /// The hinge map as records, ascending by (bar, end).
  std::vector<HingeRecord> hinge_records() const;
  /// The current stage.
  StageView stage_view() const;
  /// Both nodes of every active model bar, and every active support node.
  std::set<model::Id> structure_nodes() const;
  /// Whether `node` is one of `structure_nodes()`: an active bar ends there or it is an
  /// active support.
  bool in_structure(model::Id node) const;
  /// `in_structure` for many nodes of the present structure.
  StructureProbe structure_probe() const;
  /// @brief How many days the run's clock runs ahead of the age of bar `id`'s concrete: the
  /// date of its activation less `t0_start`, the age every bar's concrete has when it is
  /// activated. Exactly 0 for a bar activated at the start, or not activated.
  double age_shift(model::Id id) const;
  /// Counts `bar_pos`'s two nodes in (`delta` = +1) or out of (−1) `node_active_bars`.
  void count_active_bar(std::size_t bar_pos, int delta);

  /// @brief The linear increment of `loads` on the current stage, in the full model layout.
  ///
  /// Consecutive increments on an unchanged stage share one factorisation; an empty load
  /// list, or a stage without bars, solves nothing and returns the zero increment.
  /// @param[in] u_full the master displacements (read by the cable-aware path only)
  std::expected<CaseState, AnalysisError> solve_increment(const StageView& view,
                                                          std::span<const double> u_full,
                                                          std::span<const model::Load> loads);
};

/// All zeros, with the bar ids and lengths of the model's bars.
CaseState zero_state(const PhasingState& state);
/// @brief A state from full-layout vectors and one 12-value record per model bar.
/// @param[in] f_local, d_local at least one entry per model bar, in model bar order
CaseState state_from_vectors(const PhasingState& state, std::vector<double> u_full,
                             std::vector<double> reactions,
                             std::span<const std::array<double, 12>> f_local,
                             std::span<const std::array<double, 12>> d_local);
/// target += increment over the common lengths: displacements, reactions, bar end forces
/// and displacements, and the in-span part of each bar (`add_span`).
void accumulate(CaseState& target, const CaseState& increment);
/// `accumulate` of one bar: t += v.
void accumulate_bar(BarState& t, const BarState& v);
/// @brief Carries the second-order records of `increment`'s bars into `target`'s, after
/// `accumulate`: the axial force becomes the increment's (a geometric increment solves for the
/// whole axial force), the geometric end forces add up, and the bar takes the increment's
/// rigidities, so that the accumulated bar reads its span as the beam-column of its whole axial
/// force, end forces and span loads (`second_order_span.hpp`). A bar the increment holds no
/// record for keeps its own: an increment of another regime changes no geometric end force.
void carry_second_order(CaseState& target, const CaseState& increment);
/// `carry_second_order` of one bar: v's record carried into t's.
void carry_bar_second_order(BarState& t, const BarState& v);
/// Bar state `bar` with `increment` booked as `add_increment` books it: accumulated, then its
/// second-order record carried.
BarState booked(BarState bar, const BarState& increment);
/// state *= factor, the in-span part of each bar included.
void scale(CaseState& state, double factor);
/// @brief target's in-span part += coef × from's: the span-load polynomial and the in-span
/// terms (`add_span_terms`). When `from` carries a span load (`carries_span_load`), target
/// takes its rigidities, with which the in-span displacements bend and stretch the span
/// loads: a bar's span loads are all read with the section of the last increment that
/// loaded its span (after a section swap, the earlier ones with the new section).
void add_span(BarState& target, const BarState& from, double coef);
/// @brief target's in-span terms += coef × `terms`, a term over the same segment (or at the
/// same point) as one already held merging into it, so a bar keeps one term per place loaded
/// however many increments it takes.
void add_span_terms(BarState& target, std::span<const SpanTerm> terms, double coef);
/// target's five rigidities (EIy, EIz, EA, GAsy, GAsz) := from's.
void take_rigidities(BarState& target, const BarState& from);
/// Whether the bar's state holds a load in its span: a span-load coefficient or an in-span
/// force term that is not zero.
bool carries_span_load(const BarState& bar);
/// Drops the in-span part of a bar (span-load polynomial, in-span terms and the rigidities
/// they are read with).
void clear_span(BarState& bar);
/// A bar's state as it joins the structure: zero end forces and displacements, no in-span part
/// and no second-order record.
void reset_bar(BarState& bar);

/// Per model bar, the modulus of its material; an unknown material is
/// "bad reference: phasing: bar {} material".
std::expected<std::vector<double>, AnalysisError> phasing_bar_materials(
    const model::Model& model, const model::ModelIndex& index);
/// Per model bar, (E·sx, E·iy, E·iz) of its section at ξ = 0.5; an unknown material or
/// section is "bad reference: phasing: bar {} material" (or "... section").
std::expected<std::vector<std::array<double, 3>>, AnalysisError> phasing_bar_rigidities(
    const model::Model& model, const model::ModelIndex& index);
/// The undeformed length of a bar of a validated model, between its offset ends.
double chord_length(const model::Model& model, const model::ModelIndex& index, const model::Bar& bar);
/// Both nodes of every model bar in `bars`, and every node in `supports`.
std::set<model::Id> structure_nodes(const model::Model& model, const model::ModelIndex& index,
                                    const std::set<model::Id>& bars, const std::set<model::Id>& supports);
/// The ids of a set, ascending.
std::vector<model::Id> hash_set_ids(const std::set<model::Id>& ids);

/// @brief The model restricted to a stage: kept bars and supports in model order, open
/// hinges ORed into end releases, a full-fixity support on every node left loose.
model::Model stage_working_model(const model::Model& model, const std::set<model::Id>& active_bars,
                                 const std::set<model::Id>& active_supports,
                                 std::span<const HingeRecord> hinges);
/// @brief Refuses, naming `where` and the id, the first of `bars` that is not a bar of the
/// model and then the first of `supports` on which the model declares no support.
std::expected<void, AnalysisError> check_stage_ids(const model::Model& model, const model::ModelIndex& index,
                                                   std::span<const model::Id> bars,
                                                   std::span<const model::Id> supports, std::string_view where);
/// Replaces every support whose node has an override by the override; true when any was.
bool apply_support_overrides(std::vector<model::Support>& supports,
                             const std::map<model::Id, model::Support>& overrides);

/// The bar a load acts on; absent for nodal forces, support displacements and self weight.
std::optional<model::Id> loaded_bar(const model::Load& load);

/// A stage's working model and whether an override changed it.
struct StageModel {
  model::Model model;
  bool overridden = false;
};

/// @brief `stage_working_model` of the view, then its support overrides, then its section
/// overrides (each listed bar takes the mapped section).
StageModel stage_model(const model::Model& model, const StageView& view);

/// @brief The stage system of the view: its `stage_model`, validated (in full when an override
/// changed it), and its prepared, factored system; none when the stage has no bar.
std::expected<std::optional<StageSystem>, AnalysisError> prepare_stage_system(const model::Model& model,
                                                                              const StageView& view);

}  // namespace ksn::analysis
