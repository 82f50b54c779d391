// Observation-date generators that step creep over long spans: equal construction steps
// and ageing steps that double every four dates.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ksn/model/hereditary.hpp"

namespace ksn::model {

std::expected<std::vector<double>, HereditaryError> construction_date_sequence(double t_start,
                                                                               double t_end) {
  if (t_start > t_end) {
    return std::unexpected(HereditaryError{HereditaryError::DateSpanBackward{t_start, t_end}});
  }
  const double span = t_end - t_start;
  // A NaN or unbounded span would give an undefined or unbounded step count.
  if (!(span <= kMaxConstructionSpan)) {
    return std::unexpected(HereditaryError{HereditaryError::SpanTooLong{t_start, t_end}});
  }
  std::vector<double> dates;
  if (span == 0.0) return dates;
  if (span <= 4.0) {
    dates.push_back(t_end);
    return dates;
  }
  const auto n = static_cast<std::size_t>(std::ceil(span / 8.0));
  const double step = span / static_cast<double>(n);
  dates.reserve(n);
  for (std::size_t i = 1; i < n; ++i) dates.push_back(t_start + static_cast<double>(i) * step);
  dates.push_back(t_end);
  return dates;
}

std::expected<std::vector<double>, HereditaryError> aging_date_sequence(double t_start,
                                                                        double t_end, double d0) {
  if (t_start > t_end) {
    return std::unexpected(HereditaryError{HereditaryError::DateSpanBackward{t_start, t_end}});
  }
  // A NaN seed never advances the dates: it is refused with the non-positive ones.
  if (!(d0 > 0.0)) {
    return std::unexpected(
        HereditaryError{HereditaryError::NonPositive{"aging seed increment d0", d0}});
  }
  std::vector<double> dates;
  if (t_start == t_end) return dates;
  // Finite steps never reach an end that is not finite, nor leave a start that is not: the
  // generator would run out of dates and blame the seed.
  if (!std::isfinite(t_start)) {
    return std::unexpected(HereditaryError{HereditaryError::NonFiniteDate{"t_start", t_start}});
  }
  if (!std::isfinite(t_end)) return std::unexpected(HereditaryError{HereditaryError::NonFiniteDate{"t_end", t_end}});
  double x = t_start;
  for (std::size_t i = 0;; ++i) {
    x += std::ldexp(d0, static_cast<int>(std::min<std::size_t>(i / 4, 31)));
    if (x >= t_end) {
      dates.push_back(t_end);
      return dates;
    }
    dates.push_back(x);
    if (i >= 100000) {
      return std::unexpected(HereditaryError{HereditaryError::NonPositive{
          "aging seed increment d0 (span/d0 ratio overflows the generator)", d0}});
    }
  }
}

}  // namespace ksn::model
