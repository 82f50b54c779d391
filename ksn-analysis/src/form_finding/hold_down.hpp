// The force a form-finding profile asks of each cable's lower anchor, read from the frame
// alone held at its targets: a hold-down there is a form no taut cable gives.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "../cable_static/cable_frame.hpp"
#include "ksn/analysis/form_finding.hpp"

namespace ksn::analysis {

/// A cable unknown whose lower anchor the profile asks to be held down.
struct HoldDownAsked {
  std::int64_t cable = 0;
  std::int64_t node = 0;
  /// The vertical force the frame held at the targets needs on that node (negative: down).
  double vertical = 0.0;
};

/// @brief The cable unknown whose lower anchor most needs holding down when the frame without
/// its cables is held at the vertical targets on those anchors and carries the working case;
/// none when no anchor needs one, when the model holds cables that are not unknowns, or when
/// the frame alone is a mechanism.
std::optional<HoldDownAsked> hold_down_asked(const model::Model& work, const model::ModelIndex& index,
                                             const cable_detail::CableFrame& frame,
                                             std::span<const ResolvedUnknown> unknowns,
                                             std::span<const FormFindingTarget> targets);

}  // namespace ksn::analysis
