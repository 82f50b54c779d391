// The fibre engine and the material-nonlinear frame hear a stop inside their work: armed with a
// check asked at every poll, each call gives the bits of an unarmed call while the check answers
// no, and throws ksn::Interrupt when it answers yes half way through.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fiber_sections.hpp"
#include "frames.hpp"
#include "ksn/fiber/engine.hpp"
#include "ksn/fiber/material.hpp"
#include "ksn/fiber/matnl.hpp"
#include "ksn/util/interrupt.hpp"

namespace {

using namespace ksn;
using namespace ksn::fiber;
using namespace ksn::fiber::testing;

// Polls counted since the last reset. It has file scope because the check is installed as a plain
// function without captures, so each run must set it back to 0.
std::size_t asked = 0;
// The ask that answers yes (0: none does).
std::size_t stop_at = 0;

bool counting_check() {
  ++asked;
  // The count is at least 1 here, so stop_at = 0 never matches. Otherwise exactly one poll answers
  // yes, not the later ones.
  return asked == stop_at;
}

/// The bytes of `values`, so that results compare bit for bit.
template <class T>
std::string bytes_of(const std::vector<T>& values) {
  std::string out(values.size() * sizeof(T), '\0');
  // memcpy must not be given the null pointer that an empty vector may return from data().
  if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
  return out;
}

struct Call {
  const char* name;
  std::function<std::string()> run;
};

std::vector<Fiber> reinforced() {
  // The last argument and the last member of Fiber are indices into reinforced_laws: 0 for the
  // concrete, 1 for the four bars. Reordering the laws would swap the materials.
  std::vector<Fiber> fibers = rectangle(0.3, 0.5, 6, 20, 0);
  for (double y : {-0.1, 0.1}) {
    for (double z : {-0.2, 0.2}) fibers.push_back(Fiber{y, z, 5e-4, 1});
  }
  return fibers;
}

std::vector<AmbientLaw> reinforced_laws() {
  return {*ec2_parabola_rectangle_law(3e7, 2e7), Ec3Bilinear{2e11, 5e8, 0.01}};
}

std::vector<Call> calls() {
  return {
      {"moment-curvature trace",
       [] {
         std::vector<std::pair<double, double>> curvatures;
         for (int i = 1; i <= 40; ++i) curvatures.push_back({2e-4 * i, 0.0});
         return bytes_of(*m_kappa_trace(reinforced(), reinforced_laws(), -1e6, curvatures, {}));
       }},
      {"interaction curve",
       [] {
         const std::vector<double> alphas{0.0, 0.7, 1.9, 3.0};
         return bytes_of(*interaction_curve(reinforced(), reinforced_laws(), -1e6, alphas, {}));
       }},
      {"section state",
       [] {
         const SectionState s =
             *solve_section_state(reinforced(), reinforced_laws(), {-1.2e6, 3e4, -9e4}, std::nullopt, {});
         return bytes_of(std::vector<SectionState>{s});
       }},
      {"material-nonlinear cantilever",
       [] {
         model::Model m = beam({0.0, kSpan / 2, kSpan});
         fix(m, 1);
         // The tip load gives 0.9 of the plastic moment at the fixed end, so the frame yields but
         // still converges.
         m.load_cases[0].loads.push_back(model::Nodal{3, 0, 0, -0.9 * plastic_moment() / kSpan, 0, 0, 0});
         MaterialNlOptions options;
         options.substeps = 4;
         const std::vector<FiberSpec> specs{fibre_bar(1), fibre_bar(2)};
         const auto r = material_nl_solve(m, specs, options);
         return bytes_of(r->displacements);
       }},
  };
}

class FibreInterrupt : public ::testing::TestWithParam<std::size_t> {
 protected:
  // The check is global, so it is removed after each test; otherwise it would stay installed for
  // the tests that follow.
  void SetUp() override { set_interrupt_check(counting_check); }
  void TearDown() override { set_interrupt_check(nullptr); }
};

TEST_P(FibreInterrupt, SameBitsWhilePollingAndAStopHalfWayThrows) {
  const Call call = calls()[GetParam()];
  SCOPED_TRACE(call.name);
  // The reference result, taken without an InterruptScope.
  const std::string unarmed = call.run();
  asked = 0;
  stop_at = 0;
  std::string polled;
  {
    // The scope ends with the block, before the results are compared. A zero interval makes the
    // check answer at each poll rather than after some elapsed time.
    const InterruptScope armed(std::chrono::nanoseconds(0));
    polled = call.run();
  }
  EXPECT_EQ(polled, unarmed);
  const std::size_t polls = asked;
  // At least 4 polls make the half-way stop the second or later, and keep stop_at from being 0,
  // which would mean no stop.
  ASSERT_GE(polls, 4u);
  asked = 0;
  stop_at = polls / 2;
  {
    const InterruptScope armed(std::chrono::nanoseconds(0));
    EXPECT_THROW(call.run(), Interrupt);
  }
  // No poll follows the one that answered yes: with 10 polls in the full run the count must end at
  // 5.
  EXPECT_EQ(asked, polls / 2);
}

// The range must match the number of entries in calls(); an entry added there is not run until it
// is widened.
INSTANTIATE_TEST_SUITE_P(Calls, FibreInterrupt, ::testing::Range<std::size_t>(0, 4));

}  // namespace
