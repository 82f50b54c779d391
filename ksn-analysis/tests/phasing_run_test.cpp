// Creation of phasage runs and the operations on their structural states.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "phasing_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

// Checks how a phasage run comes into being and how its structural states are added and scaled.
// Creation takes a model, a concrete law, a start clock and a creep kernel, and yields zero states
// laid out like the model, plus hereditary storage when the kernel needs it. Unsuitable input
// comes back as an error whose text is compared in full. The last test covers accumulate and
// scale, which change state values and leave each record's identity and section data alone.
TEST(PhasageRunCreate, ZeroStateHasTheModelLayout) {
  model::Model m = cantilever(6.0, 2);
  // Node 9 closes a 3-4-5 triangle with node 1, so bar 7 has length 5. Ids 7 and 9 leave gaps,
  // which shows that vectors are sized by count and not by id.
  m.nodes.push_back(model::Node{9, {0.0, 3.0, 4.0}});
  add_bar(m, 7, 1, 9);
  const auto concrete = c40();
  const PhasageRun run = make_run(m, concrete, 28.0);
  for (const CaseState* s : {&run.acc, &run.ledger_g, &run.ledger_po, &run.ledger_dp}) {
    // Four nodes with six degrees of freedom each give 24 entries. All four states must start with
    // this layout, because accumulate adds them by position.
    EXPECT_EQ(s->u_full, std::vector<double>(24, 0.0));
    EXPECT_EQ(s->reactions, std::vector<double>(24, 0.0));
    ASSERT_EQ(s->bar_forces.size(), 3u);
    EXPECT_EQ(s->bar_forces[0].bar, 1);
    EXPECT_EQ(s->bar_forces[1].bar, 2);
    EXPECT_EQ(s->bar_forces[2].bar, 7);
    EXPECT_EQ(s->bar_forces[0].length, 3.0);
    EXPECT_EQ(s->bar_forces[2].length, 5.0);
    EXPECT_EQ(s->case_id, kSynthesizedCaseId);
    EXPECT_TRUE(s->non_superposable);
  }
  EXPECT_EQ(run.date, 28.0);
  // The starting shrinkage is the law's value at clock 28, which is not zero, so a run that began
  // from zero would fail here.
  EXPECT_EQ(run.shr_prev, concrete.shrinkage(28.0));
  EXPECT_TRUE(run.active_bars.empty());
  EXPECT_EQ(run.regime, AnalysisRegime::Linear);
  EXPECT_FALSE(run.hereditary.has_value());
  // The order within a bar's rigidities is EA, EIy, EIz, the same order in which section_strain_at
  // divides N, My and Mz.
  EXPECT_EQ(run.bar_rigidities[0][0], kE * kA);
  EXPECT_EQ(run.bar_rigidities[0][1], kE * kIy);
  EXPECT_EQ(run.bar_rigidities[0][2], kE * kIz);
  EXPECT_EQ(run.bar_moduli, std::vector<double>(3, kE));
}

TEST(PhasageRunCreate, ModelWithoutBars) {
  model::Model m = empty_frame();
  add_node(m, 1, 0, 0, 0);
  add_node(m, 2, 1, 0, 0);
  const auto concrete = c40();
  // Neither bars nor supports are needed to create a run; make_run would throw if creation refused
  // the model.
  const PhasageRun run = make_run(m, concrete);
  EXPECT_TRUE(run.acc.bar_forces.empty());
  EXPECT_EQ(run.acc.u_full, std::vector<double>(12, 0.0));
}

TEST(PhasageRunCreate, HereditaryStateFollowsTheKernel) {
  const model::Model m = cantilever(6.0, 2);
  const auto concrete = c40();
  // The Volterra kernel stores one force history and one last-force record per bar, and no rate
  // bank.
  auto volterra = PhasageRun::create(m, concrete, 7.0, CreepKernel{CreepKernel::Kind::Volterra, {}});
  ASSERT_TRUE(volterra.has_value());
  ASSERT_TRUE(volterra->hereditary.has_value());
  EXPECT_EQ(volterra->hereditary->bar_histories.size(), 2u);
  EXPECT_EQ(volterra->hereditary->last_forces.size(), 2u);
  EXPECT_FALSE(volterra->hereditary->rate_bank.has_value());

  model::KelvinChain chain;
  // Three relaxation times give each bar three unit strains and three unit targets in the rate
  // bank, with its absorbed count starting at 0.
  chain.taus = {1.0, 10.0, 100.0};
  auto kelvin = PhasageRun::create(m, concrete, 7.0, CreepKernel{CreepKernel::Kind::KelvinChain, chain});
  ASSERT_TRUE(kelvin.has_value());
  const auto& bank = kelvin->hereditary->rate_bank;
  ASSERT_TRUE(bank.has_value());
  ASSERT_EQ(bank->unit_strains.size(), 2u);
  EXPECT_EQ(bank->unit_strains[1].size(), 3u);
  EXPECT_EQ(bank->unit_targets[0].size(), 3u);
  EXPECT_EQ(bank->absorbed, std::vector<std::size_t>(2, 0));
}

TEST(PhasageRunCreate, RefusalsInOrder) {
  const auto concrete = c40();
  model::Model with_cable = straight_beam(6.0, 1);
  with_cable.bars[0].material = 99;  // would fail validation: the cable refusal comes first
  with_cable.cables.push_back(model::CableElement{1, 1, 2, 6.0, 1e8, 10.0});
  auto r = PhasageRun::create(with_cable, concrete, 28.0, CreepKernel{});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "model carries cable elements, which the phasage timeline driver (phasing v1) cannot "
            "represent (an exact catenary is a geometric nonlinearity; cables are consumed only by "
            "solve_cable_static). Lifted by: run the cable-aware driver — "
            "PhasageRun::new_with_cables / solve_phasage_cables");

  // Here the same missing material comes without a cable, so the validation error surfaces.
  // Together the two cases fix the order of the refusals.
  model::Model bad = cantilever(6.0, 1);
  bad.bars[0].material = 99;
  r = PhasageRun::create(bad, concrete, 28.0, CreepKernel{});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "model error: bar 1 references missing material 99");
}

TEST(PhasageRunCreate, BarMaterialAndSectionReferences) {
  const model::Model m = cantilever(6.0, 2);
  // A validated index is emptied by hand, since validation itself would already refuse a model
  // with such a reference.
  model::ModelIndex index = *m.validate();
  index.sections.clear();
  auto rigidities = phasing_bar_rigidities(m, index);
  ASSERT_FALSE(rigidities.has_value());
  EXPECT_EQ(rigidities.error().message(), "assembly error: bad reference: phasing: bar 1 section");
  // Sections and materials are now both missing, and the error names the material: it is looked up
  // before the section.
  index.materials.clear();
  rigidities = phasing_bar_rigidities(m, index);
  ASSERT_FALSE(rigidities.has_value());
  EXPECT_EQ(rigidities.error().message(), "assembly error: bad reference: phasing: bar 1 material");
  auto moduli = phasing_bar_materials(m, index);
  ASSERT_FALSE(moduli.has_value());
  EXPECT_EQ(moduli.error().message(), "assembly error: bad reference: phasing: bar 1 material");
}

TEST(PhasageRunCreate, ClockStartMustBeFinite) {
  const model::Model m = cantilever(6.0, 1);
  const auto concrete = c40();
  const double inf = std::numeric_limits<double>::infinity();
  const struct { double t0; const char* text; } cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), "phasage clock start t0 = NaN is not finite"},
      {inf, "phasage clock start t0 = inf is not finite"},
      {-inf, "phasage clock start t0 = -inf is not finite"},
  };
  for (const auto& c : cases) {
    // The state and the run are created separately with the same clock and must refuse it in the
    // same words.
    auto st = PhasingState::create(m, concrete, c.t0);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), c.text);
    auto run = PhasageRun::create(m, concrete, c.t0, CreepKernel{});
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().message(), c.text);
  }
}

// A concrete law outside its formulas' domain would creep backwards (rh above 100 %) or fail
// much later naming a load; the run refuses it where it starts.
TEST(PhasageRunCreate, ConcreteLawMustLieInItsDomain) {
  const model::Model m = cantilever(6.0, 1);
  auto humid = c40();
  humid.rh = 1000.0;
  auto run = PhasageRun::create(m, humid, 7.0, CreepKernel{});
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().message(), "phasage concrete law: rh = 1000 is outside [0, 100] % (a relative humidity)");
  auto weak = c40();
  weak.fck = -1.0;
  // The law is checked when the bare state is created too, so a state built without a run gets the
  // same protection.
  auto st = PhasingState::create(m, weak, 7.0);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "phasage concrete law: fck = -1 is not > 0");
  auto saturated = c40();
  // The upper humidity bound is inclusive: 100 is accepted, whereas fck must be strictly above 0.
  saturated.rh = 100.0;
  EXPECT_TRUE(PhasageRun::create(m, saturated, 7.0, CreepKernel{}).has_value());
}

TEST(CaseStateAlgebra, AccumulateAndScaleTouchOnlyTheStateValues) {
  const model::Model m = cantilever(6.0, 2);
  const auto concrete = c40();
  const PhasageRun run = make_run(m, concrete);
  CaseState target = run.acc;
  // These fields get values that differ from those of the increment, so overwriting or adding them
  // would show.
  target.bar_forces[0].eiy = 5.0;
  target.bar_forces[0].span_load[4] = 2.0;
  target.case_id = 3;
  target.non_superposable = false;
  CaseState inc = run.acc;
  inc.u_full[2] = 1.5;
  inc.reactions[7] = -2.0;
  inc.bar_forces[1].f_local[11] = 4.0;
  inc.bar_forces[1].d_local[0] = 0.25;
  // The foreign id 42 and length 9 are no obstacle: records are paired by position, and the target
  // keeps its own id 1 and length 3.
  inc.bar_forces[0].bar = 42;
  inc.bar_forces[0].length = 9.0;
  inc.bar_forces[0].eiy = 1.0;
  accumulate(target, inc);
  // Adding twice tells a sum from a copy: 1.5 becomes 3.0 and -2.0 becomes -4.0, where a copy
  // would stop at the first value.
  accumulate(target, inc);
  EXPECT_EQ(target.u_full[2], 3.0);
  EXPECT_EQ(target.reactions[7], -4.0);
  EXPECT_EQ(target.bar_forces[1].f_local[11], 8.0);
  EXPECT_EQ(target.bar_forces[1].d_local[0], 0.5);
  EXPECT_EQ(target.bar_forces[0].bar, 1);
  EXPECT_EQ(target.bar_forces[0].length, 3.0);
  EXPECT_EQ(target.bar_forces[0].eiy, 5.0);
  EXPECT_EQ(target.bar_forces[0].span_load[4], 2.0);
  EXPECT_EQ(target.case_id, 3u);
  EXPECT_FALSE(target.non_superposable);
  // The factor reaches displacements and end forces (3.0 to -1.5, 8.0 to -4.0) but not the
  // stiffness eiy, which stays at 5.0.
  scale(target, -0.5);
  EXPECT_EQ(target.u_full[2], -1.5);
  EXPECT_EQ(target.bar_forces[1].f_local[11], -4.0);
  EXPECT_EQ(target.bar_forces[0].eiy, 5.0);
}

}  // namespace
}  // namespace ksn::analysis
