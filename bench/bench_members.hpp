// A straight member along X drawn as equal bars, shared by the benchmarks of decks and beams.
#pragma once

#include "ksn/model/model.hpp"

namespace ksn::bench {

/// Nodes 1 .. bars + 1 from x = 0 to x = span at height z, and bars 1 .. bars between them on
/// section 1 and material 1.
inline void add_straight_member(model::Model& m, int bars, double span, double z = 0.0) {
  for (int i = 0; i <= bars; ++i) m.nodes.push_back(model::Node{i + 1, {span * i / bars, 0.0, z}});
  for (int i = 1; i <= bars; ++i) {
    model::Bar b;
    b.id = i;
    b.n1 = i;
    b.n2 = i + 1;
    b.section = 1;
    b.material = 1;
    m.bars.push_back(b);
  }
}

}  // namespace ksn::bench
