// The frames the material-nonlinear benches time next to their collapse load: a fixed-ended beam
// of two bars of 80 steel fibres under a mid-span load, one of twelve bars under eleven equal
// loads, a fixed-base portal of 24 × 24-fibre bars under equal sway and mid-span loads, a
// simply supported, singly reinforced concrete beam under a mid-span load, plane steel frames of
// storeys and bays under floor and sway loads, and a 4-storey RC building pushed at 45° in plan.
#pragma once

#include <cmath>
#include <vector>

#include "ksn/fiber/material.hpp"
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

/// Appends a bar from node `a` to node `b` of `section` and material 1, numbered after the
/// model's last; returns its id.
inline model::Id add_bar(model::Model& m, model::Id a, model::Id b, model::Id section) {
  model::Bar bar;
  bar.id = static_cast<model::Id>(m.bars.size() + 1);
  bar.n1 = a;
  bar.n2 = b;
  bar.section = section;
  bar.material = 1;
  m.bars.push_back(bar);
  return bar.id;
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

/// The fixed-ended beam (span 6 m, 0.1 × 0.2 m, 4 × 20 fibres) of twelve bars under eleven
/// equal loads at the inner nodes, at `fraction` of the collapse load 4·Mp/(3·L) per load
/// (hinges at the ends and mid-span).
inline std::pair<model::Model, std::vector<fiber::FiberSpec>> collapse_beam_nodal(double fraction) {
  const std::vector<fiber::Fiber> fibers = collapse_rectangle(0.1, 0.2, 4, 20);
  const double p = fraction * 4 * collapse_plastic_moment(fibers) / (3 * 6.0);
  std::vector<model::Vec3> nodes;
  std::vector<std::pair<int, int>> bars;
  std::vector<model::Load> loads;
  for (int i = 0; i <= 12; ++i) nodes.push_back({0.5 * i, 0, 0});
  for (int i = 1; i <= 12; ++i) bars.push_back({i, i + 1});
  for (int i = 2; i <= 12; ++i) loads.push_back(model::Nodal{i, 0, 0, -p, 0, 0, 0});
  return {collapse_frame(nodes, bars, {1, 13}, std::move(loads), 0.2), collapse_specs(12, fibers)};
}

/// The simply supported concrete beam (span 6 m, 0.3 × 0.5 m, 2 × 40 concrete fibres of the
/// parabola-rectangle law, fck 30 MPa, fcd 20 MPa; 3 bars of 20 mm, fyd 435 MPa, 0.05 m above the
/// bottom face) of sixteen bars at `fraction` of 4·Mu/L, Mu = As·fyd·(d - 99/238·x) with the
/// block's depth x = As·fyd/(17/21·fcd·b) (within 0.5 % of the fibre section's).
inline std::pair<model::Model, std::vector<fiber::FiberSpec>> rc_beam(double fraction) {
  const double b = 0.3, h = 0.5, fcd = 2e7, fyd = 5e8 / 1.15, as = 3 * std::acos(-1.0) * 1e-4, zs = -0.2;
  std::vector<fiber::Fiber> fibers;
  for (int j = 0; j < 40; ++j) {
    for (const double y : {-b / 4, b / 4}) fibers.push_back({y, (j + 0.5) * h / 40 - h / 2, b * h / 80, 0});
  }
  for (const double y : {-b / 4, b / 4}) fibers.push_back({y, zs, as / 2, 1});
  const double x = as * fyd / (17.0 / 21.0 * fcd * b);
  const double p = fraction * 4 * as * fyd * (h / 2 - zs - 99.0 / 238.0 * x) / 6.0;
  std::vector<model::Vec3> nodes;
  std::vector<std::pair<int, int>> bars;
  for (int i = 0; i <= 16; ++i) nodes.push_back({6.0 * i / 16, 0, 0});
  for (int i = 1; i <= 16; ++i) bars.push_back({i, i + 1});
  model::Model m = collapse_frame(nodes, bars, {}, {model::Nodal{9, 0, 0, -p, 0, 0, 0}}, 0.3);
  model::Props props;
  props.sx = b * h;
  props.ix = 0.0457 * b * b * b * h;
  props.iy = b * h * h * h / 12;
  props.iz = h * b * b * b / 12;
  m.sections[0] = {1, std::nullopt, model::Constant{props}};
  m.materials[0].e = 3.3e10;
  m.materials[0].nu = 0.2;
  m.supports.push_back({1, {true, true, true, true, false, true}, model::Rigid{}, std::nullopt});
  m.supports.push_back({17, {false, true, true, true, false, true}, model::Rigid{}, std::nullopt});
  std::vector<fiber::FiberSpec> specs = collapse_specs(16, fibers);
  for (fiber::FiberSpec& s : specs) {
    s.laws = {fiber::Ec2ParabolaRectangle{fcd, 0.002, 0.0035, 2.0}, fiber::Ec3Bilinear{kCollapseE, fyd, std::nullopt}};
  }
  return {std::move(m), std::move(specs)};
}

/// The plane frame of `bays` bays (6 m) and `levels` storeys (3 m), columns fixed at the base,
/// each beam cut at mid-span, all bars of 2 × 10 fibres (0.1 × 0.2 m) with `stations` stations:
/// P down at every mid-span and P/4 along X at the windward column's floors, P = `fraction` of
/// the plastic collapse load `collapse` (per unit load, from the static theorem's LP).
inline std::pair<model::Model, std::vector<fiber::FiberSpec>> storey_frame(int bays, int levels, double collapse,
                                                                           double fraction, std::size_t stations) {
  const std::vector<fiber::Fiber> fibers = collapse_rectangle(0.1, 0.2, 2, 10);
  const double p = fraction * collapse;
  std::vector<model::Vec3> nodes;
  std::vector<std::pair<int, int>> bars;
  std::vector<model::Load> loads;
  const auto at = [&](int c, int f) { return (bays + 1) * f + c + 1; };
  for (int f = 0; f <= levels; ++f) {
    for (int c = 0; c <= bays; ++c) nodes.push_back({6.0 * c, 0, 3.0 * f});
  }
  for (int f = 0; f < levels; ++f) {
    for (int c = 0; c <= bays; ++c) bars.push_back({at(c, f), at(c, f + 1)});
  }
  for (int f = 1; f <= levels; ++f) {
    for (int c = 0; c < bays; ++c) {
      nodes.push_back({6.0 * (c + 0.5), 0, 3.0 * f});
      const int mid = static_cast<int>(nodes.size());
      bars.push_back({at(c, f), mid});
      bars.push_back({mid, at(c + 1, f)});
      loads.push_back(model::Nodal{mid, 0, 0, -p, 0, 0, 0});
    }
    loads.push_back(model::Nodal{at(0, f), 0.25 * p, 0, 0, 0, 0, 0});
  }
  std::vector<int> base;
  for (int c = 0; c <= bays; ++c) base.push_back(at(c, 0));
  model::Model m = collapse_frame(nodes, bars, base, std::move(loads), 0.2);
  model::Props props;
  props.sx = 0.02;
  props.ix = 0.0457 * 0.1 * 0.1 * 0.1 * 0.2;
  props.iy = 0.1 * 0.2 * 0.2 * 0.2 / 12;
  props.iz = 0.2 * 0.1 * 0.1 * 0.1 / 12;
  m.sections[0] = {1, std::nullopt, model::Constant{props}};
  std::vector<fiber::FiberSpec> specs = collapse_specs(bars.size(), fibers);
  for (fiber::FiberSpec& s : specs) s.rule = fiber::GaussLobatto{stations};
  return {std::move(m), std::move(specs)};
}

/// A 4-storey RC building of 3 × 2 bays (6 m along X, 5 m along Y, storeys of 3.5 m), columns
/// 400 × 400 with 8 bars of 20 mm, beams 300 × 600 with 3 bars of 20 mm at each face, every
/// bar a fibre bar (parabola-rectangle concrete, fcd 20 MPa; bilinear steel, fyd 435 MPa),
/// columns clamped at the base, pushed at 45° in plan by equal forces at every floor node.
/// `realistic` takes the laws of a nonlinear analysis instead: Sargin concrete of mean strength
/// 38 MPa (falling past its peak) and B500B steel hardening to 1.08·fy (500 MPa) at 5 %.
struct RcBuilding {
  model::Model model;
  std::vector<fiber::FiberSpec> specs;
  /// The first storey's sway mechanism's load per node, N: every column hinged at both ends,
  /// each hinge dissipating what its fibres at their stress limits do on a unit curvature at
  /// 45° about the centroid (an upper bound of the collapse load).
  double upper_bound = 0.0;
};

inline RcBuilding rc_building(double fraction, bool realistic = false) {
  constexpr int nx = 3, ny = 2, levels = 4;
  const double fcd = 2e7, fyd = 5e8 / 1.15, es = 2e11, bar = std::acos(-1.0) * 1e-4;
  // Concrete in n × m fibres over b × h, then the bars at (y, z).
  const auto section = [&](double b, double h, int n, int m, const std::vector<std::pair<double, double>>& bars) {
    std::vector<fiber::Fiber> f = collapse_rectangle(b, h, n, m);
    for (const auto& [y, z] : bars) f.push_back({y, z, bar, 1});
    return f;
  };
  const double c = 0.15;  // the column bars' offset from the axis
  const std::vector<fiber::Fiber> column =
      section(0.4, 0.4, 10, 10, {{-c, -c}, {0, -c}, {c, -c}, {-c, 0}, {c, 0}, {-c, c}, {0, c}, {c, c}});
  const std::vector<fiber::Fiber> beam =
      section(0.3, 0.6, 6, 12, {{-0.1, -0.25}, {0, -0.25}, {0.1, -0.25}, {-0.1, 0.25}, {0, 0.25}, {0.1, 0.25}});
  const std::vector<fiber::AmbientLaw> laws =
      realistic ? std::vector<fiber::AmbientLaw>{*fiber::ec2_sargin_law(3.8e7, 3.3e10, 0.0022, 0.0035),
                                                 *fiber::ec2_strain_hardening_law(es, 5e8, 1.08, 0.05, 0.045)}
                : std::vector<fiber::AmbientLaw>{fiber::Ec2ParabolaRectangle{fcd, 0.002, 0.0035, 2.0},
                                                 fiber::Ec3Bilinear{es, fyd, std::nullopt}};
  double hinge = 0.0;  // the column hinge's dissipation per unit curvature at 45°
  for (const fiber::Fiber& f : column) {
    const double eps = (f.y + f.z) / std::sqrt(2.0);
    hinge += f.law_index == 1 ? fyd * f.area * std::abs(eps) : eps < 0.0 ? fcd * f.area * -eps : 0.0;
  }
  const double storey = 3.5;
  const int per_floor = (nx + 1) * (ny + 1);
  RcBuilding out;
  out.upper_bound = 2.0 * per_floor * hinge / (storey * per_floor * levels);
  const double p = fraction * out.upper_bound / std::sqrt(2.0);
  model::Model& m = out.model;
  const auto id = [&](int i, int j, int k) { return static_cast<model::Id>(1 + i + (nx + 1) * (j + (ny + 1) * k)); };
  for (int k = 0; k <= levels; ++k) {
    for (int j = 0; j <= ny; ++j) {
      for (int i = 0; i <= nx; ++i) m.nodes.push_back({id(i, j, k), {6.0 * i, 5.0 * j, storey * k}});
    }
  }
  const auto props = [](double b, double h) {
    model::Props q;
    q.sx = b * h;
    q.ix = 0.141 * std::min(b, h) * std::min(b, h) * std::min(b, h) * std::max(b, h);
    q.iy = b * h * h * h / 12;
    q.iz = h * b * b * b / 12;
    return q;
  };
  m.sections = {{1, std::nullopt, model::Constant{props(0.4, 0.4)}}, {2, std::nullopt, model::Constant{props(0.3, 0.6)}}};
  m.materials = {{1, std::nullopt, 3.3e10, 0.2, std::nullopt, 9.81, std::nullopt}};
  const auto add = [&](model::Id a, model::Id b, model::Id sec, const std::vector<fiber::Fiber>& fibers) {
    out.specs.push_back({add_bar(m, a, b, sec), fiber::GaussLobatto{5}, fibers, laws});
  };
  for (int k = 0; k < levels; ++k) {
    for (int j = 0; j <= ny; ++j) {
      for (int i = 0; i <= nx; ++i) add(id(i, j, k), id(i, j, k + 1), 1, column);
    }
  }
  for (int k = 1; k <= levels; ++k) {
    for (int j = 0; j <= ny; ++j) {
      for (int i = 0; i < nx; ++i) add(id(i, j, k), id(i + 1, j, k), 2, beam);
    }
    for (int i = 0; i <= nx; ++i) {
      for (int j = 0; j < ny; ++j) add(id(i, j, k), id(i, j + 1, k), 2, beam);
    }
  }
  std::vector<model::Load> loads;
  for (int k = 1; k <= levels; ++k) {
    for (int j = 0; j <= ny; ++j) {
      for (int i = 0; i <= nx; ++i) loads.push_back(model::Nodal{id(i, j, k), p, p, 0, 0, 0, 0});
    }
  }
  for (int j = 0; j <= ny; ++j) {
    for (int i = 0; i <= nx; ++i) {
      m.supports.push_back({id(i, j, 0), {true, true, true, true, true, true}, model::Rigid{}, std::nullopt});
    }
  }
  m.load_cases.push_back({1, std::nullopt, std::move(loads)});
  return out;
}

}  // namespace ksn::bench
