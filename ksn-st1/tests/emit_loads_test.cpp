// The load-case section of the script: one line per case and per load, exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ksn/st1/emit.hpp"

namespace {

using namespace ksn::st1;
using namespace ksn::model;

std::string section(const std::vector<LoadCase>& cases, std::vector<Material> materials = {}) {
  Model m;
  m.load_cases = cases;
  m.materials = std::move(materials);
  std::string out;
  emit_load_cases(out, m);
  return out;
}

std::string one_load(Load load) { return section({{.id = 1, .name = "c", .loads = {load}}}); }

/// The line of the only load: the section less its header and trailing empty line.
std::string load_line(Load load) {
  const std::string s = one_load(std::move(load));
  const auto start = s.find('\n') + 1;
  return s.substr(start, s.size() - start - 2);
}

TEST(EmitLoadCases, CaseHeaders) {
  EXPECT_EQ(section({}), "");
  EXPECT_EQ(section({{.id = 7}, {.id = 2, .name = "a\"b"}}),
            "lc0 = m.load_case(\"case 7\")\n\nlc1 = m.load_case(\"a'b\")\n\n");
  // Names that would end or alter a plain quoted literal are escaped.
  EXPECT_EQ(section({{.id = 1, .name = "a\\"}}), "lc0 = m.load_case(\"a\\\\\")\n\n");
  EXPECT_EQ(section({{.id = 1, .name = "x\ny\r\\N"}}), "lc0 = m.load_case(\"x\\ny\\r\\\\N\")\n\n");
}

TEST(EmitLoadCases, LoadLines) {
  using F = LoadFrame;
  const double nan = std::nan("");
  const std::vector<std::pair<Load, std::string>> cases = {
      {Nodal{3, 0, 0, -10000}, "lc0.nodal_force(nodes[3], fx=0, fy=0, fz=-10000, mx=0, my=0, mz=0)"},
      {BarUniform{F::Projected, 4, 1, 0, -5}, "lc0.bar_uniform(bars[4], wx=1, wy=0, wz=-5, local=False, projected=True)"},
      {BarUniform{F::Local, -4, 0, 0, 1}, "lc0.bar_uniform(bars[-4], wx=0, wy=0, wz=1, local=True, projected=False)"},
      {BarLinear{F::Global, 4, 0, 0, 1, 0, 0, 2, 0, 1},
       "lc0.bar_linear(bars[4], wx1=0, wy1=0, wz1=1, wx2=0, wy2=0, wz2=2, local=False, projected=False)"},
      {BarLinear{F::Global, 4, 0, 0, 1, 0, 0, 2, 0.2, 0.6},
       "lc0.bar_linear(bars[4], wx1=0, wy1=0, wz1=1, wx2=0, wy2=0, wz2=2, local=False, projected=False, x1=0.2, "
       "x2=0.6)"},
      {BarLinear{F::Global, 4, 0, 0, 1, 0, 0, 2, 1e-13, 0.9999999999995},
       "lc0.bar_linear(bars[4], wx1=0, wy1=0, wz1=1, wx2=0, wy2=0, wz2=2, local=False, projected=False)"},
      {BarLinear{F::Global, 4, 0, 0, 1, 0, 0, 2, nan, 1},
       "lc0.bar_linear(bars[4], wx1=0, wy1=0, wz1=1, wx2=0, wy2=0, wz2=2, local=False, projected=False, "
       "x1=float('nan'), x2=1)"},
      {BarParabolic{F::Local, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       "lc0.bar_parabolic(bars[4], wx0=1, wy0=2, wz0=3, wxm=4, wym=5, wzm=6, wx1=7, wy1=8, wz1=9, local=True, "
       "projected=False)"},
      {ImposedStrain{5, 0, 0, 0.001, 0}, "lc0.imposed_strain(bars[5], eps_x=0, kappa_x=0, kappa_y=0.001, kappa_z=0)"},
      {ImposedStrainLinear{5, 0.2, 0.6, {0.0001, 0, 0, 0}, {0.0002, 0, 0, 0}},
       "lc0.imposed_strain_linear(bars[5], x1=0.2, x2=0.6, e1=[0.0001, 0, 0, 0], e2=[0.0002, 0, 0, 0])"},
      {ImposedStrainParabolic{5, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}},
       "lc0.imposed_strain_parabolic(bars[5], e0=[1, 0, 0, 0], emid=[2, 0, 0, 0], e1=[3, 0, 0, 0])"},
      {Dislocation{2, 0.5, {0.001, 0, 0, 0}}, "lc0.dislocation(bars[2], at=0.5, jump=[0.001, 0, 0, 0])"},
      {ShearDislocation{2, 0.5, 0.002, 0}, "lc0.shear_dislocation(bars[2], at=0.5, vy=0.002, vz=0)"},
      {SupportDisp{.node = 5, .dz = -0.01}, "lc0.support_disp(nodes[5], dz=-0.01)"},
      {SupportDisp{.node = 5, .dx = 1.0, .rz = 0.0}, "lc0.support_disp(nodes[5], dx=1, rz=0)"},
      {SupportDisp{.node = 5}, "lc0.support_disp(nodes[5], )"},
      {Thermal{1, 20, 0, 5}, "lc0.thermal(bars[1], dt=20, gy=0, gz=5)"},
      {SelfWeight{0, 0, -9.81}, "lc0.self_weight(gx=0, gy=0, gz=-9.81)"},
      {BarConcentrated{F::Global, 4, 0.5, 0, 0, -10},
       "lc0.bar_concentrated(bars[4], at=0.5, fx=0, fy=0, fz=-10, local=False, projected=False)"},
  };
  for (const auto& [load, line] : cases) EXPECT_EQ(load_line(load), line);
  EXPECT_EQ(one_load(Nodal{1}), "lc0 = m.load_case(\"c\")\nlc0.nodal_force(nodes[1], fx=0, fy=0, fz=0, mx=0, my=0, mz=0)\n\n");
}

TEST(EmitLoadCases, SelfWeightFollowsTheMaterials) {
  const LoadCase c{.id = 1, .name = "g", .loads = {SelfWeight{0, 0, -9.81}}};
  const auto mat = [](Id id, std::optional<double> rho, double g) {
    return Material{.id = id, .e = 1.0, .rho = rho, .g_dyn = g};
  };
  EXPECT_EQ(section({c}, {mat(1, 2500.0, 10.0)}), "lc0 = m.load_case(\"g\")\nlc0.self_weight(gx=0, gy=0, gz=-10)\n\n");
  // A combined case's factor on the self weight stays: the deck's gravity is replaced, the
  // factor kept (1.35 x 9.81 under g_dyn 10 is 1.35 x 10, and kept as stored under 9.81).
  const LoadCase factored{.id = 2, .name = "uls", .loads = {SelfWeight{0, 0, -9.81 * 1.35}}};
  EXPECT_EQ(section({factored}, {mat(1, 2500.0, 10.0)}),
            "lc0 = m.load_case(\"uls\")\nlc0.self_weight(gx=0, gy=0, gz=-13.5)\n\n");
  EXPECT_EQ(section({factored}, {mat(1, 2500.0, 9.81)}),
            "lc0 = m.load_case(\"uls\")\nlc0.self_weight(gx=0, gy=0, gz=-13.243500000000001)\n\n");
  // Without a mass-bearing material the stored vector stays; a zero vector is not scaled.
  EXPECT_EQ(section({c}, {mat(1, std::nullopt, 10.0)}), "lc0 = m.load_case(\"g\")\nlc0.self_weight(gx=0, gy=0, gz=-9.81)\n\n");
  const LoadCase zero{.id = 1, .name = "g", .loads = {SelfWeight{0, 0, 0}}};
  EXPECT_EQ(section({zero}, {mat(1, 1.0, 10.0)}), "lc0 = m.load_case(\"g\")\nlc0.self_weight(gx=0, gy=0, gz=0)\n\n");
  // Neighbouring mass-bearing materials that disagree: the note before every self-weight line.
  const std::string note =
      "# NOTE: mass-bearing materials disagree on g_dyn; self_weight uses g_dyn=9.81 -- the static self-weight of "
      "bars with a different g_dyn is approximate (split the load case per material if exactness is needed).\n";
  const LoadCase twice{.id = 1, .name = "g", .loads = {SelfWeight{0, -9.81, 0}, SelfWeight{0, 0, -19.62}}};
  EXPECT_EQ(section({twice}, {mat(1, 1.0, 9.81), mat(2, std::nullopt, 3.0), mat(3, 1.0, 9.81), mat(4, 1.0, 10.0)}),
            "lc0 = m.load_case(\"g\")\n" + note + "lc0.self_weight(gx=0, gy=-9.81, gz=0)\n" + note +
                "lc0.self_weight(gx=0, gy=0, gz=-19.62)\n\n");
  EXPECT_EQ(section({c}, {mat(1, 1.0, 9.81), mat(2, 1.0, 9.81 + 1e-12)}),
            "lc0 = m.load_case(\"g\")\nlc0.self_weight(gx=0, gy=0, gz=-9.81)\n\n");
}

TEST(EmitLoadCases, SectionSitsBeforeTheSolve) {
  Deck deck;
  deck.model.load_cases = {{.id = 1}};
  const std::string script = emit_script(deck).value();
  const auto model_line = script.find("m = kestrane.Model(");
  const auto case_line = script.find("lc0 = m.load_case(\"case 1\")\n\n");
  const auto solve_line = script.find("res = m.solve()");
  EXPECT_LT(model_line, case_line);
  EXPECT_LT(case_line, solve_line);
}

}  // namespace
