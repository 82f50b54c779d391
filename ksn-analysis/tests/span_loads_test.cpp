// Span-load coefficients of bar loads (c0, c1, c2 per local axis) for the in-span queries.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "frame_fixture.hpp"
#include "ksn/analysis/recovery.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using Span = std::array<double, 9>;

// Bars along X: 1 constant section, 2 an area doubling from origin to extremity, 3 of a
// material without density.
struct Fixture {
  model::Model model;
  PreparedSystem sys;
  SpanLoadMaps maps;
};

Fixture fixture() {
  model::Model m = straight_beam(12.0, 3);
  model::Props p0;
  p0.sx = 0.01;
  p0.ix = kIx;
  p0.iy = kIy;
  p0.iz = kIz;
  model::Props p1 = p0;
  p1.sx = 0.02;
  m.sections.push_back(model::Section{2, std::nullopt, model::VarLin{p0, p1, U'z'}});
  m.materials.push_back(model::Material{2, std::nullopt, kE, kNu, std::nullopt, 9.81, std::nullopt});
  m.bars[1].section = 2;
  m.bars[2].material = 2;
  add_support(m, 1, kFixed);
  auto index = m.validate();
  if (!index) throw std::runtime_error(index.error().message());
  auto sys = prepare_linear_system(m, std::move(*index));
  if (!sys) throw std::runtime_error(sys.error().message());
  SpanLoadMaps maps = SpanLoadMaps::build(m, sys->elements);
  return {std::move(m), std::move(*sys), std::move(maps)};
}

model::BarLinear linear_y(model::Id bar, double q1, double q2, double x1, double x2) {
  model::BarLinear l;
  l.frame = model::LoadFrame::Local;
  l.bar = bar;
  l.wy1 = q1;
  l.wy2 = q2;
  l.x1 = x1;
  l.x2 = x2;
  return l;
}

TEST(SpanLoads, CoefficientsPerLoadKind) {
  const Fixture f = fixture();
  const double w0 = kRho * 0.01 * -9.81;  // weight per metre at the origin of bar 2
  struct Row {
    std::string name;
    std::vector<model::Load> loads;
    std::optional<std::array<Span, 3>> expected;
  };
  const std::vector<Row> rows = {
      {"uniform along local z",
       {model::BarUniform{model::LoadFrame::Local, 1, 0.0, 0.0, 5.0}},
       std::array<Span, 3>{Span{0, 0, 0, 0, 0, 0, 5, 0, 0}, Span{}, Span{}}},
      {"full-span linear",
       {linear_y(2, 1.0, 3.0, 0.0, 1.0)},
       std::array<Span, 3>{Span{}, Span{0, 0, 0, 1, 2, 0, 0, 0, 0}, Span{}}},
      {"partial linear adds nothing to the span-load polynomial", {linear_y(2, 1.0, 3.0, 0.0, 0.5)}, std::nullopt},
      {"nodal load needs no span terms", {model::Nodal{2, 1.0, 0.0, 0.0}}, std::nullopt},
      {"parabola of equal values",
       {model::BarParabolic{model::LoadFrame::Local, 3, 0, 0, 4.0, 0, 0, 4.0, 0, 0, 4.0}},
       std::array<Span, 3>{Span{}, Span{}, Span{0, 0, 0, 0, 0, 0, 4, 0, 0}}},
      {"self weight: no density, no load; doubling area, c1 = c0",
       {model::SelfWeight{0.0, 0.0, -9.81}},
       std::array<Span, 3>{Span{0, 0, 0, 0, 0, 0, kRho * kA * -9.81, 0, 0},
                           Span{0, 0, 0, 0, 0, 0, w0, w0, 0}, Span{}}},
      {"loads add up; an unknown bar is skipped",
       {model::BarUniform{model::LoadFrame::Local, 1, 0.0, 0.0, 5.0},
        model::BarUniform{model::LoadFrame::Local, 77, 0.0, 0.0, 5.0},
        linear_y(1, 1.0, 3.0, 0.0, 1.0), linear_y(1, 1.0, 3.0, 0.2, 1.0)},
       std::array<Span, 3>{Span{0, 0, 0, 1, 2, 0, 5, 0, 0}, Span{}, Span{}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto got = bar_span_loads(3, f.sys.elements, row.loads, f.maps);
    ASSERT_EQ(got.has_value(), row.expected.has_value());
    if (!got) continue;
    ASSERT_EQ(got->size(), 3u);
    for (std::size_t b = 0; b < 3; ++b) {
      for (std::size_t k = 0; k < 9; ++k) {
        EXPECT_NEAR((*got)[b][k], (*row.expected)[b][k], 1e-12 * (1.0 + std::fabs(w0)))
            << "bar " << b << " term " << k;
      }
    }
  }
}

TEST(SpanLoads, BarsAreFoundByIdWhateverTheirOrder) {
  const Fixture f = fixture();
  struct Row {
    std::array<model::Id, 3> ids;
    model::Id asked;
    std::optional<std::size_t> position;
  };
  const std::vector<Row> rows = {
      {{30, 10, 20}, 10, 1}, {{30, 10, 20}, 30, 0}, {{30, 10, 20}, 20, 2},
      {{30, 10, 20}, 15, std::nullopt}, {{30, 10, 20}, 5, std::nullopt}, {{30, 10, 20}, 40, std::nullopt},
      // A repeated id (a model not validated) names its last bar.
      {{10, 10, 20}, 10, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.asked);
    model::Model m = f.model;
    for (std::size_t p = 0; p < 3; ++p) m.bars[p].id = row.ids[p];
    const SpanLoadMaps maps = SpanLoadMaps::build(m, f.sys.elements);
    const auto [position, axes] = maps.locate(row.asked);
    ASSERT_EQ(axes != nullptr, row.position.has_value());
    if (!axes) continue;
    EXPECT_EQ(position, *row.position);
  }
}

TEST(SpanLoads, FirstCaseWithSpanLoadsIsFound) {
  std::vector<model::LoadCase> cases = {
      {1, std::nullopt, {model::Nodal{1, 1.0}, model::Thermal{1, 10.0}, model::ImposedStrain{1, 1e-4}}},
      {2, std::nullopt, {model::Thermal{1, 10.0}, linear_y(1, 1.0, 1.0, 1e-13, 0.9999999999995)}},
      {3, std::nullopt, {model::SelfWeight{}}},
  };
  EXPECT_EQ(find_case_with_span_loads(cases), &cases[1]);
  EXPECT_EQ(find_case_with_span_loads(std::span(cases).first(1)), nullptr);
  // Loads held as in-span terms count as well: a partial-span linear load, a point load.
  cases[0].loads.push_back(linear_y(1, 1.0, 1.0, 0.0, 0.9));
  EXPECT_EQ(find_case_with_span_loads(cases), &cases[0]);
  cases[0].loads.back() = model::BarConcentrated{model::LoadFrame::Local, 1, 0.5, 0.0, 1.0};
  EXPECT_EQ(find_case_with_span_loads(cases), &cases[0]);
}

}  // namespace
}  // namespace ksn::analysis
