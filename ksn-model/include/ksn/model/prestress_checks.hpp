// The checks a tendon's geometry and friction inputs pass before they are used: each names the
// first field outside its domain.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ksn/model/prestress.hpp"
#include "ksn/model/tendon.hpp"

namespace ksn::model {

/// Why the eccentricities of `tendon` cannot describe its profile: the first of e_start,
/// e_mid, e_end that is not finite, named ("e_mid = NaN is not finite"). Nothing when all
/// three are finite.
std::optional<std::string> tendon_eccentricity_error(const Tendon& tendon);

/// Why `value`, given as the friction coefficient `name` (mu per radian, k per metre), cannot
/// be one: not finite, or negative, which would make friction add force to the tendon. Nothing
/// for a finite value >= 0.
std::optional<std::string> friction_coefficient_error(std::string_view name, double value);

}  // namespace ksn::model
