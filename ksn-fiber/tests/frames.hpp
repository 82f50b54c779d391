// Small frames for the material-nonlinear solve tests: beams along global X of
// elastic-perfectly plastic rectangular fibres.
#pragma once

#include <vector>

#include "fiber_sections.hpp"
#include "ksn/fiber/fiber_spec.hpp"
#include "ksn/model/model.hpp"

namespace ksn::fiber::testing {

inline constexpr double kFrameE = 2e11;
inline constexpr double kFrameFy = 2.5e8;
inline constexpr double kSpan = 4.0;

/// The fibres of the 0.1 × 0.2 beam section: 2 across y, 10 up z.
inline std::vector<Fiber> beam_fibers() { return rectangle(0.1, 0.2, 2, 10); }

/// fy·ΣA|z| of `beam_fibers`.
inline double plastic_moment() {
  double m = 0.0;
  for (const Fiber& f : beam_fibers()) m += kFrameFy * f.area * (f.z < 0 ? -f.z : f.z);
  return m;
}

/// Σ E·A·z² of `beam_fibers`.
inline double fibre_ei() {
  double ei = 0.0;
  for (const Fiber& f : beam_fibers()) ei += kFrameE * f.area * f.z * f.z;
  return ei;
}

/// Nodes at `xs` along X, one bar between neighbours, section and material 1, one load case.
inline model::Model beam(const std::vector<double>& xs) {
  model::Model m;
  for (std::size_t i = 0; i < xs.size(); ++i) m.nodes.push_back({static_cast<model::Id>(i + 1), {xs[i], 0.0, 0.0}});
  model::Props p;
  p.sx = 0.02;
  p.ix = 1e-4;
  p.iy = 0.1 * 0.008 / 12;
  p.iz = 0.2 * 0.001 / 12;
  m.sections.push_back({1, std::nullopt, model::Constant{p}});
  m.materials.push_back({1, std::nullopt, kFrameE, 0.3, std::nullopt, 9.81, std::nullopt});
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    model::Bar b;
    b.id = static_cast<model::Id>(i + 1);
    b.n1 = b.id;
    b.n2 = b.id + 1;
    b.section = 1;
    b.material = 1;
    m.bars.push_back(b);
  }
  m.load_cases.push_back({1, std::nullopt, {}});
  return m;
}

inline void fix(model::Model& m, model::Id node) {
  m.supports.push_back({node, {true, true, true, true, true, true}, model::Rigid{}, std::nullopt});
}

/// A fibre spec of `beam_fibers` with the elastic-perfectly plastic steel law.
inline FiberSpec fibre_bar(model::Id bar, IntegrationRule rule = GaussLobatto{5}) {
  return FiberSpec{bar, rule, beam_fibers(), {Ec3Bilinear{kFrameE, kFrameFy, std::nullopt}}};
}

}  // namespace ksn::fiber::testing
