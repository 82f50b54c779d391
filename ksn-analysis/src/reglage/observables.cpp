// Reading one target's observable from a solved state.
#include "observables.hpp"

#include <stdexcept>

namespace ksn::analysis::reglage {

double observable(const ResolvedTarget& t, const CaseResults& state, std::span<const CableForceRow> cables) {
  switch (t.selector_kind) {
    case SelectorKind::Displacement: return state.u_full.at(t.index);
    case SelectorKind::Reaction: return state.reactions.at(t.index);
    case SelectorKind::BarForce: return state.bar_forces.at(t.index).f_local.at(t.component);
    case SelectorKind::CableTension:
      if (t.index >= cables.size()) throw std::logic_error("cable-tension target without cable rows");
      return cables[t.index].h;
  }
  return 0.0;
}

}  // namespace ksn::analysis::reglage
