// The simply supported beam of the influence-line and traffic tests: L = 10 m in `n` bars
// along X, EI = 2.1e7 about local y, no shear areas, pinned at node 1 and on a roller at the
// far end; and the line of its midspan moment (a triangle of peak 2.5 at x = 5).
#pragma once

#include <cstdint>
#include <vector>

#include "frame_fixture.hpp"
#include "ksn/analysis/influence_line.hpp"

namespace ksn::analysis::testing {

inline constexpr double kSpan = 10.0;
inline constexpr double kBeamEI = 2.1e7;

inline model::Model simple_beam(int n = 10) {
  model::Model m = straight_beam(kSpan, n);
  model::Props p;
  p.sx = 0.01;
  p.ix = 1e-4;
  p.iy = kBeamEI / kE;
  p.iz = 1e-4;
  m.sections[0].kind = model::Constant{p};
  add_support(m, 1, kPinned);
  add_support(m, n + 1, kRoller);
  return m;
}

inline std::vector<std::int64_t> beam_nodes(int n = 10) {
  std::vector<std::int64_t> ids;
  for (int i = 1; i <= n + 1; ++i) ids.push_back(i);
  return ids;
}

/// The midspan My line of the 10-bar beam, computed by the sweep.
inline InfluenceLine midspan_moment_line() {
  const auto nodes = beam_nodes();
  return influence_line(simple_beam(), BarForceEffect{5, 1.0, 4}, nodes, 2).value();
}

/// A line from its points.
inline InfluenceLine line_of(std::vector<double> x, std::vector<double> v) {
  InfluenceLine l;
  for (std::size_t i = 0; i < x.size(); ++i) l.load_nodes.push_back(static_cast<std::int64_t>(i + 1));
  l.x = std::move(x);
  l.values = std::move(v);
  return l;
}

}  // namespace ksn::analysis::testing
