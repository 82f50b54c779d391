// Pretension bond: developed fraction of a pre-tensioned strand's force along its
// transmission length from the free ends, and its slope (the bond shear density).
#include <algorithm>
#include <limits>

#include "ksn/model/prestress.hpp"

namespace ksn::model {

namespace {

/// Developed fraction at distance s from a free end.
double developed(const BondLaw& law, double l_bt, double s) {
  if (s <= 0.0 || l_bt <= 0.0) return 0.0;
  double f = 0.0;
  switch (law.shape) {
    case BondShape::Lineaire:
      f = std::min(s / l_bt, 1.0);
      break;
    case BondShape::Parabol: {
      const double r = std::min(s / l_bt, 1.0);
      f = 2.0 * r - r * r;
      break;
    }
    case BondShape::Bilineaire:
      if (s <= law.lg1) {
        f = law.alpha * s / law.lg1;
      } else if (s < l_bt) {
        f = law.alpha + (s - law.lg1) * (1.0 - law.alpha) / (l_bt - law.lg1);
      } else {
        f = 1.0;
      }
      break;
  }
  return std::min(f, 1.0);
}

/// Slope of the developed fraction at distance s; 0 outside the open zone (0, l_bt).
double density(const BondLaw& law, double l_bt, double s) {
  if (!(s > 0.0 && s < l_bt) || l_bt <= 0.0) return 0.0;
  switch (law.shape) {
    case BondShape::Lineaire:
      return 1.0 / l_bt;
    case BondShape::Parabol:
      return (1.0 - s / l_bt) * 2.0 / l_bt;
    case BondShape::Bilineaire:
      return s < law.lg1 ? law.alpha / law.lg1 : (1.0 - law.alpha) / (l_bt - law.lg1);
  }
  return 0.0;
}

}  // namespace

double PretensionBond::transfer_fraction(double x, double length) const {
  const double f_or = origin_transfer ? developed(law, l_bt, origin_offset + x) : 1.0;
  if (!extremity_transfer) return f_or;
  // The extremity wins only when strictly smaller; an undefined comparison keeps the origin.
  const double f_ex = developed(law, l_bt, length - x + extremity_offset);
  return f_ex < f_or ? f_ex : f_or;
}

double PretensionBond::shear_density(double x, double length) const {
  const double s_or = origin_offset + x;
  const double s_ex = length - x + extremity_offset;
  if (extremity_transfer) {
    // Without an origin zone the origin's fraction counts as infinite; on a tie or an
    // undefined comparison the origin governs.
    const double f_or =
        origin_transfer ? developed(law, l_bt, s_or) : std::numeric_limits<double>::infinity();
    if (developed(law, l_bt, s_ex) < f_or) return -density(law, l_bt, s_ex);
  }
  if (!origin_transfer) return 0.0;
  return density(law, l_bt, s_or);
}

}  // namespace ksn::model
