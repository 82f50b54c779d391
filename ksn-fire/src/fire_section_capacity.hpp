// Whether the hot sections of a converged fire state carry their bars' forces where they peak,
// not only where the loop reads them.
#pragma once

#include <optional>
#include <span>

#include "fire_prepare.hpp"

namespace ksn::fire::detail {

/// Over every heated bar (prepared bars, their converged states and the frame's forces), the
/// first point, by bar, then its ends, then the points where its bending moments peak under its
/// span loads in order, whose forces no strain plane of the bar's hot section carries with
/// every fibre within its admissible strains; none when every such point is carried.
std::optional<FireError::SectionCapacity> forces_beyond_sections(std::span<const PreparedFireBar> bars,
                                                                 std::span<const FireBarState> states,
                                                                 const analysis::CaseResults& results,
                                                                 const NewtonOptions& options);

/// The node of the support that restrains the bar's end at `xi` (0 or 1) when it blocks a rotation
/// and `working` (the frame at its hot stiffnesses) still solves with those rotations freed: the
/// end moment is then a restraint moment, not one the member needs to carry its load. None
/// elsewhere.
std::optional<std::int64_t> restraining_support(const model::Model& working, std::size_t bar_index, double xi);

}  // namespace ksn::fire::detail
