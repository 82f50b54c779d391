// Models of the path-following tests: a shallow two-bar truss that snaps through, and a
// perfect cantilever column, with the closed forms they are checked against.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

#include "corot_fixture.hpp"
#include "ksn/analysis/corot_solve.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis::testing {

/// Half span, rise and axial rigidity of the snap-through truss.
inline constexpr double kTrussA = 1.0;
inline constexpr double kTrussH = 0.1;
inline constexpr double kTrussEA = 1e6;

/// @brief Two bars from (-a, 0, 0) and (a, 0, 0) to the apex (0, 0, h), moment-released at
/// both ends; the apex keeps only its X and Z translations, so only the axial stiffness
/// works. One load case: a unit downward force at the apex (node 3).
inline model::Model snap_truss(double fz = -1.0) {
  model::Model m;
  m.materials.push_back(model::Material{1, std::nullopt, kTrussEA, 0.3, 1.0, 9.81, 1e-5});
  model::Props p;
  p.sx = 1.0;
  p.ix = 1e-4;
  p.iy = 1e-4;
  p.iz = 1e-4;
  m.sections.push_back(model::Section{1, std::nullopt, model::Constant{p}});
  m.nodes = {{1, {-kTrussA, 0.0, 0.0}}, {2, {kTrussA, 0.0, 0.0}}, {3, {0.0, 0.0, kTrussH}}};
  for (model::Id i : {1, 2}) {
    model::Bar b;
    b.id = i;
    b.n1 = i;
    b.n2 = 3;
    b.section = 1;
    b.material = 1;
    b.releases = {true, true, true, true};
    m.bars.push_back(b);
  }
  m.supports.push_back({1, {true, true, true, true, true, true}, model::Rigid{}, std::nullopt});
  m.supports.push_back({2, {true, true, true, true, true, true}, model::Rigid{}, std::nullopt});
  m.supports.push_back({3, {false, true, false, true, true, true}, model::Rigid{}, std::nullopt});
  model::Nodal load{3};
  load.fz = fz;
  m.load_cases.push_back({1, std::nullopt, {load}});
  return m;
}

/// The exact co-rotational truss law P(w), w the downward apex displacement.
inline double truss_load(double w) {
  const double l0 = std::hypot(kTrussA, kTrussH);
  const double ln = std::hypot(kTrussA, kTrussH - w);
  return 2.0 * kTrussEA * (l0 - ln) * (kTrussH - w) / (l0 * ln);
}

/// The limit load: the maximum of P(w) on [0, h], by golden-section search.
inline double truss_limit_load() {
  double lo = 0.0;
  double hi = kTrussH;
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  for (int i = 0; i < 200; ++i) {
    const double x1 = hi - g * (hi - lo);
    const double x2 = lo + g * (hi - lo);
    if (truss_load(x1) < truss_load(x2)) {
      lo = x1;
    } else {
      hi = x2;
    }
  }
  return truss_load(0.5 * (lo + hi));
}

/// Column length, bars, and the weak inertia (the strong one is twice it).
inline constexpr double kColumnL = 5.0;
inline constexpr std::size_t kColumnBars = 10;
inline constexpr double kColumnI = 1e-5;

/// @brief A vertical cantilever column clamped at its base, loaded at its top by `fz`.
inline model::Model column(double fz) {
  model::Nodal load{};
  load.fz = fz;
  model::Model m = cantilever(kColumnBars, kColumnL, load);
  for (std::size_t i = 0; i < m.nodes.size(); ++i) {
    m.nodes[i].pos = {0.0, 0.0, kColumnL * static_cast<double>(i) / kColumnBars};
  }
  model::Props& p = std::get<model::Constant>(m.sections[0].kind).props;
  p.iy = kColumnI;
  p.iz = 2.0 * kColumnI;
  return m;
}

/// Euler load of the column, pi^2 E I / (4 L^2).
inline double column_euler_load() {
  return std::numbers::pi * std::numbers::pi * kCantileverE * kColumnI / (4.0 * kColumnL * kColumnL);
}

/// @brief The column's discrete critical load: the factor at which the tangent of the
/// straight state (axial shortening N L / E A per bar) gets a negative pivot, by bisection.
inline double column_fe_critical_load() {
  const model::Model m = column(-1.0);
  auto cm = corot_model_build(m).value();
  const double ea = kCantileverE * std::get<model::Constant>(m.sections[0].kind).props.sx;
  const auto negative_pivots = [&](double lambda) {
    std::vector<double> u(cm.n_free, 0.0);
    for (std::size_t node = 0; node < m.nodes.size(); ++node) {
      if (const auto eq = cm.dofs.eq[6 * node + 2]) u[*eq] = -lambda * m.nodes[node].pos.z / ea;
    }
    std::vector<double> full(cm.n_full);
    const auto states = corot_element_states(cm, u, full).value();
    TangentFactor held;
    const auto k = corot_tangent(cm, states).value();
    return factorize_tangent(held, k) ? held.factor->inertia().negative : 99u;
  };
  double lo = 0.0;
  double hi = 2.0 * column_euler_load();
  for (int i = 0; i < 80; ++i) {
    const double mid = 0.5 * (lo + hi);
    (negative_pivots(mid) == 0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

}  // namespace ksn::analysis::testing
