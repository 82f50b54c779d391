// The input checks shared by the state solve and the capacity search.
#pragma once

#include <optional>
#include <span>

#include "ksn/rc/section.hpp"

namespace ksn::rc::detail {

/// Checks in order: the action finite ("N", "My", "Mz"); with `needs_ultimate_strain` a
/// parabola-rectangle law; the law's parameters; "steel_e"; the concrete fibres; the rebars.
std::optional<RcSectionError> check_inputs(const RcConcreteSection& section, std::span<const RcRebar> rebars,
                                           RcForces action, bool needs_ultimate_strain);

}  // namespace ksn::rc::detail
