// Load-balancing equivalent of a parabolic tendon.
#include "ksn/model/tendon.hpp"

namespace ksn::model {

double Tendon::sag() const { return e_mid - (e_start + e_end) / 2.0; }

double Tendon::balancing_udl(double length) const {
  if (length <= 0.0) return 0.0;
  return -8.0 * force * sag() / (length * length);
}

BarUniform Tendon::equivalent_bar_load(double length) const {
  return BarUniform{LoadFrame::Local, bar, 0.0, balancing_udl(length), 0.0};
}

}  // namespace ksn::model
