// Buckling about a saved tangent on a pinned beam-column: the plain pencil about an unloaded
// state, the multiplier left over by a compressed state (Euler), and the refusals in order.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "frame_fixture.hpp"
#include "ksn/analysis/buckling.hpp"
#include "ksn/analysis/on_state.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/model/canonical.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

constexpr double kSpan = 10.0;
// The weak axis governs: Euler load of the pinned column about Iz.
const double kEuler = std::numbers::pi * std::numbers::pi * kE * kIz / (kSpan * kSpan);

/// Ten bars along X, pinned at node 1, on a roller at node 11; one case pulling node 11 by `n`.
model::Model beam_column(double n) {
  // Eleven nodes, numbered 1 to 11 along the span. A positive n stretches the column and a
  // negative one compresses it.
  model::Model m = straight_beam(kSpan, 10);
  add_support(m, 1, kPinned);
  add_support(m, 11, kRoller);
  // For n = 0 the case is still added, but without loads, so that case index 0 exists and can be
  // solved for the unloaded state.
  add_case(m, 1, n == 0.0 ? std::vector<model::Load>{} : std::vector<model::Load>{model::Nodal{.node = 11, .fx = n}});
  return m;
}

// Solves the model statically and saves the tangent about case index 0, the only case that
// beam_column defines. The model passed here is the one whose fingerprint the later on-state calls
// are checked against.
TangentState tangent_of(const model::Model& m) {
  const auto results = solve_static(m);
  EXPECT_TRUE(results.has_value());
  auto t = TangentState::of_static_case(m, *results, 0);
  EXPECT_TRUE(t.has_value());
  return std::move(*t);
}

// The additional load acts on the same node and in the same direction as the state's own load, so
// the two axial forces add up directly. With n = -1 a buckling factor is itself a force in
// newtons.
std::vector<model::Load> axial(double n) { return {model::Nodal{.node = 11, .fx = n}}; }

// An unloaded state has no axial force and so adds no geometric stiffness. The factors must then
// match those of ordinary buckling on a model that carries the same unit compression as its own
// case 0.
TEST(BucklingOnState, UnloadedStateGivesThePlainPencil) {
  const model::Model m = beam_column(0.0);
  const auto on_state = buckling_modes_on_state(m, tangent_of(m), axial(-1.0));
  model::Model reference = beam_column(-1.0);
  const auto plain = buckling_modes(reference, std::nullopt, 0);
  ASSERT_TRUE(on_state && plain);
  ASSERT_EQ(on_state->size(), plain->size());
  for (std::size_t i = 0; i < plain->size(); ++i) {
    EXPECT_NEAR((*on_state)[i].factor, (*plain)[i].factor, 1e-12 * (*plain)[i].factor);
  }
  // The tighter check above compares two computations on the same mesh; this one compares with the
  // continuous column, so it has to allow for the error of ten bars.
  EXPECT_NEAR(on_state->front().factor, kEuler, 1e-3 * kEuler);
}

TEST(BucklingOnState, CompressedStateLeavesTheRestOfTheEulerLoad) {
  const model::Model m = beam_column(-0.3 * kEuler);
  const TangentState t = tangent_of(m);
  const auto modes = buckling_modes_on_state(m, t, axial(-1.0));
  ASSERT_TRUE(modes.has_value());
  // The state already uses up 0.3 of the Euler load, so a unit compression can be multiplied only
  // by the remaining 0.7 before the column buckles.
  EXPECT_NEAR(modes->front().factor, 0.7 * kEuler, 1e-3 * kEuler);
  // Extra tension only stiffens the column. Having no positive multiplier is a valid, empty result
  // and not an error.
  EXPECT_TRUE(buckling_modes_on_state(m, t, axial(1.0)).value().empty());
}

TEST(BucklingOnState, RefusalsInOrder) {
  const std::string prefix = "assembly error: unsupported: buckling-on-state: ";
  const model::Model m = beam_column(-0.3 * kEuler);
  const TangentState t = tangent_of(m);
  EXPECT_EQ(buckling_modes_on_state(m, t, {}).error().message(),
            prefix + "the additional load produces zero axial force in every active bar — there is no geometric "
                     "stiffness to amplify (NOTE: the legacy solver substitutes a uniform unit compression here; "
                     "kestrane rejects by design — pass an explicit non-zero additional load)");
  const model::Model past = beam_column(-1.2 * kEuler);
  // The static solve still delivers a tangent at 1.2 times the Euler load; it is the on-state
  // analysis that finds K − KG(state) indefinite and refuses before any load is added.
  EXPECT_EQ(buckling_modes_on_state(past, tangent_of(past), axial(-1.0)).error().message(),
            prefix + "K − KG(state) is not positive-definite — the structure is already unstable under the "
                     "locked-in stage state alone");
  model::Model grown = m;
  add_node(grown, 99, 20.0, 0.0, 0.0);
  // The empty load would be refused by itself, as shown above. Getting the fingerprint message
  // instead proves that the origin of the tangent is checked first.
  EXPECT_TRUE(buckling_modes_on_state(grown, t, {}).error().message().starts_with(
      "phasing snapshot / tangent belongs to a model with structural fingerprint 0x"));
  EXPECT_TRUE(modal_frequencies_on_state(grown, t).error().message().starts_with(
      "phasing snapshot / tangent belongs to a model with structural fingerprint 0x"));
}

TEST(ModalOnState, CableModelNeedsACableStateTangent) {
  model::Model m = beam_column(-0.3 * kEuler);
  const TangentState t = tangent_of(m);
  m.cables.push_back(model::CableElement{1, 1, 11, 10.0, 1e6, 0.0});
  TangentState unchecked = t;
  // The tangent was saved before the cable was added. Stamping it with the fingerprint of the
  // changed model carries it past the origin check, so that the cable refusal is the one that
  // answers.
  unchecked.fingerprint = model::model_fingerprint(m);
  EXPECT_EQ(modal_frequencies_on_state(m, unchecked).error().message(),
            "model carries cable elements, which modal analysis about a saved tangent (consistent-mass "
            "eigenproblem) cannot represent (an exact catenary is a geometric nonlinearity; cables are consumed "
            "only by solve_cable_static). Lifted by: TangentState::of_cable_state — the cable-aware coupled "
            "tangent");
  EXPECT_TRUE(buckling_modes_on_state(m, unchecked, axial(-1.0)).error().message().starts_with(
      "model carries cable elements, which the staged buckling pencil (K_T, KG) cannot represent"));
}

// Frequencies, factors and shapes are compared by equality between one thread and the default
// pool, so even a difference in the last bit fails.
TEST(OnState, BitIdenticalAcrossThreadCounts) {
  const model::Model m = beam_column(-0.3 * kEuler);
  const TangentState t = tangent_of(m);
  const auto omegas_one = pool::with_threads(1, [&] { return modal_frequencies_on_state(m, t); });
  EXPECT_EQ(omegas_one.value(), modal_frequencies_on_state(m, t).value());
  const auto modes_one = pool::with_threads(1, [&] { return buckling_modes_on_state(m, t, axial(-1.0)); });
  const auto modes_all = buckling_modes_on_state(m, t, axial(-1.0));
  ASSERT_EQ(modes_one->size(), modes_all->size());
  for (std::size_t i = 0; i < modes_all->size(); ++i) {
    EXPECT_EQ((*modes_one)[i].factor, (*modes_all)[i].factor);
    EXPECT_EQ((*modes_one)[i].shape, (*modes_all)[i].shape);
  }
}

TEST(OnState, GatesInOrder) {
  const model::Model m = beam_column(-0.3 * kEuler);
  const TangentState t = tangent_of(m);
  model::Model grown = m;
  add_node(grown, 99, 20.0, 0.0, 0.0);
  TangentState doubtful = t;
  // Both flags are set to a refused state at once. The convergence message has to come first, and
  // only after that flag is cleared below does the regularization message appear.
  doubtful.converged = false;
  doubtful.regularized = true;
  // Another structure is refused first, even for an unconverged tangent.
  EXPECT_TRUE(modal_frequencies_on_state(grown, doubtful).error().message().starts_with(
      "phasing snapshot / tangent belongs to a model with structural fingerprint 0x"));
  const std::string refused = "saved tangent refused: ";
  EXPECT_EQ(modal_frequencies_on_state(m, doubtful).error().message(),
            refused + "the linearization state is not a converged equilibrium — an influence line about it would "
                      "linearize a non-state");
  doubtful.converged = true;
  EXPECT_EQ(buckling_modes_on_state(m, doubtful, axial(-1.0)).error().message(),
            refused + "a numerical regularization was still active in the saved tangent — reset it and re-save (the "
                      "polluted-SAUVER trap)");

  // A tangent presented with more supports than it was saved with: 60 free DOFs against 58.
  model::Model held = m;
  // Eleven nodes have 66 DOFs. The pin and the roller block 6 of them, leaving 60, and the second
  // roller at node 6 blocks 2 more. The fingerprint is overwritten so that the count of free DOFs
  // is what exposes the mismatch.
  add_support(held, 6, kRoller);
  TangentState other = t;
  other.fingerprint = model::model_fingerprint(held);
  EXPECT_EQ(modal_frequencies_on_state(held, other).error().message(),
            "assembly error: unsupported: on-state analysis: the saved tangent has 60 free DOFs but the rebuilt "
            "working model has 58 — the tangent does not belong to this provenance");
  EXPECT_EQ(buckling_modes_on_state(held, other, axial(-1.0)).error().message(),
            "assembly error: unsupported: buckling-on-state: the saved tangent has 60 free DOFs but the rebuilt "
            "working model has 58 — the tangent does not belong to this provenance");

  TangentState short_state = t;
  // Fingerprint, flags and free DOF count are all in order here, so the check of the field lengths
  // is reached: 9 bar forces for 10 bars.
  short_state.state.bar_forces.pop_back();
  EXPECT_EQ(modal_frequencies_on_state(m, short_state).error().message(),
            "phasing snapshot field tangent.state.bar_forces has length 9 but the model layout requires 10 — the "
            "snapshot does not fit this model");
}

}  // namespace
}  // namespace ksn::analysis
