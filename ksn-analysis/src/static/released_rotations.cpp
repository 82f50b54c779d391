// The bar's own rotations at its released ends: a hinge lets the bar turn apart from its
// node, so the in-span displacements interpolate the bar's end rotations, not the node's.
#include <unordered_map>

#include "ksn/analysis/recovery.hpp"
#include "ksn/assembly/loads.hpp"

namespace ksn::analysis {

// Gathers, for the elements that carry release data, the loads acting on them in one case, then
// uses those sums to replace the end values in a bar's local displacements. The list of such
// elements does not depend on the loads, so one list can serve many cases. Sums are indexed by
// element, not by position in that list.
std::vector<std::size_t> elements_with_releases(std::span<const assembly::BarElement> elements) {
  std::vector<std::size_t> out;
  for (std::size_t e = 0; e < elements.size(); ++e) {
    if (!elements[e].release_data.empty()) out.push_back(e);
  }
  return out;
}

// Rescans the elements on each call; with several cases, find the list once and pass it in.
std::vector<std::optional<elements::Vec12>> released_bar_loads(
    const model::Model& model, std::span<const assembly::BarElement> elements,
    std::span<const model::Load> loads) {
  return released_bar_loads(model, elements, elements_with_releases(elements), loads);
}

// Returns an empty vector when nothing is released, so check for that before indexing. With five
// elements and only element 3 released, the result has five slots and only slot 3 can be filled.
std::vector<std::optional<elements::Vec12>> released_bar_loads(
    const model::Model& model, std::span<const assembly::BarElement> elements,
    std::span<const std::size_t> with_releases, std::span<const model::Load> loads) {
  if (with_releases.empty()) return {};
  std::unordered_map<model::Id, std::size_t> released;
  for (const std::size_t e : with_releases) released.emplace(model.bars[elements[e].bar].id, e);
  std::vector<std::optional<elements::Vec12>> out(elements.size());
  const auto add = [&](std::size_t e, const model::Load& load) {
    const auto f = assembly::local_bar_load(elements[e], load);
    if (!f) return;
    if (!out[e]) out[e].emplace();
    elements::Vec12& sum = *out[e];
    for (std::size_t i = 0; i < 12; ++i) sum[i] += (*f)[i];
  };
  for (const model::Load& load : loads) {
    // Self-weight reaches each released bar; another load counts only if it names one of them.
    if (std::holds_alternative<model::SelfWeight>(load)) {
      for (const auto& [id, e] : released) add(e, load);
    } else if (const auto bar = assembly::loaded_bar(load)) {
      if (const auto it = released.find(*bar); it != released.end()) add(it->second, load);
    }
  }
  return out;
}

void set_released_end_rotations(const assembly::BarElement& el,
                                const std::optional<elements::Vec12>& end_loads,
                                std::array<double, 12>& d_local) {
  if (el.release_data.empty()) return;
  // A missing sum counts as zero load, because released ends still follow from the displacements
  // alone.
  d_local = elements::recover_released_dofs(el.release_data, end_loads.value_or(elements::Vec12{}),
                                            d_local);
}

}  // namespace ksn::analysis
