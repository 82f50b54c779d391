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

/// Largest |value| of a ledger's translational (forces, displacements) and rotational
/// (moments, rotations) quantities, each also met through the other across the longest bar.
struct Magnitudes {
  double translational = 0.0;
  double rotational = 0.0;
};

Magnitudes magnitudes(const CaseState& ledger, StateEntry which) {
  Magnitudes m;
  double span = 0.0;
  const auto take = [&](double value, bool rotational) {
    double& into = rotational ? m.rotational : m.translational;
    into = std::max(into, std::abs(value));
  };
  const auto& vector = which == StateEntry::Reaction ? ledger.reactions : ledger.u_full;
  for (std::size_t k = 0; k < vector.size(); ++k) take(vector[k], k % 6 >= 3);
  for (const BarState& b : ledger.bar_forces) {
    const auto& end_values = which == StateEntry::Reaction ? b.f_local : b.d_local;
    for (std::size_t k = 0; k < 12; ++k) take(end_values[k], k % 6 >= 3);
    span = std::max(span, b.length);
  }
  // A moment is met by forces times the lever arms of the structure, a translation by
  // rotations times its lengths, and both ways back.
  if (span > 0.0) {
    const Magnitudes own = m;
    if (which == StateEntry::Reaction) {
      m.rotational = std::max(own.rotational, own.translational * span);
      m.translational = std::max(own.translational, own.rotational / span);
    } else {
      m.translational = std::max(own.translational, own.rotational * span);
      m.rotational = std::max(own.rotational, own.translational / span);
    }
  }
  return m;
}

bool holds(const CaseState& ledger, StateEntry which, std::size_t k) {
  const auto& vector = which == StateEntry::Reaction ? ledger.reactions : ledger.u_full;
  if (k >= vector.size()) return false;
  const double value = vector[k];
  if (value == 0.0) return false;
  if (!std::isfinite(value)) return true;
  const Magnitudes m = magnitudes(ledger, which);
  return std::abs(value) > kShareFloor * (k % 6 >= 3 ? m.rotational : m.translational);
}

}  // namespace

bool prestress_share(const PhasingAccumulation& run, StateEntry which, std::size_t k) {
  return holds(run.ledger_po, which, k) || holds(run.ledger_dp, which, k);
}

}  // namespace ksn::analysis
