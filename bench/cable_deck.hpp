// The generated cable deck of the cable benchmarks: a building frame under its self weight
// with catenary cables hung between neighbouring roof nodes.
#pragma once

#include "bench_frames.hpp"
#include "ksn/model/model.hpp"

namespace ksn::bench {

/// The frame under its self weight with `cables` cables between neighbouring roof nodes
/// along X, each a little longer than its 5 m chord.
inline model::Model frame_with_cables(int nx, int ny, int storeys, int cables) {
  model::Model m = building(nx, ny, storeys, 1);
  const auto id = [&](int i, int j) { return static_cast<model::Id>(1 + i + (nx + 1) * (j + (ny + 1) * storeys)); };
  int placed = 0;
  for (int j = 0; j <= ny && placed < cables; ++j) {
    for (int i = 0; i < nx && placed < cables; ++i, ++placed) {
      m.cables.push_back({placed + 1, id(i, j), id(i + 1, j), 5.05, 1e8, 50.0});
    }
  }
  return m;
}

}  // namespace ksn::bench
