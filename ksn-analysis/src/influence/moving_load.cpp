// Sliding extremes of moving-load patterns: every position computed from its index, folded
// in position order (per chunk on the pool for point loads), so results never depend on the
// number of threads.
#include "ksn/analysis/moving_load.hpp"

#include "ksn/analysis/il_kernels.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis {
namespace {

/// Reference positions r_k = k dr + r_start of a slide.
struct Slide {
  double r_start = 0.0;
  double dr = 0.0;
  double at(std::size_t k) const { return static_cast<double>(k) * dr + r_start; }
};

Slide slide_of(const InfluenceLine& line, const ConvoyPattern& pattern, std::span<const PatternAxle> axles,
               ScanSteps steps) {
  // Both offsets start at zero, so the reference point itself always counts towards the reach. The
  // slide runs from the foremost load on the first node to the rearmost on the last: a line over
  // [0, 10] with axles at 0 and -4 is scanned from r = 0 to r = 14.
  double max_off = 0.0;
  double min_off = 0.0;
  const auto reach = [&](double ahead, double behind) {
    if (ahead > max_off) max_off = ahead;
    if (behind < min_off) min_off = behind;
  };
  for (const PatternAxle& a : axles) reach(a.offset, a.offset);
  for (const PatternSegment& s : pattern.segments) reach(s.start + s.length, s.start);
  const double r_start = line.x.front() - max_off;
  const double r_end = line.x.back() - min_off;
  // ScanSteps::of turns zero steps into one, which keeps this divisor from being zero.
  return {r_start, (r_end - r_start) / static_cast<double>(steps.increments())};
}

double axles_effect(const InfluenceLine& line, std::span<const PatternAxle> axles, double r) {
  double e = 0.0;
  for (const PatternAxle& a : axles) e += il_ordinate_at(line, r + a.offset) * a.load;
  return e;
}

}  // namespace

std::string ScanStepsError::message() const {
  return text::format("steps = {} exceeds the limit of {} increments per moving-load scan", steps, kMaxScanSteps);
}

std::expected<ScanSteps, ScanStepsError> ScanSteps::of(std::uint64_t steps) {
  if (steps > kMaxScanSteps) return std::unexpected(ScanStepsError{steps});
  return ScanSteps(steps == 0 ? 1 : static_cast<std::size_t>(steps));
}

Extreme il_axles_extreme(const InfluenceLine& line, std::span<const PatternAxle> axles, ScanSteps steps) {
  if (axles.empty() || line.x.empty()) return {0.0, 0.0};
  const Slide slide = slide_of(line, ConvoyPattern{}, axles, steps);
  const std::size_t n = steps.positions();
  // Rounds up so that a short last chunk is kept: 10 positions in chunks of 4 would give 3 chunks,
  // the last holding 2. The bounds depend only on the position count and chunk size, never on the
  // number of threads.
  const std::size_t chunks = (n + kMovingLoadChunk - 1) / kMovingLoadChunk;
  const auto partial = pool::par_map(chunks, 1, [&](std::size_t c) {
    poll_interrupt();
    RunningExtremes e;
    const std::size_t end = std::min(n, (c + 1) * kMovingLoadChunk);
    for (std::size_t k = c * kMovingLoadChunk; k < end; ++k) e.add(axles_effect(line, axles, slide.at(k)));
    return e;
  });
  RunningExtremes total;
  // Merged in chunk order, not in the order the workers finish.
  for (const RunningExtremes& e : partial) total.merge(e);
  return total.pair();
}

Extreme il_pattern_extreme(const InfluenceLine& line, const ConvoyPattern& pattern, ScanSteps steps) {
  if (pattern.segments.empty()) return il_axles_extreme(line, pattern.axles, steps);
  if (line.x.empty()) return {0.0, 0.0};
  // Built once for the whole slide, so each block mean below costs lookups instead of a walk over
  // the line.
  const IlPrimitive primitive(line);
  const Slide slide = slide_of(line, pattern, pattern.axles, steps);
  RunningExtremes total;
  for (std::size_t k = 0; k < steps.positions(); ++k) {
    poll_interrupt();
    const double r = slide.at(k);
    double e = axles_effect(line, pattern.axles, r);
    for (const PatternSegment& s : pattern.segments) {
      // A segment's total load is spread evenly over its length, so its effect is total times the
      // mean ordinate, and any part off the line adds nothing. Segments without positive length
      // are skipped here, although slide_of still counts their ends.
      if (s.length > 0.0) e += s.total * primitive.block_mean(s.start + r, s.length);
    }
    total.add(e);
  }
  return total.pair();
}

// Evaluates a single position, so it uses il_block_mean, which walks the line on each call, rather
// than building an IlPrimitive.
double pattern_effect_at(const InfluenceLine& line, const ConvoyPattern& pattern, double r) {
  double e = 0.0;
  for (const PatternAxle& a : pattern.axles) e += a.load * il_ordinate_at(line, a.offset + r);
  for (const PatternSegment& s : pattern.segments) {
    if (s.length > 0.0) e += s.total * il_block_mean(line, s.start + r, s.length);
  }
  return e;
}

Extreme point_load_extreme(const InfluenceLine& line, double factor) {
  if (line.values.empty()) return {0.0, 0.0};
  RunningExtremes v;
  for (double value : line.values) v.add(value);
  if (factor >= 0.0) return {factor * v.max, factor * v.min};
  // A negative factor swaps the extremes: with max 3, min -1 and factor -2 the result is {2, -6},
  // larger value first.
  return {factor * v.min, factor * v.max};
}

}  // namespace ksn::analysis
