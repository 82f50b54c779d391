// The prestress share of an entry of the accumulated state against the rounding of the
// ledgers' own forces and displacements.
#include "prestress_share.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ksn::analysis {

namespace {

/// Entries below this fraction of a ledger's largest quantity of their kind are its rounding:
/// a solve loses up to its condition number times eps, and a share this small would change a
/// weighted state by less than the weights' difference times 1.5e-8 of the tendon forces.
const double kShareFloor = std::sqrt(std::numeric_limits<double>::epsilon());

/// A ledger's kind magnitudes, each also met through the other across the longest bar: a
/// moment by forces times the lever arms of the structure, a translation by rotations times
/// its lengths, and both ways back.
std::array<double, 2> magnitudes(const CaseState& ledger, StateEntry which) {
  const std::array<double, 2> own = kind_magnitudes(ledger, which);
  double span = 0.0;
  for (const BarState& b : ledger.bar_forces) span = std::max(span, b.length);
  if (!(span > 0.0)) return own;
  if (which == StateEntry::Reaction) return {std::max(own[0], own[1] / span), std::max(own[1], own[0] * span)};
  return {std::max(own[0], own[1] * span), std::max(own[1], own[0] / span)};
}

bool holds(const CaseState& ledger, StateEntry which, std::size_t k) {
  const auto& vector = which == StateEntry::Reaction ? ledger.reactions : ledger.u_full;
  if (k >= vector.size()) return false;
  const double value = vector[k];
  if (value == 0.0) return false;
  if (!std::isfinite(value)) return true;
  return std::abs(value) > kShareFloor * magnitudes(ledger, which)[k % 6 / 3];
}

}  // namespace

std::array<double, 2> kind_magnitudes(const CaseState& state, StateEntry which) {
  std::array<double, 2> out{0.0, 0.0};
  const auto take = [&](std::size_t k, double value) { out[k % 6 / 3] = std::max(out[k % 6 / 3], std::abs(value)); };
  const auto& vector = which == StateEntry::Reaction ? state.reactions : state.u_full;
  for (std::size_t k = 0; k < vector.size(); ++k) take(k, vector[k]);
  for (const BarState& b : state.bar_forces) {
    const auto& end_values = which == StateEntry::Reaction ? b.f_local : b.d_local;
    for (std::size_t k = 0; k < 12; ++k) take(k, end_values[k]);
  }
  return out;
}

bool prestress_share(const PhasingAccumulation& run, StateEntry which, std::size_t k) {
  return holds(run.ledger_po, which, k) || holds(run.ledger_dp, which, k);
}

}  // namespace ksn::analysis
