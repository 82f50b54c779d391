// Whether the hot sections of a converged fire state carry their bars' forces where they peak,
// not only where the loop reads them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "fire_prepare.hpp"

namespace ksn::fire::detail {

/// Over every heated bar (prepared bars, their converged states and the frame's forces), the
/// first point, by bar, then its ends, then the points where its bending moments peak under its
/// span loads in order, whose forces no strain plane of the bar's hot section carries with
/// every fibre within its admissible strains; none when every such point is carried. Points
/// (bar id, xi) that `skip` names are not checked. What a section carries is sought on the way
/// from the forces where its bar is read, or, `from_axial`, from the point's own axial force.
std::optional<FireError::SectionCapacity> forces_beyond_sections(std::span<const PreparedFireBar> bars,
                                                                 std::span<const FireBarState> states,
                                                                 const analysis::CaseResults& results,
                                                                 const NewtonOptions& options,
                                                                 const std::function<bool(std::int64_t, double)>& skip = {},
                                                                 bool from_axial = false);

/// The node of the support that restrains the bar's end at `xi` (0 or 1) when it blocks a rotation
/// and `working` (the frame at its hot stiffnesses) still solves with those rotations freed: the
/// end moment is then a restraint moment, not one the member needs to carry its load. None
/// elsewhere.
std::optional<std::int64_t> restraining_support(const model::Model& working, std::size_t bar_index, double xi);

/// Whether the member carries its load once its restrained ends yield, for `refused`, a restrained
/// end beyond its section in the state `results` of the frame `working`: its support's rotations
/// are freed and the end's section capacity (the most `refused` carries, scaled onto the
/// support's reaction moment) is applied there, and the frame is solved again at the same hot
/// stiffnesses, hinging every further restrained end found beyond its section in turn. Then the
/// first point beyond its section (a restrained end the frame needs, or any other), or none when
/// the span carries the load. The hinge's
/// moment is the end's own where the bar alone meets its support and no nodal moment acts there;
/// the span's forces are the statics' own where the hinges leave the member determinate, and
/// read with the converged stiffnesses otherwise.
std::optional<FireError::SectionCapacity::HingedSpan> beyond_hinged_ends(const model::Model& working,
                                                                        std::span<const PreparedFireBar> bars,
                                                                        std::span<const FireBarState> states,
                                                                        const analysis::CaseResults& results,
                                                                        const FireError::SectionCapacity& refused,
                                                                        const NewtonOptions& options);

}  // namespace ksn::fire::detail
