// Small builders of frame models for the static-solve tests: one steel material, one
// doubly symmetric section without shear areas, supports by blocked-flag pattern, and the
// prepared system of such a model.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ksn/analysis/prepared_system.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis::testing {

inline constexpr double kE = 2.1e11;
inline constexpr double kNu = 0.3;
inline constexpr double kRho = 7850.0;
inline constexpr double kAlpha = 1.2e-5;
inline constexpr double kA = 0.01;
inline constexpr double kIx = 1.5e-5;
inline constexpr double kIy = 8e-5;
inline constexpr double kIz = 3e-5;

inline constexpr std::array<bool, 6> kFixed{true, true, true, true, true, true};
/// Translations and twist held: a pin that keeps the bar from spinning about its axis.
inline constexpr std::array<bool, 6> kPinned{true, true, true, true, false, false};
/// Transverse translations held, the bar free to slide along X.
inline constexpr std::array<bool, 6> kRoller{false, true, true, false, false, false};

/// A model with material 1 and section 1 and nothing else.
inline model::Model empty_frame(model::AnalysisOption option = model::AnalysisOption::Spatiale) {
  model::Model m;
  m.option = option;
  m.materials.push_back(model::Material{1, std::nullopt, kE, kNu, kRho, 9.81, kAlpha});
  model::Props p;
  p.sx = kA;
  p.ix = kIx;
  p.iy = kIy;
  p.iz = kIz;
  m.sections.push_back(model::Section{1, std::nullopt, model::Constant{p}});
  return m;
}

inline void add_node(model::Model& m, model::Id id, double x, double y, double z) {
  m.nodes.push_back(model::Node{id, {x, y, z}});
}

inline void add_bar(model::Model& m, model::Id id, model::Id n1, model::Id n2, double beta = 0.0) {
  model::Bar b;
  b.id = id;
  b.n1 = n1;
  b.n2 = n2;
  b.section = 1;
  b.material = 1;
  b.beta = beta;
  m.bars.push_back(b);
}

inline void add_support(model::Model& m, model::Id node, std::array<bool, 6> blocked,
                        std::optional<double> rot_alpha = std::nullopt) {
  m.supports.push_back(model::Support{node, blocked, model::Rigid{}, rot_alpha});
}

inline void add_case(model::Model& m, model::Id id, std::vector<model::Load> loads) {
  m.load_cases.push_back(model::LoadCase{id, std::nullopt, std::move(loads)});
}

/// Straight beam along X: nodes 1 .. n+1 at spacing `span / n`, bars 1 .. n.
inline model::Model straight_beam(double span, int n) {
  model::Model m = empty_frame();
  for (int i = 0; i <= n; ++i) add_node(m, i + 1, span * i / n, 0.0, 0.0);
  for (int i = 1; i <= n; ++i) add_bar(m, i, i, i + 1);
  return m;
}

/// Building frame of `nx` x `ny` bays (4 m, 5 m) and `storeys` levels (3 m), columns fixed
/// at their bases, beams along X and Y at every level. Node id 1000 l + 100 i + j, for
/// level l, column line i along X and j along Y. Load cases of every kind that the
/// recovery treats differently: lateral nodal loads, uniform and full-span linear beam
/// loads, self weight, temperature, a settlement and an empty case.
inline model::Model grid_frame(int nx, int ny, int storeys) {
  model::Model m = empty_frame();
  const auto id = [](int l, int i, int j) { return model::Id{1000 * l + 100 * i + j}; };
  for (int l = 0; l <= storeys; ++l) {
    for (int i = 0; i <= nx; ++i) {
      for (int j = 0; j <= ny; ++j) add_node(m, id(l, i, j), 4.0 * i, 5.0 * j, 3.0 * l);
    }
  }
  model::Id bar = 1;
  std::vector<model::Id> beams;
  for (int l = 1; l <= storeys; ++l) {
    for (int i = 0; i <= nx; ++i) {
      for (int j = 0; j <= ny; ++j) {
        add_bar(m, bar++, id(l - 1, i, j), id(l, i, j));
        if (i < nx) {
          beams.push_back(bar);
          add_bar(m, bar++, id(l, i, j), id(l, i + 1, j));
        }
        if (j < ny) {
          beams.push_back(bar);
          add_bar(m, bar++, id(l, i, j), id(l, i, j + 1), 0.2);
        }
      }
    }
  }
  for (int i = 0; i <= nx; ++i) {
    for (int j = 0; j <= ny; ++j) add_support(m, id(0, i, j), kFixed);
  }
  const model::Id top = id(storeys, nx, ny);
  add_case(m, 1, {model::Nodal{top, 5e4, 0.0, 0.0}, model::Nodal{id(storeys, 0, 0), 0.0, 3e4, 0.0}});
  std::vector<model::Load> uniform, linear, thermal;
  for (model::Id b : beams) {
    uniform.push_back(model::BarUniform{model::LoadFrame::Global, b, 0.0, 0.0, -1e4});
    model::BarLinear l;
    l.frame = model::LoadFrame::Local;
    l.bar = b;
    l.wy1 = 1e3;
    l.wy2 = 3e3;
    linear.push_back(l);
    thermal.push_back(model::Thermal{b, 25.0, 0.0, 10.0});
  }
  add_case(m, 2, std::move(uniform));
  add_case(m, 3, std::move(linear));
  add_case(m, 4, {model::SelfWeight{}});
  add_case(m, 5, std::move(thermal));
  model::SupportDisp settle;
  settle.node = id(0, 0, 0);
  settle.dz = -0.02;
  settle.ry = 0.001;
  add_case(m, 6, {settle});
  add_case(m, 7, {});
  add_case(m, 8, {model::Nodal{id(storeys, 1, 0), 0.0, 0.0, -2e5, 1e4, 0.0, 0.0}});
  return m;
}

/// A one-DOF oscillator: a plane bar along X (L = 1 m, A = 1 m2, E = 246740.11002723392 Pa,
/// rho = 3000 kg/m3) fixed at node 1 with only dx free at node 2: k = 246740.11 N/m and the
/// consistent mass rho A L / 3 = 1000 kg give T = 0.4 s.
inline model::Model oscillator() {
  model::Model m = empty_frame(model::AnalysisOption::Plane);
  m.materials[0].e = 246740.11002723392;
  m.materials[0].rho = 3000.0;
  std::get<model::Constant>(m.sections[0].kind).props.sx = 1.0;
  add_node(m, 1, 0.0, 0.0, 0.0);
  add_node(m, 2, 1.0, 0.0, 0.0);
  add_bar(m, 1, 1, 2);
  add_support(m, 1, kFixed);
  add_support(m, 2, {false, true, true, true, true, true});
  return m;
}

/// The prepared system of a model that must validate and prepare.
inline PreparedSystem prepare(const model::Model& m) {
  auto index = m.validate();
  if (!index) throw std::runtime_error(index.error().message());
  auto sys = prepare_linear_system(m, std::move(*index));
  if (!sys) throw std::runtime_error(sys.error().message());
  return std::move(*sys);
}

}  // namespace ksn::analysis::testing
