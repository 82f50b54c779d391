// Pretension bond: developed fraction of a pre-tensioned strand's force along its
// transmission length from the free ends, and its slope (the bond shear density).
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ksn/model/prestress.hpp"
#include "ksn/text/format.hpp"

namespace ksn::model {

// Gives the share of a pre-tensioned strand's force developed at a point, and the slope of that
// share along the bar. BondLaw works with the distance s from one free end, while PretensionBond
// turns a bar abscissa x into two such distances, one per end, and lets the end with the smaller
// share govern. The breakpoints split the bar so that one formula holds on each piece, and the
// piece densities give the slope on a chosen piece. Validation comes first, because the evaluating
// methods do not check the breakpoint or the ratio themselves.
double BondLaw::developed_fraction(double s, double l_bt) const {
  const BondLaw& law = *this;
  if (s <= 0.0 || l_bt <= 0.0) return 0.0;
  double f = 0.0;
  switch (law.shape) {
    case BondShape::Lineaire:
      f = std::min(s / l_bt, 1.0);
      break;
    case BondShape::Parabol: {
      // The cap matters because the parabola falls again beyond r = 1: an uncapped r of 1.5 would
      // give 0.75 instead of the full force.
      const double r = std::min(s / l_bt, 1.0);
      f = 2.0 * r - r * r;
      break;
    }
    case BondShape::Bilineaire:
      if (s <= law.lg1) {
        f = law.alpha * s / law.lg1;
      } else if (s < l_bt) {
        // Second ramp, from alpha at lg1 up to 1 at l_bt. With lg1 = 0.2, l_bt = 1, alpha = 0.6
        // and s = 0.6 it gives 0.6 + 0.4 * 0.4 / 0.8 = 0.8.
        f = law.alpha + (s - law.lg1) * (1.0 - law.alpha) / (l_bt - law.lg1);
      } else {
        f = 1.0;
      }
      break;
  }
  return std::min(f, 1.0);
}

double BondLaw::shear_density(double s, double l_bt) const { return piece_density(s, s, l_bt); }

// The piece is chosen by s_piece and the slope is evaluated at s, so a caller standing on a
// breakpoint can ask for the value on either side by passing an s_piece inside the wanted piece.
double BondLaw::piece_density(double s, double s_piece, double l_bt) const {
  const BondLaw& law = *this;
  // Both ends of the zone are excluded, and the negated test also sends a NaN s_piece to zero.
  if (!(s_piece > 0.0 && s_piece < l_bt) || l_bt <= 0.0) return 0.0;
  switch (law.shape) {
    case BondShape::Lineaire:
      return 1.0 / l_bt;
    case BondShape::Parabol:
      return (1.0 - s / l_bt) * 2.0 / l_bt;
    case BondShape::Bilineaire:
      return s_piece < law.lg1 ? law.alpha / law.lg1 : (1.0 - law.alpha) / (l_bt - law.lg1);
  }
  return 0.0;
}

std::vector<double> BondLaw::breakpoints(double l_bt) const {
  if (shape == BondShape::Bilineaire) return {0.0, lg1, l_bt};
  return {0.0, l_bt};
}

std::expected<void, BondProfileError> BondLaw::validate(double l_bt) const {
  if (!(std::isfinite(l_bt) && l_bt > 0.0)) {
    return std::unexpected(BondProfileError{BondProfileError::Kind::TransmissionLength, l_bt, lg1, alpha});
  }
  if (shape != BondShape::Bilineaire) return {};
  // Strict bounds leave both ramps with a positive length; l_bt has already been found finite and
  // positive here.
  if (!(std::isfinite(lg1) && lg1 > 0.0 && l_bt > lg1)) {
    return std::unexpected(BondProfileError{BondProfileError::Kind::Breakpoint, l_bt, lg1, alpha});
  }
  // Written negated so that a NaN ratio is refused; 0 and 1 themselves are accepted.
  if (!(alpha >= 0.0 && alpha <= 1.0)) {
    return std::unexpected(BondProfileError{BondProfileError::Kind::Ratio, l_bt, lg1, alpha});
  }
  return {};
}

std::string BondProfileError::message() const {
  switch (kind) {
    case Kind::TransmissionLength:
      return text::format("pretension transmission length l_bt = {} is not strictly positive", l_bt);
    case Kind::Breakpoint:
      return text::format("bilinear bond breakpoint lg1 = {} must lie in (0, l_bt = {})", lg1, l_bt);
    case Kind::Ratio:
      return text::format("bilinear bond ratio alpha = {} must lie in [0, 1]", alpha);
    case Kind::OriginOffset:
      return text::format("pretension origin_offset = {} is not a number (the origin's distance from its free end)",
                          offset);
    case Kind::ExtremityOffset:
      return text::format(
          "pretension extremity_offset = {} is not a number (the extremity's distance from its free end)", offset);
  }
  return {};
}

std::expected<void, BondProfileError> PretensionBond::validate() const {
  if (auto ok = law.validate(l_bt); !ok) return ok;
  const auto offset_error = [&](BondProfileError::Kind kind, double offset) {
    return std::unexpected(BondProfileError{kind, l_bt, law.lg1, law.alpha, offset});
  };
  // An offset is checked only when its end transfers force, and only NaN is refused: a negative
  // offset is accepted.
  if (origin_transfer && std::isnan(origin_offset)) {
    return offset_error(BondProfileError::Kind::OriginOffset, origin_offset);
  }
  if (extremity_transfer && std::isnan(extremity_offset)) {
    return offset_error(BondProfileError::Kind::ExtremityOffset, extremity_offset);
  }
  return {};
}

double PretensionBond::transfer_fraction(double x, double length) const {
  // An end without transfer counts as fully developed, so it never lowers the result. With a
  // linear law, l_bt = 1, length = 10 and no offsets, x = 9.5 gives 1 from the origin and 0.5 from
  // the extremity, hence 0.5.
  const double f_or = origin_transfer ? law.developed_fraction(origin_offset + x, l_bt) : 1.0;
  if (!extremity_transfer) return f_or;
  // The extremity wins only when strictly smaller; an undefined comparison keeps the origin.
  const double f_ex = law.developed_fraction(length - x + extremity_offset, l_bt);
  return f_ex < f_or ? f_ex : f_or;
}

double PretensionBond::shear_density(double x, double length) const { return piece_density(x, x, length); }

// As in the bond law, x_piece decides which end governs and which piece applies, while x is where
// the slope is taken.
double PretensionBond::piece_density(double x, double x_piece, double length) const {
  const double s_or = origin_offset + x_piece;
  const double s_ex = length - x_piece + extremity_offset;
  if (extremity_transfer) {
    // Without an origin zone the origin's fraction counts as infinite; on a tie or an
    // undefined comparison the origin governs.
    const double f_or =
        origin_transfer ? law.developed_fraction(s_or, l_bt) : std::numeric_limits<double>::infinity();
    if (law.developed_fraction(s_ex, l_bt) < f_or) {
      // The sign flips because the distance from the extremity's free end shrinks as x grows.
      return -law.piece_density(length - x + extremity_offset, s_ex, l_bt);
    }
  }
  if (!origin_transfer) return 0.0;
  return law.piece_density(origin_offset + x, s_or, l_bt);
}

std::vector<double> PretensionBond::breakpoints(double length) const {
  std::vector<double> out{0.0, length};
  const auto inside = [&](double x) {
    if (x > 0.0 && x < length) out.push_back(x);
  };
  for (const double s : law.breakpoints(l_bt)) {
    // Solves s = origin_offset + x for x; the next line does the same for the distance from the
    // extremity. With a negative offset the law's own start, s = 0, falls inside the bar.
    if (origin_transfer) inside(s - origin_offset);
    if (extremity_transfer) inside(length + extremity_offset - s);
  }
  // Where both ends develop the force, the nearer one governs up to the abscissa where the
  // two distances from the free ends are equal.
  if (origin_transfer && extremity_transfer) inside((length + extremity_offset - origin_offset) / 2.0);
  // Sorting must precede the removal of duplicates, which drops only neighbours that are exactly
  // equal. A linear law with l_bt = 1 at both ends of a bar of length 10, without offsets, gives
  // 0, 1, 5, 9, 10.
  std::ranges::sort(out);
  const auto [first, last] = std::ranges::unique(out);
  out.erase(first, last);
  return out;
}

double TendonLosses::anchor_stress_slope(double sigma0) const {
  // At the anchor itself the deviation has not begun: the wobble alone sets the slope.
  if (s <= 0.0) return sigma0 * k;
  // Friction loss to first order, averaged over the length s: sigma0 = 1400, mu = 0.2, alpha =
  // 0.3, k = 0.01 and s = 10 give 1400 * 0.16 / 10 = 22.4.
  return sigma0 * (mu * std::abs(alpha) + k * s) / s;
}

}  // namespace ksn::model
