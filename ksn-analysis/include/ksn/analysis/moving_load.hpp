// Moving loads on an influence line: the flat convoy pattern shared by every road and rail
// load model, the bounded step count of a slide, the running extremes folded in position
// order, and the sliding extremes of point loads and of point loads with uniform stretches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ksn/analysis/influence_line.hpp"

namespace ksn::analysis {

/// A point load `load` at `offset` ahead of the pattern's reference point.
struct PatternAxle {
  double offset = 0.0;
  double load = 0.0;
};

/// A uniform load over [start, start + length] ahead of the reference point, `total` in all.
/// A length that is not positive carries nothing.
struct PatternSegment {
  double start = 0.0;
  double length = 0.0;
  double total = 0.0;
};

/// A rigid moving-load pattern; nothing sorts or checks it.
struct ConvoyPattern {
  std::vector<PatternAxle> axles;
  std::vector<PatternSegment> segments;
};

/// (max, min) of an effect.
using Extreme = std::pair<double, double>;

/// Running largest and smallest values, from -inf and +inf: NaN is skipped and of equal
/// values the first one seen is kept, so folding chunks in order gives the bits of one fold.
struct RunningExtremes {
  double max = -std::numeric_limits<double>::infinity();
  double min = std::numeric_limits<double>::infinity();

  void add(double v) {
    if (v > max) max = v;
    if (v < min) min = v;
  }
  /// Folds the extremes of values that come after the ones already seen. A part that saw
  /// no number (all NaN) still holds its -inf / +inf starting values, which must not be
  /// taken as extremes of the other side.
  void merge(const RunningExtremes& later) {
    if (later.max > max) max = later.max;
    if (later.min < min) min = later.min;
  }
  Extreme pair() const { return {max, min}; }
};

/// Most increments a slide may take: 1e9 (so at most 1e9 + 1 positions).
inline constexpr std::uint64_t kMaxScanSteps = 1'000'000'000;

/// A step count above `kMaxScanSteps`.
struct ScanStepsError {
  std::uint64_t steps = 0;
  /// "steps = {} exceeds the limit of {} increments per moving-load scan".
  std::string message() const;
};

/// The increments of one slide: the caller's count, 0 taken as 1, at most `kMaxScanSteps`.
class ScanSteps {
 public:
  static std::expected<ScanSteps, ScanStepsError> of(std::uint64_t steps);
  /// Increments of the slide (at least 1).
  std::size_t increments() const { return increments_; }
  /// Positions visited: increments + 1.
  std::size_t positions() const { return increments_ + 1; }

 private:
  explicit ScanSteps(std::size_t increments) : increments_(increments) {}
  std::size_t increments_;
};

/// Positions per task of a parallel slide.
inline constexpr std::size_t kMovingLoadChunk = 512;

/// @brief The largest and smallest total effect of point loads slid over the line, from the
/// foremost load on x_0 to the hindmost on x_{n-1}; (0, 0) for no axles or an empty line.
/// Positions run on the worker pool; the result does not depend on the thread count.
Extreme il_axles_extreme(const InfluenceLine& line, std::span<const PatternAxle> axles, ScanSteps steps);

/// @brief As `il_axles_extreme` for a pattern with uniform stretches, integrated exactly
/// through the line's running integrals; a pattern without stretches is `il_axles_extreme`.
Extreme il_pattern_extreme(const InfluenceLine& line, const ConvoyPattern& pattern, ScanSteps steps);

/// @brief The effect of the pattern with its reference at `r`, stretches integrated directly.
double pattern_effect_at(const InfluenceLine& line, const ConvoyPattern& pattern, double r);

/// @brief (factor x largest ordinate, factor x smallest ordinate) of the sampled ordinates,
/// swapped when the factor is negative or NaN; (0, 0) for an empty line. The zero beyond the
/// line is not a candidate.
Extreme point_load_extreme(const InfluenceLine& line, double factor);

}  // namespace ksn::analysis
