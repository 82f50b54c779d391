// Study sections (ETUDE/SUP/SEUL): internal forces and local displacements of solved states
// at abscissae declared per bar.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ksn/analysis/results.hpp"
#include "ksn/model/study.hpp"

namespace ksn::analysis {

/// One study-section row of one state.
struct StudySection {
  /// Label of the declaring study spec.
  std::optional<std::string> name;
  std::int64_t bar_id = 0;
  /// Relative abscissa, 0 at the origin, 1 at the extremity.
  double xi = 0.0;
  /// Distance from the origin end, ξ·L.
  double s_abs = 0.0;
  /// Internal forces N, Ty, Tz, Mx, My, Mz at ξ, tension-positive.
  std::array<double, 6> forces{};
  /// Local displacements u, v, w, θx, θy, θz at ξ.
  std::array<double, 6> disp_local{};
};

/// Per state of `cases`, in order, the rows of every declaration of `specs` in declaration
/// order and, within one, in the order of its resolved abscissae. A declaration on a bar that
/// the states do not hold gives no rows. Bars are found by id in the first state's bar list.
std::vector<std::vector<StudySection>> evaluate_study_sections(
    std::span<const CaseResults> cases, std::span<const model::StudySpec> specs);

}  // namespace ksn::analysis
