// Evaluation of an influence line as a piecewise-linear function of the abscissa (zero
// outside its first and last points): ordinates, sign-split areas, exact integrals over an
// interval, and a table of running integrals for repeated interval queries.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "ksn/analysis/influence_line.hpp"

namespace ksn::analysis {

/// A segment shorter than this (m) is degenerate: constant at its left ordinate.
inline constexpr double kDegenerateSegment = 2.220446049250313e-16;

/// (positive, negative) areas; the negative one is zero or below.
using SignedAreas = std::pair<double, double>;

/// @brief The ordinate at `xq`: 0 outside [x_0, x_{n-1}]; at an interior abscissa the
/// segment that ends there is used (a vertical step reads its first point).
double il_ordinate_at(const InfluenceLine& line, double xq);

/// @brief Positive and negative areas of the whole line, segment by segment.
SignedAreas il_signed_areas(const InfluenceLine& line);

/// @brief Positive and negative areas of the parts left of `lo` and right of `hi`. A NaN
/// bound lifts its side's limit. When `lo` > `hi` the stretch between them belongs to both
/// parts and is counted twice.
SignedAreas il_signed_areas_outside(const InfluenceLine& line, double lo, double hi);

/// @brief The exact signed integral over [a, b] ∩ [x_0, x_{n-1}]; 0 when a >= b.
double il_integral_between(const InfluenceLine& line, double a, double b);

/// @brief The mean ordinate under a block of `length` (> 0) starting at `a`: the exact integral
/// over [a, b] divided by b - a, b = a + length as the abscissae round, so the block's load is
/// never more nor less than its total whatever its length. A block shorter than the rounding of
/// `a` (b == a) is its point load: the ordinate at `a`.
double il_block_mean(const InfluenceLine& line, double a, double length);

/// Running integrals of one line from x_0 to each of its points; the line must outlive it.
class IlPrimitive {
 public:
  /// The three running integrals at a point.
  struct At {
    double signed_area = 0.0;
    double positive = 0.0;
    double negative = 0.0;
  };

  explicit IlPrimitive(const InfluenceLine& line);

  /// @brief The integrals from x_0 to `x` (zeros at or before x_0, the totals at or after
  /// x_{n-1}).
  At at(double x) const;

  /// @brief `il_block_mean` in two lookups: the whole segments under the block from the table,
  /// its partial end segments (all of a block within one segment) from their own ordinates, so a
  /// short block loses no digits to the running integral.
  double block_mean(double a, double length) const;

  /// @brief Positive and negative areas outside [a, b]; the whole line's areas when a >= b.
  SignedAreas areas_outside(double a, double b) const;

  const std::vector<double>& signed_areas() const { return signed_; }
  const std::vector<double>& positive() const { return positive_; }
  const std::vector<double>& negative() const { return negative_; }

 private:
  const InfluenceLine* line_;
  std::vector<double> signed_;
  std::vector<double> positive_;
  std::vector<double> negative_;
};

}  // namespace ksn::analysis
