// The Resal correction of the web shear.
#include "ksn/thinwall/resal.hpp"

#include <cmath>

namespace ksn::thinwall {

std::expected<ResalCorrection, ThinWallError> resal_correction(double v_applied, std::span<const ResalFlange> flanges) {
  const auto refuse = [](const char* what) {
    return std::unexpected(ThinWallError{ThinWallError::NonFiniteResal{what}});
  };
  if (!std::isfinite(v_applied)) return refuse("v_applied");
  double delta_v = 0.0;
  for (const ResalFlange& f : flanges) {
    if (!std::isfinite(f.area)) return refuse("flange area");
    if (!std::isfinite(f.tan_alpha)) return refuse("flange tan_alpha");
    if (!std::isfinite(f.sigma)) return refuse("flange sigma");
    delta_v += f.tan_alpha * (f.area * f.sigma);
  }
  if (!std::isfinite(delta_v)) return refuse("delta_v");
  ResalCorrection out{delta_v, v_applied - delta_v, std::nullopt};
  if (v_applied != 0.0) out.factor = delta_v / v_applied;
  return out;
}

}  // namespace ksn::thinwall
