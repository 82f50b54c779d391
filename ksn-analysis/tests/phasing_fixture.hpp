// Small staged-construction fixtures: a concrete law, runs on frame models and the event
// builders the phasing tests share.
#pragma once

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frame_fixture.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasing_state.hpp"

namespace ksn::analysis::testing {

/// An EC2 C40 concrete; its shrinkage at the test clocks is finite and non-zero.
inline model::TimeDependentConcrete c40() {
  model::TimeDependentConcrete c;
  c.fck = 40.0;
  return c;
}

/// A one-shot run on `m`; the model and law must outlive it.
inline PhasageRun make_run(const model::Model& m, const model::TimeDependentConcrete& c,
                           double t0 = 28.0) {
  auto run = PhasageRun::create(m, c, t0, CreepKernel{});
  if (!run) throw std::logic_error(run.error().message());
  return std::move(*run);
}

/// Cantilever along X fixed at node 1: `n` bars of length `span / n`.
inline model::Model cantilever(double span, int n = 1) {
  model::Model m = straight_beam(span, n);
  add_support(m, 1, kFixed);
  return m;
}

/// A run on a cantilever of its own; the model and law live as long as the run.
struct CantileverRun {
  model::Model m;
  model::TimeDependentConcrete c = c40();
  PhasageRun run;
  CantileverRun(double span, int n) : m(cantilever(span, n)), run(make_run(m, c)) {}
};

/// Applies the events in order, failing the test at the first refused one.
inline void apply_all(PhasageRun& run, const std::vector<PhaseEvent>& events) {
  const auto ok = run_events(run, events);
  ASSERT_TRUE(ok.has_value()) << ok.error().message();
}

/// Two states equal bit for bit: vectors, bar ids, lengths and end records.
inline void expect_same_state(const CaseState& a, const CaseState& b) {
  EXPECT_EQ(a.u_full, b.u_full);
  EXPECT_EQ(a.reactions, b.reactions);
  ASSERT_EQ(a.bar_forces.size(), b.bar_forces.size());
  for (std::size_t i = 0; i < a.bar_forces.size(); ++i) {
    EXPECT_EQ(a.bar_forces[i].f_local, b.bar_forces[i].f_local);
    EXPECT_EQ(a.bar_forces[i].d_local, b.bar_forces[i].d_local);
    EXPECT_EQ(a.bar_forces[i].bar, b.bar_forces[i].bar);
    EXPECT_EQ(a.bar_forces[i].length, b.bar_forces[i].length);
  }
}

inline double tip_deflection(double p, double l) { return -p * l * l * l / (3.0 * kE * kIy); }

}  // namespace ksn::analysis::testing
