// Study-section rows of solved states at the declared abscissae of each bar.
#include "ksn/analysis/study_sections.hpp"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace ksn::analysis {

std::vector<std::vector<StudySection>> evaluate_study_sections(
    std::span<const CaseResults> cases, std::span<const model::StudySpec> specs) {
  std::vector<std::vector<StudySection>> out;
  if (cases.empty()) return out;
  std::unordered_map<std::int64_t, std::size_t> bar_pos;
  const std::vector<BarForces>& first = cases.front().bar_forces;
  for (std::size_t p = 0; p < first.size(); ++p) bar_pos.insert_or_assign(first[p].bar, p);

  out.reserve(cases.size());
  for (std::size_t c = 0; c < cases.size(); ++c) {
    std::vector<StudySection> rows;
    for (const model::StudySpec& spec : specs) {
      const auto it = bar_pos.find(spec.bar);
      if (it == bar_pos.end()) continue;
      if (it->second >= cases[c].bar_forces.size()) {
        throw std::logic_error("results state " + std::to_string(c) + " holds " +
                               std::to_string(cases[c].bar_forces.size()) +
                               " bars, fewer than the first state");
      }
      const BarForces& bf = cases[c].bar_forces[it->second];
      for (const auto& [s_abs, xi] : model::StudySpec::abscissae(spec.abscissa, bf.length)) {
        rows.push_back(
            StudySection{spec.name, spec.bar, xi, s_abs, bf.forces_at(xi), bf.local_disp_at(xi)});
      }
    }
    out.push_back(std::move(rows));
  }
  return out;
}

}  // namespace ksn::analysis
