// Section properties along a bar: evaluation at a relative abscissa for constant,
// linearly and parabolically varying sections, and the check of one station's values.
#pragma once

#include <array>
#include <expected>
#include <string_view>

#include "ksn/model/records.hpp"
#include "ksn/model/validate.hpp"

namespace ksn::model {

/// Properties at relative abscissa xi (0 origin, 1 extremity); xi is not clamped.
/// Expects a validated section: VarPara stations with sx, ix, iy, iz > 0, VarLin axis
/// 'y', 'Y', 'z' or 'Z'. Varying kinds give no ipol, vy, wy, vz, wz, exty, extz.
Props props_at(const SectionKind& kind, double xi);

/// True when any station gives `sy` or `sz`.
bool has_shear_area(const SectionKind& kind);

/// Which of sx, ix, iy, iz must be strictly positive at a station.
using RequiredProps = std::array<bool, 4>;

/// Checks one station: finiteness of every given property, positivity of the required
/// ones and of sy, sz, ipol. `label` ("", "or ", "mi ", "ex ") prefixes the property
/// name in the `SectionInvalid` text of the first failure.
std::expected<void, ModelError> check_station_props(Id section, std::string_view label,
                                                    const Props& props,
                                                    const RequiredProps& required);

}  // namespace ksn::model
