// Linear interpolation in the fire reduction tables.
#include "ksn/fiber/fire_tables.hpp"

#include <algorithm>
#include <cmath>

namespace ksn::fiber {

double fire_table_value(const FireColumn& column, double theta) {
  if (std::isnan(theta)) return theta;
  // Arguments beyond the table take the end row's value instead of an extrapolation. The search
  // stops at the last interval, so k + 1 is a valid row.
  const double t = std::clamp(theta, kFireRows.front(), kFireRows.back());
  std::size_t k = 0;
  while (k + 2 < kFireRows.size() && t > kFireRows[k + 1]) ++k;
  return column[k] + (t - kFireRows[k]) * (column[k + 1] - column[k]) / (kFireRows[k + 1] - kFireRows[k]);
}

}  // namespace ksn::fiber
