// Ernst equivalent chord stiffness of a sagging cable, with its validity diagnostic.
#include "ksn/elements/cable_ernst.hpp"

#include <cmath>

#include "ksn/text/format.hpp"

namespace ksn::elements {

namespace {

/// Above this sag parameter the surrogate's relative error bound (lambda^2 / 10) passes 1e-3.
constexpr double kSagThreshold = 0.1;

std::unexpected<CableError> fail(CableError::Kind kind) {
  return std::unexpected(CableError{kind});
}

}  // namespace

std::expected<ErnstStiffness, CableError> ernst_combined_stiffness(double ea, double lc, double w, double h,
                                                                   std::optional<double> dz) {
  if (!std::isfinite(ea)) return fail(CableError::NonFinite{"ea"});
  if (!std::isfinite(lc)) return fail(CableError::NonFinite{"lc"});
  if (!std::isfinite(w)) return fail(CableError::NonFinite{"w"});
  if (!std::isfinite(h)) return fail(CableError::NonFinite{"h"});
  if (dz && !std::isfinite(*dz)) return fail(CableError::NonFinite{"dz"});
  if (ea <= 0.0) return fail(CableError::NonPositiveEa{ea});
  if (lc <= 0.0) return fail(CableError::NonPositiveL0{lc});
  if (w < 0.0) return fail(CableError::NegativeWeight{w});
  if (h <= 0.0) return fail(CableError::NonPositiveTarget{h});
  // A rise as long as the chord leaves no horizontal projection: the chord is vertical.
  if (dz && !(std::fabs(*dz) < lc)) return fail(CableError::VerticalChord{0.0, lc});

  const double k_ea = ea / lc;
  if (w == 0.0) return ErnstStiffness{.k_comb = k_ea, .sag_parameter = 0.0, .note = std::nullopt};

  // The parabolic sag adds a flexibility w^2 Lh^2 lc / (12 T^3) in series with the elastic one,
  // T = h / cos(a) the chord tension and Lh = lc cos(a): w^2 lc^3 cos(a)^5 / (12 h^3). The
  // cosine comes from the product (lc - dz)(lc + dz), which keeps its digits on a steep chord.
  const double cos_a = dz ? std::sqrt((lc - *dz) * (lc + *dz)) / lc : 1.0;
  const double cos5 = cos_a * cos_a * cos_a * cos_a * cos_a;
  const double k_sag = 12.0 * h * h * h / (w * w * lc * lc * lc * cos5);
  ErnstStiffness out{.k_comb = 1.0 / (1.0 / k_ea + 1.0 / k_sag),
                     .sag_parameter = w * lc / h,
                     .note = std::nullopt};
  if (out.sag_parameter > kSagThreshold) {
    const double lambda = out.sag_parameter;
    out.note = text::format(
        "NOTE: cable sag parameter w*Lc/H = {:.6f} exceeds {}: the linear (Ernst) surrogate "
        "stiffness error bound chi^2/10 = {:.3e} exceeds 1e-3 relative; use the exact catenary "
        "regime",
        lambda, kSagThreshold, lambda * lambda / 10.0);
  }
  return out;
}

}  // namespace ksn::elements
