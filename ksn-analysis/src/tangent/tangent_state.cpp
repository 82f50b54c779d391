// The three constructors of a saved tangent, its working model, the axial forces of its state
// and the provenance gate.
#include "ksn/analysis/tangent_state.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <utility>

#include "../cable_static/cable_frame.hpp"
#include "ksn/analysis/cable_tangent.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasing_state.hpp"
#include "ksn/analysis/phasing_tendon_loads.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/model/canonical.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {
namespace {

// Builds saved tangents, each a stiffness operator with its DOF numbering, the state it was taken
// at, its source and the model's fingerprint. A static case gives the frame stiffness, a cable
// state adds the cables re-solved at the displaced anchors, and a phasing snapshot assembles the
// model of its stage. Each constructor tests its input before it assembles the operator it stores.
// Later use goes through gate(), which compares fingerprints, and working_model(), which rebuilds
// the structure the operator stands for.
AnalysisError unsupported(std::string text) {
  return AnalysisError(assembly::AssemblyError{assembly::AssemblyError::Unsupported{std::move(text)}});
}

// For states or snapshots the tangent cannot represent or must not be used with, as distinct from
// unsupported(), which reports input that does not fit the call or the model.
AnalysisError refused(std::string reason) { return AnalysisError(AnalysisError::TangentRefused{std::move(reason)}); }

using cable_detail::CableFrame;

/// The residual, relative to the state's largest cable force, below which re-solved cables
/// give back the state's forces (the catenary solves agree to about 1e-12).
constexpr double kCableBalance = 1e-6;

/// Validation, numbering and the frame stiffness of `m`.
std::expected<CableFrame, AnalysisError> assemble_frame(const model::Model& m) {
  auto index = m.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  auto dofs = assembly::DofMap::build(m, *index);
  if (!dofs) return std::unexpected(AnalysisError(std::move(dofs.error())));
  return cable_detail::prepare_cable_frame(m, *index, std::move(*dofs), assembly::support_frames(m, *index));
}

/// The model's cables at the unstrained lengths of the state's rows, which must list them in
/// model order.
std::expected<std::vector<model::CableElement>, AnalysisError> state_cable_lengths(
    std::span<const model::CableElement> cables, std::span<const CableForceRow> rows) {
  std::vector<model::CableElement> out(cables.begin(), cables.end());
  for (std::size_t k = 0; k < out.size(); ++k) {
    // The size test comes first so that a short row list is reported here rather than read past
    // its end.
    if (k >= rows.size() || rows[k].cable != out[k].id) {
      return std::unexpected(unsupported(text::format(
          "of_cable_state: the state's cable rows do not list the model's cable elements in order (row {} should "
          "be cable {}) — the results do not belong to this model",
          k, out[k].id)));
    }
    // The state may have been solved at other lengths than the model lists, and only its own
    // lengths can reproduce its forces.
    out[k].l0 = rows[k].l0;
  }
  // Too few rows already failed in the loop, so this catches surplus ones: two cables with three
  // rows pass the loop and stop here.
  if (rows.size() != out.size()) {
    return std::unexpected(unsupported(text::format(
        "of_cable_state: the state has {} cable rows for {} cable elements — the results do not belong to this model",
        rows.size(), out.size())));
  }
  return out;
}

/// Refuses a state whose cables, re-solved at its displaced anchors, leave at a free DOF a force
/// the state does not hold: the state is then no equilibrium of this model.
std::expected<void, AnalysisError> check_cable_balance(const model::Model& model,
                                                       std::span<const CableElementState> solved,
                                                       std::span<const CableForceRow> rows,
                                                       const assembly::DofMap& dofs) {
  // Six entries per node to match the layout of dofs.eq. Cables add only to the first three, so
  // the rotational entries stay zero.
  std::vector<double> residual(6 * model.nodes.size(), 0.0);
  double largest = 0.0;
  for (std::size_t k = 0; k < solved.size(); ++k) {
    const model::Vec3 &a1 = solved[k].solution.f1, &a2 = solved[k].solution.f2;
    const model::Vec3 &b1 = rows[k].f1, &b2 = rows[k].f2;
    // Re-solved end force minus the force the state recorded, for each end of the cable.
    const double r1[3] = {a1.x - b1.x, a1.y - b1.y, a1.z - b1.z};
    const double r2[3] = {a2.x - b2.x, a2.y - b2.y, a2.z - b2.z};
    for (std::size_t c = 0; c < 3; ++c) {
      // Differences add up per node, because cables that share an anchor act together on its
      // equilibrium.
      residual[6 * solved[k].anchor1 + c] += r1[c];
      residual[6 * solved[k].anchor2 + c] += r2[c];
    }
    // The scale comes from the recorded forces, over both ends of every cable.
    largest = std::max({largest, std::hypot(b1.x, b1.y, b1.z), std::hypot(b2.x, b2.y, b2.z)});
  }
  std::size_t worst = 0;
  double r_max = 0.0;
  for (std::size_t i = 0; i < residual.size(); ++i) {
    // Only free DOFs count: at a blocked one the support takes up the difference.
    if (dofs.eq[i] && !(std::fabs(residual[i]) <= r_max)) {
      r_max = std::fabs(residual[i]);
      worst = i;
    }
  }
  // The limit is relative: a largest cable force of 2e6 allows a residual of 2. With both values
  // zero the test still passes, hence <= and not <.
  if (r_max <= kCableBalance * largest) return {};
  // The flat index is split back into node and component: 20 gives node position 3 and dof 2, its
  // vertical translation.
  return std::unexpected(unsupported(text::format(
      "of_cable_state: the state is not in equilibrium for this model — its cables, re-solved at its displaced "
      "anchors with the lengths it was solved with, leave a residual force of {:.3e} on node {} dof {} (its largest "
      "cable force is {:.3e}); the state was solved on another structure",
      r_max, model.nodes[worst / 6].id, worst % 6, largest)));
}

// Takes over the operator and numbering of a frame built on the full model. It sets no stage,
// section overrides or tendon forces, so working_model() later hands back the caller's model
// itself.
TangentState whole_model_tangent(CableFrame frame, CaseResults state, TangentSource source,
                                 std::uint64_t fingerprint) {
  TangentState t;
  t.op = std::move(frame.k);
  t.dof_map = std::move(frame.dofs);
  t.state = std::move(state);
  t.source = std::move(source);
  t.fingerprint = fingerprint;
  return t;
}

}  // namespace

// Prefix and identifier of the source: static case 3 reads "static_case:3", while a snapshot shows
// its label.
std::string TangentSource::text() const {
  return std::visit(
      [](const auto& s) -> std::string {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, StaticCase>) {
          return text::format("static_case:{}", static_cast<std::int64_t>(s.case_id));
        } else if constexpr (std::is_same_v<S, CableState>) {
          return text::format("cable_state:{}", static_cast<std::int64_t>(s.case_id));
        } else {
          return "etat:" + s.label;
        }
      },
      value);
}

// Takes the state from the chosen result case and assembles the frame stiffness afresh from the
// model; the results contribute no stiffness.
std::expected<TangentState, AnalysisError> TangentState::of_static_case(const model::Model& model,
                                                                        const Results& results,
                                                                        std::size_t case_index) {
  if (case_index >= results.cases.size()) {
    return std::unexpected(unsupported(
        text::format("tangent: case index {} out of range ({} cases)", case_index, results.cases.size())));
  }
  CaseResults state = results.cases[case_index];
  auto frame = assemble_frame(model);
  if (!frame) return std::unexpected(std::move(frame.error()));
  // The case id is read before the state is moved away on the next line.
  const TangentSource source{TangentSource::StaticCase{state.case_id}};
  return whole_model_tangent(std::move(*frame), std::move(state), source, model::model_fingerprint(model));
}

// Re-solves the cables at the state's displaced anchors, checks that they return the recorded
// forces, then couples their stiffness with the frame's. The order matters: the row check makes
// the later indexing of rows by cable valid, and the balance check stops results of another
// structure before an operator is built from them.
std::expected<TangentState, AnalysisError> TangentState::of_cable_state(const model::Model& model,
                                                                        const CableStaticResults& cable_state,
                                                                        const CableSolverOptions& element_options) {
  const Results& results = cable_state.results;
  if (model.cables.empty()) {
    return std::unexpected(unsupported(
        "of_cable_state on a cable-free model: the coupled tangent degenerates to the frame operator — use "
        "of_static_case"));
  }
  if (results.cases.empty()) return std::unexpected(unsupported("of_cable_state: empty results"));
  CaseResults state = results.cases.front();
  auto index = model.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  auto dofs = assembly::DofMap::build(model, *index);
  if (!dofs) return std::unexpected(AnalysisError(std::move(dofs.error())));
  const std::size_t required = 6 * model.nodes.size();
  // The displacements are read by node position with six per node, so the length must match before
  // the cables are placed.
  if (state.u_full.size() != required) {
    return std::unexpected(
        AnalysisError(AnalysisError::SnapshotLayout{"cable-state u_full", state.u_full.size(), required}));
  }
  auto frame = cable_detail::prepare_cable_frame(model, *index, std::move(*dofs), assembly::support_frames(model, *index));
  if (!frame) return std::unexpected(std::move(frame.error()));
  // Must precede the re-solve, which works on these copies with the state's lengths and not on the
  // model's own cables.
  auto lengths = state_cable_lengths(model.cables, cable_state.cables);
  if (!lengths) return std::unexpected(std::move(lengths.error()));
  auto cables = cable_states_at(*lengths, index->nodes, frame->positions, state.u_full, element_options);
  if (!cables) {
    return std::unexpected(unsupported(text::format(
        "of_cable_state: cable kernel rejected the supplied state ({}) — the results do not belong to this model",
        cables.error().message())));
  }
  // A kernel that accepts the geometry does not prove that the state belongs here; the forces at
  // the free DOFs must agree as well.
  if (auto balanced = check_cable_balance(model, *cables, cable_state.cables, frame->dofs); !balanced) {
    return std::unexpected(std::move(balanced.error()));
  }
  // Starts from the frame stiffness and numbers the entries by free DOF, which is why the matrix
  // below is n_free square.
  const auto triplets = coupled_tangent_triplets(frame->k, *cables, frame->frames, frame->dofs);
  const std::size_t n = frame->dofs.n_free;
  auto coupled = solver::CscMatrix::from_triplets(n, n, triplets);
  if (!coupled) {
    return std::unexpected(
        AnalysisError(assembly::AssemblyError{assembly::AssemblyError::SparseBuild{coupled.error().text}}));
  }
  // Replaces the frame stiffness only after the triplets were drawn from it, so the stored
  // operator is the coupled one.
  frame->k = std::move(*coupled);
  const TangentSource source{TangentSource::CableState{state.case_id}};
  return whole_model_tangent(std::move(*frame), std::move(state), source, model::model_fingerprint(model));
}

// Rebuilds the tangent of a construction stage. The snapshot must carry this model's fingerprint
// and pass the resume checks; stages with support overrides, open hinges or active cables are
// refused because the rebuilt model would lack them. The operator then comes from the stage's
// active bars and supports with their section overrides.
std::expected<TangentState, AnalysisError> TangentState::of_snapshot(const model::Model& model,
                                                                     const PhasingSnapshot& snapshot) {
  const std::uint64_t f = model::model_fingerprint(model);
  if (f != snapshot.model_fingerprint) {
    return std::unexpected(AnalysisError(AnalysisError::ModelFingerprintMismatch{snapshot.model_fingerprint, f}));
  }
  // The same checks as a resumed run: the state read below must fit the model.
  auto index = model.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  if (auto ok = check_snapshot(model, *index, snapshot); !ok) return std::unexpected(std::move(ok.error()));
  if (!snapshot.support_overrides.empty()) {
    return std::unexpected(refused(
        "the snapshot carries ReplaceSupport support overrides, which the staged-tangent active-set provenance "
        "does not represent yet — the rebuilt working model would silently use the pool support definitions"));
  }
  // A closed hinge does not block the tangent; the first open one does.
  for (const HingeRecord& h : snapshot.hinges) {
    if (!h.closed) {
      return std::unexpected(refused(
          "the snapshot carries an OPEN phase hinge — the staged-tangent / IL-about surface does not carry "
          "the hinge overlay yet; close the hinge (clavage) or linearize a hinge-free stage"));
    }
  }
  if (!snapshot.active_cables.empty()) {
    return std::unexpected(refused(
        "the snapshot carries ACTIVE cable elements, whose coupled-kernel stiffness the staged-tangent "
        "surface does not represent — the saved tangent would silently omit the active cables (lifted by a "
        "cable-aware tangent on a converged cable state)"));
  }
  TangentState t;
  // Overrides and active sets must be in place before working_model() is called, since it reads
  // them from this object.
  t.section_overrides = snapshot.section_overrides;
  t.staged = StagedSets{snapshot.active_bars, snapshot.active_supports};
  t.source = TangentSource{TangentSource::Etat{snapshot.label}};
  t.fingerprint = f;
  const auto working = t.working_model(model);
  auto frame = assemble_frame(model_of(working));
  if (!frame) return std::unexpected(std::move(frame.error()));
  t.op = std::move(frame->k);
  t.dof_map = std::move(frame->dofs);
  t.state = snapshot.acc;
  // Uses the index of the full model, because state_bar_forces() looks tendon forces up by
  // position in the full bar list.
  t.tendon_axial = tendon_axial_forces(*index, snapshot.live_tendons, snapshot.acc);
  return t;
}

// Without a stage or overrides it returns a pointer to the caller's model and copies nothing, so
// the result must not outlive that model. Otherwise it returns a model of its own.
TangentState::WorkingModel TangentState::working_model(const model::Model& model) const {
  if (!staged && section_overrides.empty()) return &model;
  model::Model w;
  if (staged) {
    const std::set<model::Id> bars(staged->active_bars.begin(), staged->active_bars.end());
    const std::set<model::Id> supports(staged->active_supports.begin(), staged->active_supports.end());
    w = stage_working_model(model, bars, supports, {});
  } else {
    w = model.deep_copy();
  }
  // An override for a bar that the stage does not contain finds no match and changes nothing.
  for (const auto& [bar, section] : section_overrides) {
    for (model::Bar& b : w.bars) {
      if (b.id == bar) {
        b.section = section;
        break;
      }
    }
  }
  return w;
}

// Gives one axial force per working bar, in working order, although state and tendon forces are
// stored in the order of the full model. Bars are matched by id, since a stage may hold only some
// of them.
std::expected<std::vector<double>, AnalysisError> TangentState::state_bar_forces(
    std::span<const model::Bar> model_bars, std::span<const model::Bar> working_bars, const CaseResults& state,
    std::span<const double> tendons) {
  if (state.bar_forces.size() != model_bars.size()) {
    return std::unexpected(AnalysisError(
        AnalysisError::SnapshotLayout{"tangent.state.bar_forces", state.bar_forces.size(), model_bars.size()}));
  }
  std::unordered_map<model::Id, std::size_t> position;
  for (std::size_t k = 0; k < model_bars.size(); ++k) position.emplace(model_bars[k].id, k);
  std::vector<double> out;
  out.reserve(working_bars.size());
  for (const model::Bar& b : working_bars) {
    const auto hit = position.find(b.id);
    if (hit == position.end()) {
      return std::unexpected(unsupported(text::format("tangent: working-model bar {} is not in the model's bar pool", b.id)));
    }
    // A bar beyond the end of the tendon list counts as having no tendon, so an empty list serves
    // tangents without tendon forces.
    const double tendon = hit->second < tendons.size() ? tendons[hit->second] : 0.0;
    // A mean axial force of -500 with a tendon entry of 200 gives -300.
    out.push_back(mean_axial_force(state.bar_forces[hit->second].f_local) + tendon);
  }
  return out;
}

// Accepts the tangent for use with a model only if the fingerprints are equal, the state converged
// and no regularization was active. The fingerprint is tested first, so a wrong model is reported
// before the quality of the state.
std::expected<void, AnalysisError> TangentState::gate(const model::Model& model) const {
  const std::uint64_t presented = model::model_fingerprint(model);
  if (presented != fingerprint) {
    return std::unexpected(AnalysisError(AnalysisError::ModelFingerprintMismatch{fingerprint, presented}));
  }
  if (!converged) {
    return std::unexpected(refused(
        "the linearization state is not a converged equilibrium — an influence line about it would linearize a "
        "non-state"));
  }
  if (regularized) {
    return std::unexpected(refused(
        "a numerical regularization was still active in the saved tangent — reset it and re-save (the "
        "polluted-SAUVER trap)"));
  }
  return {};
}

// The reference points into the argument or to the model it borrows. Callers must keep the working
// model in a named variable, as both uses here do; one taken from a temporary could dangle.
const model::Model& model_of(const TangentState::WorkingModel& working) {
  if (const auto* borrowed = std::get_if<const model::Model*>(&working)) return **borrowed;
  return std::get<model::Model>(working);
}

// Computes the influence line on the tangent's working model. The saved operator is not used:
// influence_line() receives only the model, so a cable-coupled tangent is turned away before the
// gate.
std::expected<InfluenceLine, AnalysisError> influence_line_about(const model::Model& model,
                                                                 const TangentState& tangent,
                                                                 const InfluenceEffect& effect,
                                                                 std::span<const std::int64_t> load_nodes,
                                                                 std::uint64_t load_comp) {
  if (std::holds_alternative<TangentSource::CableState>(tangent.source.value)) {
    return std::unexpected(refused(
        "the tangent is a cable-aware CableState snapshot, but this influence sweep re-assembles a frame-only "
        "operator and would silently drop the cable stiffness — use suspension::cable_influence_about "
        "(displacement effects, solved against the saved coupled tangent)"));
  }
  if (auto g = tangent.gate(model); !g) return std::unexpected(std::move(g.error()));
  const auto working = tangent.working_model(model);
  return influence_line(model_of(working), effect, load_nodes, load_comp);
}

}  // namespace ksn::analysis
