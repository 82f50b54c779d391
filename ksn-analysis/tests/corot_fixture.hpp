// Models of the co-rotational solve tests: a cantilever along global X built of equal bars
// with one load case of nodal forces at its tip.
#pragma once

#include <cstddef>
#include <variant>

#include "ksn/model/model.hpp"

namespace ksn::analysis::testing {

/// E I = 2.1e7 about both axes.
inline constexpr double kCantileverE = 2.1e11;
inline constexpr double kCantileverI = 1e-4;
inline constexpr double kCantileverEI = kCantileverE * kCantileverI;

/// @brief A cantilever of `bars` bars from (0, 0, 0) to (length, 0, 0), node 1 clamped,
/// nodes numbered 1.. along it, with one load case holding `tip` at the last node.
///
/// A linear predictor stretches the bent chords by about half the squared slope, so the
/// area sets how large the axial transient of a full Newton step is.
inline model::Model cantilever(std::size_t bars, double length, const model::Nodal& tip,
                               double area = 1e-2) {
  model::Model m;
  m.materials.push_back(model::Material{1, std::nullopt, kCantileverE, 0.3, 7850.0, 9.81, 1e-5});
  model::Props p;
  p.sx = area;
  p.ix = kCantileverI;
  p.iy = kCantileverI;
  p.iz = kCantileverI;
  m.sections.push_back(model::Section{1, std::nullopt, model::Constant{p}});
  for (std::size_t i = 0; i <= bars; ++i) {
    m.nodes.push_back({static_cast<model::Id>(i + 1),
                       {length * static_cast<double>(i) / static_cast<double>(bars), 0.0, 0.0}});
  }
  for (std::size_t i = 0; i < bars; ++i) {
    model::Bar b;
    b.id = static_cast<model::Id>(i + 1);
    b.n1 = b.id;
    b.n2 = b.id + 1;
    b.section = 1;
    b.material = 1;
    m.bars.push_back(b);
  }
  m.supports.push_back({1, {true, true, true, true, true, true}, model::Rigid{}, std::nullopt});
  model::Nodal load = tip;
  load.node = static_cast<model::Id>(bars + 1);
  m.load_cases.push_back({1, std::nullopt, {load}});
  return m;
}

/// @brief One bar of length 1 along X, clamped at node 1, twisted by a tip torque `mx` with
/// G J / L = 1, so that the internal torque is exactly the twist.
inline model::Model twisted_bar(double mx) {
  model::Nodal torque{};
  torque.mx = mx;
  model::Model m = cantilever(1, 1.0, torque);
  // G = E / (2 (1 + nu)) = 1 with J = 1.
  m.materials[0].e = 2.6;
  model::Props& p = std::get<model::Constant>(m.sections[0].kind).props;
  p = model::Props{};
  p.sx = 1.0;
  p.ix = 1.0;
  p.iy = 1.0;
  p.iz = 1.0;
  return m;
}

}  // namespace ksn::analysis::testing
