// Generated bridge decks shared by the wind benchmarks: a chain of bars through given node
// positions with one concrete material and one box-girder section.
#pragma once

#include <vector>

#include "ksn/model/model.hpp"

namespace ksn::bench {

/// Nodes 1.. at `positions`, bars 1.. joining consecutive nodes, material 1 (concrete) and
/// section 1 (area `sx`, torsion `ix`, bending `iy` vertical and `iz` lateral).
inline model::Model deck_chain(const std::vector<model::Vec3>& positions, double sx, double ix, double iy,
                               double iz) {
  model::Model m;
  m.materials.push_back(model::Material{1, std::nullopt, 3.5e10, 0.2, 2500.0, 9.81, 1e-5});
  model::Props p;
  p.sx = sx;
  p.ix = ix;
  p.iy = iy;
  p.iz = iz;
  m.sections.push_back(model::Section{1, std::nullopt, model::Constant{p}});
  for (std::size_t i = 0; i < positions.size(); ++i) {
    m.nodes.push_back(model::Node{static_cast<model::Id>(i + 1), positions[i]});
  }
  for (std::size_t i = 0; i + 1 < positions.size(); ++i) {
    model::Bar b;
    b.id = static_cast<model::Id>(i + 1);
    b.n1 = b.id;
    b.n2 = b.id + 1;
    b.section = 1;
    b.material = 1;
    m.bars.push_back(b);
  }
  return m;
}

}  // namespace ksn::bench
