// The fibre strained furthest beyond its law's admissible range: the one measure by which every
// solve over fibre laws finds a crushed or ruptured fibre in the state it would report.
#pragma once

#include <optional>

namespace ksn::fiber {

/// Of the strains offered with their admissible ranges, the one furthest beyond its range,
/// measured by strain over the limit it passes (so a short limit passed by little counts as
/// much as a long one passed by as much in proportion); `Where` is the caller's record of the
/// fibre. A NaN strain is never retained.
template <class Where>
class FurthestBeyondLimits {
 public:
  struct Excess {
    Where where{};
    double strain = 0.0;
    double limit = 0.0;
  };

  /// A strain with its admissible range [lo, hi] (infinite where unbounded).
  void offer(const Where& where, double strain, double lo, double hi) {
    if (strain >= lo && strain <= hi) return;
    offer(Excess{where, strain, strain < lo ? lo : hi});
  }

  /// A strain already known to pass `limit`.
  void offer(const Excess& excess) {
    const double ratio = excess.strain / excess.limit;
    if (!(ratio > ratio_)) return;
    ratio_ = ratio;
    worst_ = excess;
  }

  const std::optional<Excess>& worst() const { return worst_; }

 private:
  double ratio_ = 1.0;
  std::optional<Excess> worst_;
};

}  // namespace ksn::fiber
