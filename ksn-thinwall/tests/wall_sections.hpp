// Wall graphs of the textbook sections the thin-wall tests check against closed forms.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>

#include "ksn/thinwall/geometry.hpp"

namespace ksn::thinwall::testing {

inline std::size_t node(ThinWallGraph& g, double y, double z) {
  g.nodes.push_back(Point{y, z});
  return g.nodes.size() - 1;
}

inline std::size_t branch(ThinWallGraph& g, std::size_t a, std::size_t b, double t) {
  g.branches.push_back(ThinWallBranch{a, b, t});
  return g.branches.size() - 1;
}

/// A b × h rectangular box centred on the origin: horizontal walls of `t_flange`, vertical
/// walls of `t_web`, branches counter-clockwise from the bottom-left corner; one cell when
/// `closed`.
inline ThinWallGraph box(double b, double h, double t_flange, double t_web, bool closed) {
  ThinWallGraph g;
  node(g, -b / 2, -h / 2);
  node(g, b / 2, -h / 2);
  node(g, b / 2, h / 2);
  node(g, -b / 2, h / 2);
  branch(g, 0, 1, t_flange);
  branch(g, 1, 2, t_web);
  branch(g, 2, 3, t_flange);
  branch(g, 3, 0, t_web);
  if (closed) g.cells.push_back(ThinWallCell{{{0, 1}, {1, 1}, {2, 1}, {3, 1}}});
  return g;
}

/// Two b × h cells side by side sharing the web at y = 0; all walls of thickness t.
inline ThinWallGraph two_cell_box(double b, double h, double t) {
  ThinWallGraph g;
  node(g, -b, -h / 2);  // 0
  node(g, 0, -h / 2);   // 1
  node(g, b, -h / 2);   // 2
  node(g, b, h / 2);    // 3
  node(g, 0, h / 2);    // 4
  node(g, -b, h / 2);   // 5
  branch(g, 0, 1, t);  // 0
  branch(g, 1, 2, t);  // 1
  branch(g, 2, 3, t);  // 2
  branch(g, 3, 4, t);  // 3
  branch(g, 4, 5, t);  // 4
  branch(g, 5, 0, t);  // 5
  branch(g, 1, 4, t);  // 6: shared web
  g.cells.push_back(ThinWallCell{{{0, 1}, {6, 1}, {4, 1}, {5, 1}}});
  g.cells.push_back(ThinWallCell{{{1, 1}, {2, 1}, {3, 1}, {6, -1}}});
  return g;
}

/// An I (when `channel` is false, flanges centred on the web) or a channel (flanges
/// reaching towards +y from the web at y = 0): flanges of width b and thickness tf at
/// z = ±h/2, web of thickness tw.
inline ThinWallGraph i_or_channel(double b, double tf, double h, double tw, bool channel) {
  ThinWallGraph g;
  const double left = channel ? 0.0 : -b / 2;
  const std::size_t web_bottom = node(g, 0, -h / 2);
  const std::size_t web_top = node(g, 0, h / 2);
  branch(g, web_bottom, web_top, tw);
  for (std::size_t mid : {web_bottom, web_top}) {
    const double z = g.nodes[mid].z;
    if (!channel) branch(g, node(g, left, z), mid, tf);
    branch(g, mid, node(g, left + b, z), tf);
  }
  return g;
}

/// A regular n-gon of radius r and wall t about the origin, as one counter-clockwise cell.
inline ThinWallGraph ring(std::size_t n, double r, double t) {
  ThinWallGraph g;
  ThinWallCell cell;
  for (std::size_t k = 0; k < n; ++k) {
    const double a = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    node(g, r * std::cos(a), r * std::sin(a));
  }
  for (std::size_t k = 0; k < n; ++k) cell.edges.push_back({branch(g, k, (k + 1) % n, t), 1});
  g.cells.push_back(cell);
  return g;
}

}  // namespace ksn::thinwall::testing
