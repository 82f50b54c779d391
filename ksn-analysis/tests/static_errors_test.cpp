// The texts of every way a static solve fails, whatever the number of threads.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "frame_fixture.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

struct Failure {
  std::string name;
  model::Model model;
  std::string message;
};

model::Model fixed_cantilever() {
  model::Model m = straight_beam(4.0, 2);
  add_support(m, 1, kFixed);
  return m;
}

model::SupportDisp imposed(model::Id node, std::size_t dof, double value) {
  model::SupportDisp d;
  d.node = node;
  std::optional<double>* slots[6] = {&d.dx, &d.dy, &d.dz, &d.rx, &d.ry, &d.rz};
  *slots[dof] = value;
  return d;
}

std::vector<Failure> failures() {
  std::vector<Failure> out;
  {
    model::Model m = fixed_cantilever();
    m.bars[1].n2 = 99;
    out.push_back({"missing node", std::move(m), "model error: bar 2 references missing node 99"});
  }
  {
    model::Model m = fixed_cantilever();
    add_case(m, 3, {model::BarUniform{model::LoadFrame::Global, 42, 0.0, 0.0, -1.0}});
    out.push_back({"load on a missing bar", std::move(m),
                   "model error: load case 3 references missing bar 42"});
  }
  {
    model::Model m = fixed_cantilever();
    m.nodes[2].pos = m.nodes[1].pos;
    out.push_back({"zero-length bar", std::move(m), "model error: bar 2 has zero length"});
  }
  {
    model::Model m = straight_beam(4.0, 1);
    add_support(m, 1, kFixed);
    add_support(m, 2, kFixed);
    out.push_back({"no free DOFs", std::move(m), "assembly error: no free DOFs after supports"});
  }
  {
    // Refused before numbering: this model has no free DOF either.
    model::Model m = straight_beam(4.0, 1);
    add_support(m, 1, kFixed);
    add_support(m, 2, kFixed);
    m.cables.push_back(model::CableElement{1, 1, 2, 4.1, 1e8, 100.0});
    out.push_back(
        {"cable elements", std::move(m),
         "model carries cable elements, which the linear static pipeline (solve_static and "
         "everything composed on it) cannot represent (an exact catenary is a geometric "
         "nonlinearity; cables are consumed only by solve_cable_static). Lifted by: "
         "solve_cable_static is the cable-aware driver; linear consumption of the "
         "K_comb surrogate is a separate, regime-stamped item"});
  }
  {
    model::Model m = fixed_cantilever();
    add_case(m, 5, {imposed(3, 0, 0.01)});
    add_case(m, 6, {imposed(2, 2, 0.01)});
    out.push_back({"imposed displacement on a free DOF, first case named", std::move(m),
                   "assembly error: unsupported: imposed displacement on a free DOF (node 3 comp "
                   "0); block it with a support"});
  }
  {
    // A stub between two fixed nodes: its settlement moves no free DOF, but 1e305 m times
    // its axial stiffness overflows the reaction (case 7); case 8 imposes an infinity.
    model::Model m = fixed_cantilever();
    add_node(m, 10, 0.0, 5.0, 0.0);
    add_node(m, 11, 4.0, 5.0, 0.0);
    add_bar(m, 10, 10, 11);
    add_support(m, 10, kFixed);
    add_support(m, 11, kFixed);
    add_case(m, 1, {model::Nodal{3, 0.0, 0.0, -1e4}});
    add_case(m, 7, {imposed(11, 0, 1e305)});
    out.push_back({"non-finite results", m,
                   "solve error: non-finite solution (load case 7); the system is near-singular "
                   "or an input is degenerate/infinite"});
    // An infinite input is refused before anything is solved, whatever the case order.
    add_case(m, 8, {imposed(11, 2, std::numeric_limits<double>::infinity())});
    out.push_back({"non-finite input", std::move(m),
                   "model error: load case 8 load 1 (support displacement at node 11) dz is not finite "
                   "(got inf)"});
  }
  return out;
}

TEST(StaticSolveErrors, EveryFailureHasItsExactText) {
  for (const Failure& f : failures()) {
    SCOPED_TRACE(f.name);
    for (std::size_t threads : {std::size_t{1}, std::size_t{8}}) {
      const auto r = pool::with_threads(threads, [&] { return solve_static(f.model); });
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message(), f.message);
    }
  }
}

TEST(StaticSolveErrors, MechanismFailsAtTheFactorisation) {
  // Pinned and roller ends that leave the twist about the bar axis free.
  model::Model m = straight_beam(4.0, 1);
  add_support(m, 1, {true, true, true, false, false, false});
  add_support(m, 2, {false, true, true, false, false, false});
  add_case(m, 1, {model::Nodal{2, 1e3, 0.0, 0.0}});
  const auto r = solve_static(m);
  ASSERT_FALSE(r.has_value());
  const std::string text = r.error().message();
  const std::string head = "solve error: matrix not positive-definite (Numeric(NonPositivePivot { index: ";
  // The pivot's equation named as the node and DOF the twist leaves free.
  const std::string tail = " })); check for a mechanism / unrestrained DOF at node 2, rx";
  EXPECT_EQ(text.substr(0, head.size()), head) << text;
  ASSERT_GT(text.size(), head.size() + tail.size()) << text;
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

}  // namespace
}  // namespace ksn::analysis
