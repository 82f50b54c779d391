// Module functions beside the thin-wall section: the Resal correction of the web shear and
// the principal-axis angle of a rigidity tensor.
#include <cmath>
#include <expected>
#include <optional>
#include <tuple>
#include <vector>

#include "core/declare.hpp"
#include "core/domain.hpp"
#include "ksn/thinwall/resal.hpp"

namespace ksn::py {

namespace {

std::expected<std::tuple<double, double, std::optional<double>>, thinwall::ThinWallError> thinwall_resal(
    Unchecked v_applied, std::vector<std::tuple<Unchecked, Unchecked, Unchecked>> flanges) {
  std::vector<thinwall::ResalFlange> list;
  list.reserve(flanges.size());
  for (const auto& [area, tan_alpha, sigma] : flanges) list.push_back({area, tan_alpha, sigma});
  auto r = thinwall::resal_correction(v_applied, list);
  if (!r) return std::unexpected(r.error());
  return std::tuple{r->delta_v, r->v_web, r->factor};
}

// The plain arctangent keeps the angle within ±π/4: the principal axis nearest y, turned
// from y towards z like the section properties' principal angles.
// No argument is checked: a zero product of inertia gives 0 whatever the rigidities, and a NaN
// one gives NaN.
double principal_axis_angle(Unchecked ei_zz, Unchecked ei_yz, Unchecked ei_yy) {
  if (ei_yz == 0.0) return 0.0;
  return 0.5 * std::atan(2.0 * ei_yz / (ei_zz - ei_yy));
}

}  // namespace

}  // namespace ksn::py

KSN_PY_FUNCTION(thinwall_resal) = ksn::py::function<"thinwall_resal(v_applied, flanges)", ksn::py::thinwall_resal>(
    "Resal correction of a variable-depth member: flanges as (area, tan_alpha, sigma) tuples (sigma\n"
    "tension-positive at the flange centroid). Returns (delta_v, v_web, factor): the shear the inclined\n"
    "flanges carry, the shear left to the web and delta_v / v_applied (None for a zero shear).");

KSN_PY_FUNCTION(principal_axis_angle) =
    ksn::py::function<"principal_axis_angle(ei_zz, ei_yz, ei_yy)", ksn::py::principal_axis_angle>(
        "Principal-axis angle β (radians, within ±π/4) of a rigidity tensor: the principal axis nearest\n"
        "+y, turned from +y towards +z (the sense of `ThinWallProperties.principal`,\n"
        "`PolygonProperties.principal` and `CompositeSection.beta`): 0 when ei_yz is 0, else\n"
        "0.5·atan(2·ei_yz / (ei_zz - ei_yy)). With ei_zz > ei_yy it equals those `principal` angles;\n"
        "otherwise it names the other principal axis, a quarter turn from theirs. No argument is checked: a\n"
        "NaN `ei_yz` gives NaN, and `ei_yz` = 0 gives 0.0 whatever the other two are.");
