// Source labels and the resolution of an item's selection against the known ids.
#include <algorithm>
#include <unordered_set>

#include "ksn/output/request.hpp"
#include "ksn/text/format.hpp"

namespace ksn::output {

// Turns a source into its printed label and a selection into the ids to print. The label comes
// from indexing a word table with the kind's numeric value, so the words must stay in enumerator
// order. An All selection returns the known ids untouched, repeats included, while the other two
// kinds drop repeats and unknown ids.
std::string resu_source_label(ResuSourceKind kind, std::int64_t id) {
  static constexpr const char* kWords[] = {"CHARG", "COMB", "ENV", "SURCH", "ETAT", "PHASAGE"};
  return text::format("{} {}", kWords[static_cast<std::size_t>(kind)], id);
}

std::vector<std::int64_t> build_selection_set(const ResuSelection& selection,
                                              std::span<const std::int64_t> known) {
  if (selection.tag == ResuSelection::Tag::All) return {known.begin(), known.end()};
  std::vector<std::int64_t> out;
  std::unordered_set<std::int64_t> added;
  if (selection.tag == ResuSelection::Tag::Ids) {
    const std::unordered_set<std::int64_t> known_set(known.begin(), known.end());
    for (const std::int64_t id : selection.ids) {
      // Request order is kept: ids {2, 2, 7} against known {1, 2} give {2}.
      if (known_set.contains(id) && added.insert(id).second) out.push_back(id);
    }
    return out;
  }
  // Ranges: walk the sorted distinct known ids inside each interval.
  std::vector<std::int64_t> sorted(known.begin(), known.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  for (const auto& [a, b] : selection.ranges) {
    // Bounds may come reversed, so {2, 1} covers 1 to 2.
    const std::int64_t lo = std::min(a, b);
    const std::int64_t hi = std::max(a, b);
    for (auto it = std::lower_bound(sorted.begin(), sorted.end(), lo); it != sorted.end() && *it <= hi; ++it) {
      // Overlapping intervals list a shared id once, at its first interval.
      if (added.insert(*it).second) out.push_back(*it);
    }
  }
  return out;
}

}  // namespace ksn::output
