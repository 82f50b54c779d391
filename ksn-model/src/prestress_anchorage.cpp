// Anchorage draw-in loss of a tendon of finite length tensioned from one or both ends:
// the wedge regime (the slipped zone stops inside the tendon) and the full-length regime.
#include <algorithm>
#include <cmath>

#include "ksn/model/prestress.hpp"
#include "ksn/text/number.hpp"

namespace ksn::model {

std::string AnchorageError::message() const {
  return "anchorage_setback_bounded: draw-in delta = " + text::real(delta) +
         " requested on a tendon of non-positive length l = " + text::real(l) +
         " (no geometry to absorb the slip)";
}

double anchorage_wedge_loss(double p, double omega) {
  return std::isinf(p) && omega == 0.0 ? p : 2.0 * p * omega;
}

std::expected<AnchorageSetback, AnchorageError> anchorage_setback_bounded(double ep, double delta,
                                                                          double p_slope, double l,
                                                                          AnchorageEnds ends) {
  AnchorageSetback out;
  if (delta <= 0.0 || ep <= 0.0) return out;
  if (!(l > 0.0)) return std::unexpected(AnchorageError{delta, l});

  const double p = std::fmax(p_slope, 0.0);
  const double slip = ep * delta;
  const double omega = std::sqrt(slip / p);
  double loss = 0.0;
  double zone = 0.0;
  if (p == 0.0 || omega >= l) {
    // The slipped zone reaches the dead end: the slip area spreads over the whole length.
    loss = slip / l + p * l;
    zone = l;
  } else {
    loss = anchorage_wedge_loss(p, omega);
    zone = omega;
  }

  switch (ends) {
    case AnchorageEnds::Or:
      out.dsigma_origin = loss;
      out.omega_origin = zone;
      return out;
    case AnchorageEnds::Ex:
      out.dsigma_extremity = loss;
      out.omega_extremity = zone;
      return out;
    case AnchorageEnds::OrEx:
    case AnchorageEnds::ExOr:
      break;
  }

  double first_loss = loss;
  double first_zone = zone;
  double second_loss = loss;
  double second_zone = zone;
  // Written negated so that an undefined zone length counts as overlapping.
  if (!(l >= 2.0 * zone)) {
    out.overlap = true;
    first_zone = std::min(zone, l);
    // The second anchor slips into a tendon already relaxed over the first zone.
    const double u = std::max(l - first_zone, 0.0);
    if (p > 0.0 && omega <= u) {
      second_loss = anchorage_wedge_loss(p, omega);
      second_zone = omega;
    } else if (p > 0.0) {
      second_loss = (slip + 2.0 * p * l * u - p * u * u) / l;
      second_zone = l;
    } else {
      second_loss = slip / l;
      second_zone = l;
    }
  }
  const bool origin_first = ends == AnchorageEnds::OrEx;
  out.dsigma_origin = origin_first ? first_loss : second_loss;
  out.omega_origin = origin_first ? first_zone : second_zone;
  out.dsigma_extremity = origin_first ? second_loss : first_loss;
  out.omega_extremity = origin_first ? second_zone : first_zone;
  return out;
}

}  // namespace ksn::model
