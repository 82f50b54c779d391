// HSLM resonance sweep worker: the axle extent, the order of its refusals (no partial list),
// the order and repeats of the speeds, and one speed equal to the force history and
// integration called directly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "influence_fixture.hpp"
#include "ksn/analysis/hslm_sweep.hpp"
#include "ksn/analysis/modal.hpp"

namespace ksn::analysis {
namespace {

using testing::simple_beam;

// A quiet NaN makes every ordered comparison false, so it serves below both as an axle offset and
// as a speed that must not pass for a positive one.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
using Path = std::vector<std::pair<model::Id, double>>;

// Nodes 1 to 11 at stations 0 to 10, one metre apart: the 10 m path length that enters the time
// step in the last test.
Path beam_path() {
  Path p;
  for (int i = 0; i <= 10; ++i) p.emplace_back(i + 1, static_cast<double>(i));
  return p;
}

// Every axle carries the same load of -1e4, so two convoys built here differ only in their
// offsets. An empty list gives a convoy without axles.
ConvoyPattern axles_at(std::vector<double> offsets) {
  ConvoyPattern c;
  for (double o : offsets) c.axles.push_back({o, -1e4});
  return c;
}

// The defaults follow displacement component 2 and read the peak at index 28, which counts free
// DOFs, not all DOFs of the model. Both 0.0 pairs around the scheme stay fixed, and a step count
// that ScanSteps refuses throws from value().
std::expected<std::vector<SpeedPeak>, AnalysisError> sweep(const model::Model& m, const Path& path,
                                                           const ConvoyPattern& convoy, std::vector<double> speeds,
                                                           std::uint64_t comp = 2, std::uint64_t steps = 50) {
  return hslm_resonance_sweep_dynamic(m, path, convoy, comp, 28, speeds, 0.0, 0.0, NewmarkScheme{}, 0.0,
                                      ScanSteps::of(steps).value());
}

TEST(HslmSweep, AxleExtentSpansTheReferencePointAndTheAxles) {
  struct Case {
    std::vector<double> offsets;
    double extent;
  };
  // The extent runs from the smallest to the largest offset with the reference point 0 always
  // included: {2, 5} gives 5 - 0 = 5, {-1, 4} gives 4 + 1 = 5 and {-3, -1} gives 0 + 3 = 3. A NaN
  // offset drops out and leaves the 2 of its neighbour.
  for (const Case& c : std::vector<Case>{{{2.0, 5.0}, 5.0}, {{-1.0, 4.0}, 5.0}, {{-3.0, -1.0}, 3.0},
                                         {{0.0, 0.0}, 0.0}, {{}, 0.0}, {{kNaN, 2.0}, 2.0}}) {
    EXPECT_EQ(axle_extent(axles_at(c.offsets)), c.extent);
  }
  // Distributed segments do not count towards the extent, even one that reaches 30.
  ConvoyPattern blocks_only;
  blocks_only.segments.push_back({0.0, 30.0, 100.0});
  EXPECT_EQ(axle_extent(blocks_only), 0.0);
}

TEST(HslmSweep, RefusalsComeInOrderAndLeaveNoPartialList) {
  const model::Model beam = simple_beam();
  model::Model cabled = simple_beam();
  cabled.cables.push_back(model::CableElement{1, 1, 11, 10.0, 1e8, 10.0});
  const std::string head = "assembly error: unsupported: hslm_resonance_sweep_dynamic: ";
  struct Case {
    const model::Model* model;
    Path path;
    ConvoyPattern convoy;
    std::vector<double> speeds;
    std::uint64_t comp;
    std::string text;
  };
  const ConvoyPattern one = axles_at({0.0});
  // Several rows break more than one rule, and the text shows which check wins: the empty path is
  // reported ahead of component 7. A bad speed behind a good one still refuses the whole sweep.
  const std::vector<Case> cases{
      {&beam, {}, one, {}, 2, head + "empty deck path"},
      {&beam, {}, one, {20.0}, 7, head + "empty deck path"},
      {&beam, beam_path(), one, {20.0, 0.0, 30.0}, 2, head + "speed 0 must be > 0"},
      {&beam, beam_path(), one, {-0.0}, 2, head + "speed -0 must be > 0"},
      {&beam, beam_path(), one, {20.0, kNaN}, 2, head + "speed NaN must be > 0"},
      {&beam, beam_path(), one, {std::numeric_limits<double>::infinity()}, 2, head + "speed inf must be > 0"},
      {&beam, beam_path(), one, {20.0}, 7,
       "assembly error: unsupported: moving_convoy_force_history: comp 7 must be a DOF in 0..5"},
      // One station where the reference starts and every axle at 0: the crossing has no
      // length, so no time step.
      {&beam, {{6, 0.0}}, one, {20.0}, 2,
       head + "time step 0 for speed 20 must be finite and > 0 (axle extent 0 m, path length 0 m)"},
      // The force history's own refusal comes before the time step's.
      {&beam, {{99, 5.0}}, one, {20.0}, 2, "assembly error: unsupported: moving_convoy_force_history: missing node 99"},
  };
  for (const Case& c : cases) {
    const auto r = sweep(*c.model, c.path, c.convoy, c.speeds, c.comp);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message(), c.text);
  }
  // The cable refusal is matched by its alternative in the error variant, not by its text.
  const auto cables = sweep(cabled, beam_path(), one, {20.0});
  ASSERT_FALSE(cables.has_value());
  EXPECT_TRUE(std::holds_alternative<AnalysisError::CablesRejected>(cables.error().value));
}

TEST(HslmSweep, KeepsTheOrderAndRepeatsOfTheSpeeds) {
  const model::Model beam = simple_beam();
  const ConvoyPattern pair = axles_at({0.0, -3.0});
  // No speeds on a valid path is a success with an empty list, unlike the empty path above.
  EXPECT_TRUE(sweep(beam, beam_path(), pair, {})->empty());
  const auto r = sweep(beam, beam_path(), pair, {30.0, 20.0, 30.0}).value();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].first, 30.0);
  EXPECT_EQ(r[1].first, 20.0);
  // Exact equality of the pair: the run at 20 in between leaves nothing behind that changes the
  // second run at 30.
  EXPECT_EQ(r[2], r[0]);
  EXPECT_GT(r[0].second, 0.0);
  EXPECT_NE(r[0].second, r[1].second);
  // An index beyond the free DOFs is refused, never read as a zero peak.
  const auto beyond = hslm_resonance_sweep_dynamic(beam, beam_path(), pair, 2, 1'000'000, std::vector<double>{20.0},
                                                   0.0, 0.0, NewmarkScheme{}, 0.0, ScanSteps::of(50).value());
  ASSERT_FALSE(beyond.has_value());
  EXPECT_TRUE(beyond.error().message().find("privileged_free_dof 1000000 is not a free DOF of the model (0..") !=
              std::string::npos)
      << beyond.error().message();
}

TEST(HslmSweep, OneSpeedIsOneForceHistoryAndOneIntegration) {
  const model::Model beam = simple_beam();
  const Path path = beam_path();
  const ConvoyPattern convoy = axles_at({2.0, 5.0});
  const NewmarkScheme hht = NewmarkScheme::from_keyword("hht", -0.1).value();
  const double v = 12.5;
  const auto r = hslm_resonance_sweep_dynamic(beam, path, convoy, 2, 28, std::vector<double>{v}, 0.3, 1e-4, hht, -1.0,
                                              ScanSteps::of(80).value());
  // Axles at 2 and 5 reach 5 m: dt carries the reference over 10 + 5 m, then on for two
  // fundamental periods.
  const double dt = ((5.0 + 10.0) / v) / 80.0;
  // With v = 12.5, dt is 15 / 12.5 / 80 = 0.015 s. The tail is rounded up to whole steps, so it
  // covers at least two periods.
  const double period = 2.0 * std::numbers::pi / modal_frequencies(beam).value().front();
  const auto tail = static_cast<std::uint64_t>(std::ceil(2.0 * period / dt));
  const ConvoyLoads loads = convoy_loads(convoy);
  const auto force =
      moving_convoy_force_history(beam, path, loads.axles, loads.blocks, v, 2, -1.0, dt, 80 + tail).value();
  const auto th = time_integrate(beam, dt, force, {}, {}, 0.3, 1e-4, hht).value();
  // The peak is the largest absolute displacement over all rows, crossing and tail alike.
  double peak = 0.0;
  for (const auto& row : th.displacements) peak = std::max(peak, std::abs(row[28]));
  ASSERT_TRUE(r.has_value());
  // Compared without tolerance, so dt, the step count and the arguments above must match the
  // sweep's own to the last bit.
  EXPECT_EQ(r->front().second, peak);
}

}  // namespace
}  // namespace ksn::analysis
