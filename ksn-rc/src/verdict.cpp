// The utilisation of a demand and its ULS check row.
#include <cmath>

#include "ksn/rc/state.hpp"

namespace ksn::rc {

// Compares a demand with the capacity along its own ray: the utilisation is the ratio of their
// lengths in (N, My, Mz), so 1 means the limit is just reached. rc_uls_verdict wraps that ratio in
// a check row and passes errors on unchanged.
std::expected<double, RcSectionError> rc_utilization(const RcConcreteSection& section, std::span<const RcRebar> rebars,
                                                     RcForces demand) {
  const double d = std::sqrt(demand.n * demand.n + demand.my * demand.my + demand.mz * demand.mz);
  // A zero demand has no direction to search along.
  if (d == 0.0) return 0.0;
  auto cap = rc_capacity(section, rebars, demand);
  if (!cap) return std::unexpected(cap.error());
  const double c = std::sqrt(cap->n * cap->n + cap->my * cap->my + cap->mz * cap->mz);
  if (c == 0.0) return std::unexpected(RcSectionError{RcSectionError::RadialSearchBracket{}});
  return d / c;
}

std::expected<UlsCheckRow, RcSectionError> rc_uls_verdict(const RcConcreteSection& section,
                                                          std::span<const RcRebar> rebars, RcForces demand) {
  auto value = rc_utilization(section, rebars, demand);
  if (!value) return std::unexpected(value.error());
  const double margin = 1.0 - *value;
  // The negated test also flags a NaN margin; a utilisation of exactly 1 is not flagged.
  return UlsCheckRow{"ULS interaction utilization (N,My,Mz)", "", "EN 1992-1-1 §6.1", *value, margin,
                     !(margin >= 0.0)};
}

}  // namespace ksn::rc
