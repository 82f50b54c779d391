// The material-nonlinear solve next to plastic collapse: beams converge at 0.999 of their
// collapse loads, and loads above collapse (the beam's and the fine-meshed portal's) are
// refused with the text of a proven collapse, after one try of the failing step; the RC beam and
// building converge just below their limits and are refused just above at a few times the cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "../../bench/matnl_collapse_frames.hpp"
#include "fiber_sections.hpp"
#include "frames.hpp"
#include "ksn/fiber/matnl.hpp"

namespace {

using namespace ksn;
using namespace ksn::fiber;
using namespace ksn::fiber::testing;

// The fixed-ended beam of two bars (80 fibres: 4 across, 20 up) under a mid-span load.
model::Model fixed_beam(double p) {
  model::Model m = beam({0.0, kSpan / 2, kSpan});
  fix(m, 1);
  fix(m, 3);
  m.load_cases[0].loads.push_back(model::Nodal{2, 0, 0, -p, 0, 0, 0});
  return m;
}

std::vector<Fiber> beam80() { return rectangle(0.1, 0.2, 4, 20); }

double beam80_mp() {
  double m = 0.0;
  for (const Fiber& f : beam80()) m += kFrameFy * f.area * std::abs(f.z);
  return m;
}

std::vector<FiberSpec> beam80_specs() {
  std::vector<FiberSpec> specs;
  for (model::Id bar : {1, 2})
    specs.push_back({bar, GaussLobatto{5}, beam80(), {Ec3Bilinear{kFrameE, kFrameFy, std::nullopt}}});
  return specs;
}

void expect_collapse_text(const std::expected<MaterialNlResults, MaterialNlError>& r) {
  ASSERT_FALSE(r.has_value());
  const std::string text = r.error().message();
  EXPECT_EQ(text.rfind("material-NL Newton: no convergence in substep 1/1 after ", 0), 0u) << text;
  EXPECT_NE(text.find("the load exceeds the collapse load: a mechanism of the frame does more work under it than its "
                      "fibre sections can dissipate"),
            std::string::npos)
      << text;
}

// The fixed-ended (8·Mp/L) and propped (6·Mp/L, a roller at the far end) beams at 0.999 of
// their collapse loads: converged with the default options, no section moment above Mp.
struct BeamCase {
  bool propped = false;
  double collapse_factor = 0.0;
};

class BeamBelowCollapse : public ::testing::TestWithParam<BeamCase> {};

TEST_P(BeamBelowCollapse, Converges) {
  const BeamCase c = GetParam();
  const double mp = beam80_mp();
  model::Model m = fixed_beam(0.999 * c.collapse_factor * mp / kSpan);
  if (c.propped) m.supports[1].blocked = {false, false, true, false, false, false};
  const auto solved = material_nl_solve(m, beam80_specs(), {});
  ASSERT_TRUE(solved.has_value()) << solved.error().message();
  double largest = 0.0;
  for (const auto& [bar, stations] : solved->section_states) {
    for (const StationState& st : stations) largest = std::max(largest, std::abs(st.resultants.my));
  }
  EXPECT_LE(largest, mp);
  EXPECT_GT(largest, 0.99 * mp);
}

INSTANTIATE_TEST_SUITE_P(Supports, BeamBelowCollapse, ::testing::Values(BeamCase{false, 8.0}, BeamCase{true, 6.0}));

class BeamAboveCollapse : public ::testing::TestWithParam<double> {};

TEST_P(BeamAboveCollapse, IsRefusedWithTheCollapseText) {
  expect_collapse_text(material_nl_solve(fixed_beam(GetParam() * 8 * beam80_mp() / kSpan), beam80_specs(), {}));
}

INSTANTIATE_TEST_SUITE_P(Fractions, BeamAboveCollapse, ::testing::Values(1.01, 1.03));

// The fixed-base portal (columns h = 4 m, beam L = 8 m, a 0.15 m steel square of n × n fibres)
// under H at the beam's left end and V at mid-span, H = V = P. Without N–M interaction its
// combined mechanism gives Pc = 6·Mp/(h + L/2) = 0.75·Mp (Mp = fy·b·h²/4, exact for the even
// mesh), and the interaction only shrinks the admissible moments, so Pc bounds the discrete
// collapse load from above (a lower-bound LP with the interaction puts the 24 × 24 section's
// at 0.99857·Pc): any fraction above 1 is beyond collapse.
model::Model portal(double p, double side) {
  model::Model m = beam({0.0, 4.0, 8.0});
  m.nodes.push_back(model::Node{4, {0.0, 0.0, -4.0}});
  m.nodes.push_back(model::Node{5, {8.0, 0.0, -4.0}});
  model::Props& props = std::get<model::Constant>(m.sections[0].kind).props;
  props.sx = side * side;
  props.ix = 0.141 * side * side * side * side;
  props.iy = props.iz = side * side * side * side / 12;
  for (const auto& [id, n1, n2] : {std::tuple{3, 4, 1}, std::tuple{4, 3, 5}}) {
    model::Bar b = m.bars[0];
    b.id = id;
    b.n1 = n1;
    b.n2 = n2;
    m.bars.push_back(b);
  }
  fix(m, 4);
  fix(m, 5);
  m.load_cases[0].loads = {model::Nodal{1, p, 0, 0, 0, 0, 0}, model::Nodal{2, 0, 0, -p, 0, 0, 0}};
  return m;
}

struct PortalCase {
  std::size_t mesh = 0;
  double fraction = 0.0;
};

class PortalAboveCollapse : public ::testing::TestWithParam<PortalCase> {};

TEST_P(PortalAboveCollapse, IsRefusedWithTheCollapseText) {
  const PortalCase c = GetParam();
  constexpr double side = 0.15;
  const std::vector<Fiber> fibers = rectangle(side, side, c.mesh, c.mesh);
  const double mp = kFrameFy * side * side * side / 4;
  std::vector<FiberSpec> specs;
  for (model::Id bar : {1, 2, 3, 4}) {
    specs.push_back({bar, GaussLobatto{5}, fibers, {Ec3Bilinear{kFrameE, kFrameFy, std::nullopt}}});
  }
  MaterialNlProfile profile;
  expect_collapse_text(material_nl_solve(portal(c.fraction * 0.75 * mp, side), specs, {}, profile));
  // No fibre softens, so the failing step is not taken again in halves: one try of it, within
  // its iteration cap, gives the verdict.
  EXPECT_LE(profile.iterations.size(), MaterialNlOptions{}.max_iterations);
}

INSTANTIATE_TEST_SUITE_P(Meshes, PortalAboveCollapse,
                         ::testing::Values(PortalCase{8, 1.001}, PortalCase{24, 1.001}, PortalCase{24, 1.01}));


// The six-storey, three-bay frame of the collapse table (its collapse load per unit load from
// the static theorem's LP, which the Python table recomputes), with 3, 5 and 7 stations per bar:
// at 0.99 and 0.999 of collapse it converges; at 1.001 the collapse is proven. The move from the
// step's entry carries the elastic response to the whole load, and a single step mixes the
// mechanism with elastic shares, so neither proved it within the 60 iterations and the refusal
// only said the load may exceed collapse (255 to 317 state determinations); the move between
// two iterates on the mechanism proves it in 44 to 46 iterations (183 to 219; the converged
// solve at 0.99 takes 32 to 59).
class SixStoreysNextToCollapse : public ::testing::TestWithParam<std::size_t> {};

constexpr double kSixStoreys = 267787.60443446477;

TEST_P(SixStoreysNextToCollapse, ConvergeBelow) {
  for (const double fraction : {0.99, 0.999}) {
    const auto below = bench::storey_frame(3, 6, kSixStoreys, fraction, GetParam());
    const auto solved = material_nl_solve(below.first, below.second, {});
    EXPECT_TRUE(solved.has_value()) << fraction << ": " << solved.error().message();
  }
}

TEST_P(SixStoreysNextToCollapse, AreProvenBeyondCollapseATenthOfAPercentAbove) {
  const auto above = bench::storey_frame(3, 6, kSixStoreys, 1.001, GetParam());
  MaterialNlProfile profile;
  const auto refused = material_nl_solve(above.first, above.second, {}, profile);
  ASSERT_FALSE(refused.has_value());
  const std::string text = refused.error().message();
  EXPECT_TRUE(text.ends_with("fibre sections can dissipate")) << text;
  std::size_t determinations = 0;
  for (const NewtonIterationTimes& t : profile.iterations) determinations += t.trials;
  EXPECT_LE(profile.iterations.size(), 50u);
  EXPECT_LE(determinations, 240u);
}

INSTANTIATE_TEST_SUITE_P(Stations, SixStoreysNextToCollapse, ::testing::Values(3u, 5u, 7u));

// The RC frames next to the limit of their design or realistic laws, in fractions of it: below,
// the defaults converge; above, the refusal names the crushed fibre, and costs a few times the
// converged solve, held here by its state determinations (load-free). Where a step runs into a
// section past its peak, it ends its iterations, and after the step is cut the substep's end is
// tried again only from the nearest converged state the cuts reach: the beam at 1.001 took 502
// state determinations before, 98 now (a converged solve at 0.99 takes 28), the building at 1.03
// of its crushing load 369, now 87 (at 0.99: 10), and with the realistic laws at 1.001 376, now 69
// (at 0.99: 10).
enum class RcFrame { Beam, Building, RealisticBuilding };

struct RcCase {
  RcFrame frame = RcFrame::Beam;
  double fraction = 0.0;
  bool reversed = false;  // the building pushed the other way (at 225°)
  // Above the limit: a part of the refusal's text and its largest count of state determinations.
  const char* verdict = nullptr;
  std::size_t determinations = 0;
};

std::pair<model::Model, std::vector<FiberSpec>> rc_frame(const RcCase& c) {
  if (c.frame == RcFrame::Beam) return bench::rc_beam(c.fraction);
  // The limits per unit upper bound: the design laws converge at 0.5762 and refuse at 0.5764 (a
  // column's base crushed), the realistic ones converge at 0.7230 and refuse at 0.7235.
  const bool realistic = c.frame == RcFrame::RealisticBuilding;
  bench::RcBuilding b = bench::rc_building(c.fraction * (realistic ? 0.7232 : 0.5763), realistic);
  if (c.reversed) {
    for (model::Load& load : b.model.load_cases[0].loads) {
      auto& nodal = std::get<model::Nodal>(load);
      nodal.fx = -nodal.fx;
      nodal.fy = -nodal.fy;
    }
  }
  return {std::move(b.model), std::move(b.specs)};
}

class RcNextToItsLimit : public ::testing::TestWithParam<RcCase> {};

TEST_P(RcNextToItsLimit, ConvergesBelowAndIsRefusedAboveAtAFewTimesTheCost) {
  const RcCase c = GetParam();
  const auto [model, specs] = rc_frame(c);
  MaterialNlProfile profile;
  const auto solved = material_nl_solve(model, specs, {}, profile);
  if (!c.verdict) {
    EXPECT_TRUE(solved.has_value()) << solved.error().message();
    return;
  }
  ASSERT_FALSE(solved.has_value());
  const std::string text = solved.error().message();
  EXPECT_NE(text.find(c.verdict), std::string::npos) << text;
  std::size_t determinations = 0;
  for (const NewtonIterationTimes& t : profile.iterations) determinations += t.trials;
  EXPECT_LE(determinations, c.determinations);
}

// The refusals' texts, each naming the fibre: in the last converged state nearest its limit,
// or in the converged state beyond it.
constexpr const char* kSoftens =
    "the solve stops where a law softens, which does not prove the load beyond collapse: fibre ";
constexpr const char* kCrushed = "beyond its law's admissible strain";

INSTANTIATE_TEST_SUITE_P(
    Fractions, RcNextToItsLimit,
    ::testing::Values(RcCase{RcFrame::Beam, 0.97}, RcCase{RcFrame::Beam, 0.99}, RcCase{RcFrame::Beam, 0.999},
                      RcCase{RcFrame::Beam, 1.001, false, kSoftens, 150},
                      RcCase{RcFrame::Beam, 1.01, false, kSoftens, 150},
                      RcCase{RcFrame::Building, 0.97}, RcCase{RcFrame::Building, 0.999},
                      RcCase{RcFrame::Building, 0.999, true},
                      RcCase{RcFrame::Building, 1.001, false, kCrushed, 20},
                      RcCase{RcFrame::Building, 1.03, false, kSoftens, 130},
                      RcCase{RcFrame::Building, 1.03, true, kSoftens, 130},
                      RcCase{RcFrame::RealisticBuilding, 0.97}, RcCase{RcFrame::RealisticBuilding, 0.999},
                      RcCase{RcFrame::RealisticBuilding, 1.001, false, kSoftens, 110}));

}  // namespace
