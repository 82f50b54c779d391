// Models of the reglage tests: a simply supported 10 m beam with EI = 2.1e7 and template
// cases, and the shared catenary with template and base cases.
#pragma once

#include <limits>
#include <vector>

#include "cable_fixture.hpp"
#include "ksn/analysis/reglage.hpp"

namespace ksn::analysis::testing {

inline constexpr double kOpen = std::numeric_limits<double>::infinity();

/// Nodes 1..11 at 1 m, bars 1..10, EI = 2.1e7 about both axes, pinned at node 1 and on a
/// roller at node 11; case 1 is 1000 N down at midspan (node 6), case 2 the same at node 4.
inline model::Model reglage_beam() {
  model::Model m = straight_beam(10.0, 10);
  auto& p = std::get<model::Constant>(m.sections[0].kind).props;
  p.iy = 1e-4;
  p.iz = 1e-4;
  add_support(m, 1, kPinned);
  add_support(m, 11, kRoller);
  add_case(m, 1, {model::Nodal{6, 0.0, 0.0, -1000.0}});
  add_case(m, 2, {model::Nodal{4, 0.0, 0.0, -1000.0}});
  return m;
}

inline ReglageUnknown case_unknown(model::Id id, double weight = 1.0, double lower = -kOpen, double upper = kOpen) {
  return {CaseFactor{id}, weight, lower, upper};
}

inline ReglageUnknown cable_unknown(model::Id id, double weight = 1.0, double lower = -kOpen, double upper = kOpen) {
  return {CableL0{id}, weight, lower, upper};
}

inline ReglageTarget equal_to(ResponseSelector s, double value) { return {Equality{value}, s}; }

}  // namespace ksn::analysis::testing
