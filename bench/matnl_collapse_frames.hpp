// The frames whose loads above plastic collapse the material-nonlinear bench times the refusal
// of: a fixed-ended beam of two bars of 80 steel fibres under a mid-span load, and a fixed-base
// portal of 24 × 24-fibre bars under equal sway and mid-span loads.
#pragma once

#include <cmath>
#include <vector>

#include "ksn/fiber/matnl.hpp"

namespace ksn::bench {

inline constexpr double kCollapseE = 2e11;
inline constexpr double kCollapseFy = 2.5e8;

inline std::vector<fiber::Fiber> collapse_rectangle(double b, double h, int ny, int nz) {
  std::vector<fiber::Fiber> f;
  for (int i = 0; i < ny; ++i) {
    for (int j = 0; j < nz; ++j)
      f.push_back({(i + 0.5) * b / ny - b / 2, (j + 0.5) * h / nz - h / 2, b * h / (ny * nz), 0});
  }
  return f;
}

inline double collapse_plastic_moment(const std::vector<fiber::Fiber>& fibers) {
  double m = 0.0;
  for (const fiber::Fiber& f : fibers) m += kCollapseFy * f.area * std::abs(f.z);
  return m;
}

/// Nodes at the positions given, bars between them as listed (all fibre bars of `fibers`),
/// fixed `supports`, the nodal loads of one case.
inline model::Model collapse_frame(const std::vector<model::Vec3>& nodes, const std::vector<std::pair<int, int>>& bars,
                                   const std::vector<int>& supports, std::vector<model::Load> loads, double side) {
  model::Model m;
  for (std::size_t i = 0; i < nodes.size(); ++i) m.nodes.push_back({static_cast<model::Id>(i + 1), nodes[i]});
  model::Props p;
  p.sx = side * side;
  p.ix = 0.141 * side * side * side * side;
  p.iy = p.iz = side * side * side * side / 12;
  m.sections.push_back({1, std::nullopt, model::Constant{p}});
  m.materials.push_back({1, std::nullopt, kCollapseE, 0.3, std::nullopt, 9.81, std::nullopt});
  for (std::size_t b = 0; b < bars.size(); ++b) {
    model::Bar bar;
    bar.id = static_cast<model::Id>(b + 1);
    bar.n1 = bars[b].first;
    bar.n2 = bars[b].second;
    bar.section = 1;
    bar.material = 1;
    m.bars.push_back(bar);
  }
  for (int n : supports) m.supports.push_back({n, {true, true, true, true, true, true}, model::Rigid{}, std::nullopt});
  m.load_cases.push_back({1, std::nullopt, std::move(loads)});
  return m;
}

inline std::vector<fiber::FiberSpec> collapse_specs(std::size_t bars, const std::vector<fiber::Fiber>& fibers) {
  std::vector<fiber::FiberSpec> specs;
  for (std::size_t b = 1; b <= bars; ++b) {
    specs.push_back({static_cast<model::Id>(b),
                     fiber::GaussLobatto{5},
                     fibers,
                     {fiber::Ec3Bilinear{kCollapseE, kCollapseFy, std::nullopt}}});
  }
  return specs;
}

/// The fixed-ended beam (span 4 m, 0.1 × 0.2 m, 4 × 20 fibres) at `fraction` of 8·Mp/L.
inline std::pair<model::Model, std::vector<fiber::FiberSpec>> collapse_beam(double fraction) {
  const std::vector<fiber::Fiber> fibers = collapse_rectangle(0.1, 0.2, 4, 20);
  const double p = fraction * 8 * collapse_plastic_moment(fibers) / 4.0;
  return {collapse_frame({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, {{1, 2}, {2, 3}}, {1, 3},
                         {model::Nodal{2, 0, 0, -p, 0, 0, 0}}, 0.2),
          collapse_specs(2, fibers)};
}

/// The fixed-base portal (h = 4 m, L = 8 m, 0.15 m square, 24 × 24 fibres) with H at the
/// beam's left end and V at mid-span, H = V = `fraction`·Pc, Pc = 6·Mp/(h + L/2) the combined
/// mechanism without N–M interaction (an upper bound of the discrete collapse load, which a
/// lower-bound LP with the interaction puts at 0.99857·Pc).
inline std::pair<model::Model, std::vector<fiber::FiberSpec>> collapse_portal(double fraction) {
  const std::vector<fiber::Fiber> fibers = collapse_rectangle(0.15, 0.15, 24, 24);
  const double p = fraction * 6 * collapse_plastic_moment(fibers) / 8.0;
  return {collapse_frame({{0, 0, 0}, {0, 0, 4}, {4, 0, 4}, {8, 0, 4}, {8, 0, 0}}, {{1, 2}, {2, 3}, {3, 4}, {4, 5}},
                         {1, 5}, {model::Nodal{2, p, 0, 0, 0, 0, 0}, model::Nodal{3, 0, 0, -p, 0, 0, 0}}, 0.15),
          collapse_specs(4, fibers)};
}

}  // namespace ksn::bench
