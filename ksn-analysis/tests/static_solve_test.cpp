// Whole linear static solves of textbook structures, checked against their closed forms.
#include "ksn/analysis/static_solve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "frame_fixture.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

constexpr double kP = 1.0e4;      // N
constexpr double kQ = 2.0e3;      // N/m
constexpr double kL = 4.0;        // m
constexpr double kSettle = 0.01;  // m
constexpr double kDt = 30.0;      // K
constexpr double kHalfPi = 1.57079632679489661923;

enum Dof : std::size_t { UX, UY, UZ, RX, RY, RZ };

/// One value read from the results and its closed form; `scale` sets the tolerance
/// (1e-8 of it) where the closed form is zero.
struct Probe {
  std::string what;
  std::function<double(const Results&)> get;
  double expected;
  double scale = 0.0;
};

struct Textbook {
  std::string name;
  model::Model model;
  std::vector<Probe> probes;
};

std::function<double(const Results&)> disp(std::size_t c, model::Id node, Dof dof) {
  return [=](const Results& r) { return r.node_disp(c, node, dof).value(); };
}
std::function<double(const Results&)> reaction(std::size_t c, model::Id node, Dof dof) {
  return [=](const Results& r) { return r.reaction(c, node, dof).value(); };
}
std::function<double(const Results&)> internal(std::size_t c, std::size_t bar, ForceComponent f,
                                               double xi) {
  return [=](const Results& r) { return r.cases.at(c).bar_forces.at(bar).force_at(f, xi); };
}
std::function<double(const Results&)> span_disp(std::size_t c, std::size_t bar, Dof dof,
                                                double xi) {
  return [=](const Results& r) { return r.cases.at(c).bar_forces.at(bar).local_disp_at(xi)[dof]; };
}

// Cantilever of four bars fixed at node 1, whose support frame is turned a quarter turn
// about Z: case 1 a tip load down, case 2 a tip load along +Y, case 3 a settlement of the
// root along the frame's x axis (global +Y), a rigid translation.
Textbook cantilever() {
  model::Model m = straight_beam(kL, 4);
  add_support(m, 1, kFixed, kHalfPi);
  add_case(m, 1, {model::Nodal{5, 0.0, 0.0, -kP}});
  add_case(m, 2, {model::Nodal{5, 0.0, kP, 0.0}});
  model::SupportDisp settle;
  settle.node = 1;
  settle.dx = kSettle;
  add_case(m, 3, {settle});
  const double l3 = kL * kL * kL;
  return {"cantilever",
          std::move(m),
          {
              {"tip deflection PL^3/3EIy", disp(0, 5, UZ), -kP * l3 / (3 * kE * kIy)},
              {"tip rotation PL^2/2EIy", disp(0, 5, RY), kP * kL * kL / (2 * kE * kIy)},
              {"root vertical reaction", reaction(0, 1, UZ), kP},
              {"root moment reaction", reaction(0, 1, RY), -kP * kL},
              {"root axial reaction", reaction(0, 1, UX), 0.0, kP},
              {"lateral tip deflection PL^3/3EIz", disp(1, 5, UY), kP * l3 / (3 * kE * kIz)},
              {"lateral tip rotation PL^2/2EIz", disp(1, 5, RZ), kP * kL * kL / (2 * kE * kIz)},
              {"lateral root reaction", reaction(1, 1, UY), -kP},
              {"lateral root moment", reaction(1, 1, RZ), -kP * kL},
              {"settled tip moves with the root", disp(2, 5, UY), kSettle},
              {"settlement turned to global axes", disp(2, 5, UX), 0.0, kSettle},
              {"rigid settlement loads nothing", reaction(2, 1, UY), 0.0, kP},
          }};
}

Textbook simply_supported() {
  model::Model m = straight_beam(kL, 1);
  add_support(m, 1, kPinned);
  add_support(m, 2, kRoller);
  add_case(m, 1, {model::BarUniform{model::LoadFrame::Global, 1, 0.0, 0.0, -kQ}});
  const double l2 = kL * kL;
  return {"simply supported beam, uniform load",
          std::move(m),
          {
              {"left reaction qL/2", reaction(0, 1, UZ), kQ * kL / 2},
              {"right reaction qL/2", reaction(0, 2, UZ), kQ * kL / 2},
              {"midspan deflection 5qL^4/384EI", span_disp(0, 0, UZ, 0.5),
               -5 * kQ * l2 * l2 / (384 * kE * kIy)},
              {"midspan moment qL^2/8", internal(0, 0, ForceComponent::My, 0.5), -kQ * l2 / 8},
              {"end rotation qL^3/24EI", disp(0, 1, RY), kQ * l2 * kL / (24 * kE * kIy)},
              {"midspan shear", internal(0, 0, ForceComponent::Tz, 0.5), 0.0, kQ * kL},
          }};
}

// Two equal spans: case 1 a uniform load on both, case 2 a settlement of the middle support.
Textbook two_span() {
  model::Model m = straight_beam(2 * kL, 2);
  add_support(m, 1, kPinned);
  add_support(m, 2, kRoller);
  add_support(m, 3, kRoller);
  add_case(m, 1, {model::BarUniform{model::LoadFrame::Global, 1, 0.0, 0.0, -kQ},
                  model::BarUniform{model::LoadFrame::Global, 2, 0.0, 0.0, -kQ}});
  model::SupportDisp settle;
  settle.node = 2;
  settle.dz = -kSettle;
  add_case(m, 2, {settle});
  // The force that bends a 2L span by the settlement at its middle.
  const double k_settle = 6 * kE * kIy / (kL * kL * kL);
  return {"two-span continuous beam",
          std::move(m),
          {
              {"end reaction 3qL/8", reaction(0, 1, UZ), 3 * kQ * kL / 8},
              {"middle reaction 5qL/4", reaction(0, 2, UZ), 5 * kQ * kL / 4},
              {"far end reaction 3qL/8", reaction(0, 3, UZ), 3 * kQ * kL / 8},
              {"support moment qL^2/8", internal(0, 0, ForceComponent::My, 1.0),
               kQ * kL * kL / 8},
              {"settled node", disp(1, 2, UZ), -kSettle},
              {"settled support pulls down", reaction(1, 2, UZ), -k_settle * kSettle},
              {"end support pushes up", reaction(1, 1, UZ), k_settle * kSettle / 2},
          }};
}

// Two bars between fixed ends, heated uniformly.
Textbook restrained_thermal() {
  model::Model m = straight_beam(2 * kL, 2);
  add_support(m, 1, kFixed);
  add_support(m, 3, kFixed);
  add_case(m, 1, {model::Thermal{1, kDt, 0.0, 0.0}, model::Thermal{2, kDt, 0.0, 0.0}});
  const double n = -kE * kA * kAlpha * kDt;
  return {"restrained bar, uniform temperature",
          std::move(m),
          {
              {"axial force -EA alpha dT", internal(0, 0, ForceComponent::N, 0.5), n},
              {"same force in the second bar", internal(0, 1, ForceComponent::N, 0.3), n},
              {"no bending", internal(0, 0, ForceComponent::My, 0.5), 0.0, -n},
              {"middle node stays", disp(0, 2, UX), 0.0, kAlpha * kDt * kL},
              {"left wall pushes back", reaction(0, 1, UX), -n},
              {"right wall pushes back", reaction(0, 3, UX), n},
          }};
}

// A free bar on a uniform Winkler bed under a uniform load sinks without bending; the bed
// carries the load along the bar, so the bar's ends carry nothing and no node reacts.
Textbook winkler_bed() {
  constexpr double kBed = 5e6;  // N/m2
  model::Model m = straight_beam(kL, 1);
  m.bars[0].soil = model::SoilProps{kBed, kBed, kBed, kBed};
  add_case(m, 1, {model::BarUniform{model::LoadFrame::Global, 1, 0.0, 0.0, -kQ}});
  return {"beam on an elastic bed",
          std::move(m),
          {
              {"uniform settlement q/k", disp(0, 1, UZ), -kQ / kBed},
              {"far end settles alike", disp(0, 2, UZ), -kQ / kBed},
              {"no rotation", disp(0, 1, RY), 0.0, kQ / kBed / kL},
              {"no reaction at an end the bed holds", reaction(0, 2, UZ), 0.0, kQ * kL},
              {"no shear at the end", internal(0, 0, ForceComponent::Tz, 0.0), 0.0, kQ * kL},
              {"no shear at a quarter", internal(0, 0, ForceComponent::Tz, 0.25), 0.0, kQ * kL},
              {"no bending at mid-span", internal(0, 0, ForceComponent::My, 0.5), 0.0, kQ * kL * kL},
              {"the span sinks alike", span_disp(0, 0, UZ, 0.3), -kQ / kBed},
          }};
}

TEST(StaticSolve, TextbookStructuresMatchClosedForms) {
  for (Textbook& t : std::vector<Textbook>{cantilever(), simply_supported(), two_span(),
                                           restrained_thermal(), winkler_bed()}) {
    SCOPED_TRACE(t.name);
    const auto r = solve_static(t.model);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    ASSERT_EQ(r->cases.size(), t.model.load_cases.size());
    for (std::size_t c = 0; c < r->cases.size(); ++c) {
      EXPECT_EQ(r->cases[c].case_id, static_cast<std::uint64_t>(t.model.load_cases[c].id));
      EXPECT_FALSE(r->cases[c].non_superposable);
    }
    for (const Probe& p : t.probes) {
      const double scale = p.scale != 0.0 ? p.scale : std::fabs(p.expected);
      EXPECT_NEAR(p.get(*r), p.expected, 1e-8 * scale) << p.what;
    }
  }
}

TEST(StaticSolve, ModelWithoutLoadCasesGivesNoStates) {
  model::Model m = straight_beam(kL, 2);
  add_support(m, 1, kFixed);
  const auto r = solve_static(m);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(r->cases.empty());
  EXPECT_EQ(r->node_index.size(), 3u);
  EXPECT_EQ(r->node_index.at(3), 2u);
}

TEST(StaticSolve, EmptyCaseYieldsZeroState) {
  model::Model m = straight_beam(kL, 2);
  add_support(m, 1, kFixed);
  add_case(m, 4, {});
  add_case(m, 5, {model::Nodal{3, 0.0, 0.0, -kP}});
  const auto r = solve_static(m);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  const CaseResults& empty = r->cases.at(0);
  EXPECT_EQ(empty.case_id, 4u);
  for (double v : empty.u_full) EXPECT_EQ(v, 0.0);
  for (double v : empty.reactions) EXPECT_EQ(v, 0.0);
  for (const BarForces& b : empty.bar_forces) {
    for (double v : b.f_local) EXPECT_EQ(v, 0.0);
  }
  // Only nodal loads: no span terms, and the end forces are the stiffness forces alone.
  for (const BarForces& b : r->cases.at(1).bar_forces) {
    for (double v : b.span_load) EXPECT_EQ(v, 0.0);
  }
  EXPECT_NE(r->cases.at(1).u_full[6 * 2 + UZ], 0.0);
}

}  // namespace
}  // namespace ksn::analysis
