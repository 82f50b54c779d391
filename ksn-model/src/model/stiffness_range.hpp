// Refusal of a bar whose stiffness terms overflow the range of a double (E = 1e300): they
// would otherwise reach the factorisation as inf or NaN and be reported as a mechanism.
#pragma once

#include <expected>

#include "ksn/model/model.hpp"

namespace ksn::model {

/// The first stiffness term of `bar`, of length `length` > 0 (finite), that overflows, per
/// station of its section: the axial E·A, E·A/L, the torsional G·J, G·J/L and, per bending
/// plane, E·I, 4·E·I/L, 12·E·I/L³, or the end-rotation flexibility L/(3·E·I) whose square falls
/// below the normal range (its inverse overflows). A property of zero (a plane the option leaves
/// out) is skipped, and a term that only vanishes (a subnormal modulus) is left to the solve.
/// The refusal is a `Meaningless` error naming the bar, the term and the numbers it is formed from.
std::expected<void, ModelError> check_stiffness_range(const Bar& bar, const Section& section,
                                                      const Material& material, double length);

}  // namespace ksn::model
