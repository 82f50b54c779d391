// Reading one target's observable from a solved state, and the sizes of the observable
// families in that state.
#include "observables.hpp"

#include <cmath>
#include <stdexcept>

namespace ksn::analysis::reglage {
namespace {

using F = ObservableFamily;

void widen(FamilySizes& sizes, F family, double value) {
  double& s = sizes[static_cast<std::size_t>(family)];
  // A NaN value makes this comparison false and so leaves the size as it was.
  if (std::fabs(value) > s) s = std::fabs(value);
}

}  // namespace

double observable(const ResolvedTarget& t, const CaseResults& state, std::span<const CableForceRow> cables) {
  switch (t.selector_kind) {
    case SelectorKind::Displacement: return state.u_full.at(t.index);
    case SelectorKind::Reaction: return state.reactions.at(t.index);
    case SelectorKind::BarForce: return state.bar_forces.at(t.index).f_local.at(t.component);
    case SelectorKind::CableTension:
      // Spans are not range-checked by operator[], so the index is tested here; the other kinds
      // rely on at(). An empty span, as the linear path passes, is caught by the same test.
      if (t.index >= cables.size()) throw std::logic_error("cable-tension target without cable rows");
      return cables[t.index].h;
  }
  return 0.0;
}

ObservableFamily observable_family(const ResolvedTarget& t) {
  switch (t.selector_kind) {
    // The full layout holds six components per node, translations before rotations: index 16 is
    // node 2, component 4, a rotation.
    case SelectorKind::Displacement: return t.index % 6 < 3 ? F::Translation : F::Rotation;
    case SelectorKind::Reaction: return t.index % 6 < 3 ? F::ReactionForce : F::ReactionMoment;
    // A bar has twelve components, six per end: component 8 gives 8 % 6 = 2, a force at the second
    // end.
    case SelectorKind::BarForce: return t.component % 6 < 3 ? F::BarEndForce : F::BarEndMoment;
    case SelectorKind::CableTension: return F::CableTension;
  }
  return F::Translation;
}

FamilySizes family_sizes(std::span<const double> u_full, std::span<const double> reactions,
                         std::span<const BarForces> bars, std::span<const CableForceRow> cables) {
  // Zero-initialised, so a family with no entries has size zero; a caller that divides by a size
  // must allow for that.
  FamilySizes sizes{};
  for (std::size_t k = 0; k < u_full.size(); ++k) widen(sizes, k % 6 < 3 ? F::Translation : F::Rotation, u_full[k]);
  for (std::size_t k = 0; k < reactions.size(); ++k) {
    widen(sizes, k % 6 < 3 ? F::ReactionForce : F::ReactionMoment, reactions[k]);
  }
  for (const BarForces& b : bars) {
    for (std::size_t k = 0; k < b.f_local.size(); ++k) widen(sizes, k % 6 < 3 ? F::BarEndForce : F::BarEndMoment, b.f_local[k]);
  }
  // Uses H, the same quantity observable() returns for a cable tension, so a goal and its size
  // stay comparable.
  for (const CableForceRow& c : cables) widen(sizes, F::CableTension, c.h);
  return sizes;
}

std::vector<double> target_sizes(std::span<const ResolvedTarget> targets, const FamilySizes& sizes) {
  std::vector<double> out;
  out.reserve(targets.size());
  // Targets of one family share one size: a displacement target that is itself near zero is still
  // measured against the largest translation in the state.
  for (const ResolvedTarget& t : targets) out.push_back(sizes[static_cast<std::size_t>(observable_family(t))]);
  return out;
}

}  // namespace ksn::analysis::reglage
