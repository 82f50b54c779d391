// The rail load patterns, the HSLM tables and the dynamic factors.
#include <algorithm>
#include <cmath>

#include "ksn/analysis/rail_loads.hpp"

namespace ksn::analysis {

bool lm71_alpha_admitted(double alpha) {
  return std::find(kLm71AlphaClasses.begin(), kLm71AlphaClasses.end(), alpha) != kLm71AlphaClasses.end();
}

namespace {

// NaN and infinity fail too, so no position or total derived from the length can become either.
bool positive_finite(double v) { return std::isfinite(v) && v > 0.0; }

RailLoadError alpha_refused(double alpha) { return RailLoadError{RailLoadError::AlphaNotInClassList{alpha}}; }
RailLoadError length_refused(double v) { return RailLoadError{RailLoadError::LengthNotPositive{v}}; }

}  // namespace

std::expected<ConvoyPattern, RailLoadError> lm71_convoy_pattern(double alpha, double tail_length) {
  if (!lm71_alpha_admitted(alpha)) return std::unexpected(alpha_refused(alpha));
  if (!positive_finite(tail_length)) return std::unexpected(length_refused(tail_length));
  const double q = 250.0 * alpha;
  const double tail = (alpha * 80.0) * tail_length;
  // Each tail starts 0.8 beyond its outer axle: the left one ends at -0.8, the right one begins at
  // 4.8 + 0.8 = 5.6. With alpha = 1.21 an axle carries 302.5 and a 10 m tail totals 96.8 * 10 =
  // 968.
  return ConvoyPattern{{{0.0, q}, {1.6, q}, {3.2, q}, {4.8, q}},
                       {{-0.8 - tail_length, tail_length, tail}, {5.6, tail_length, tail}}};
}

std::expected<ConvoyPattern, RailLoadError> sw0_pattern(double alpha) {
  if (!lm71_alpha_admitted(alpha)) return std::unexpected(alpha_refused(alpha));
  const double total = (alpha * 133.0) * 15.0;
  return ConvoyPattern{{}, {{0.0, 15.0, total}, {20.3, 15.0, total}}};
}

ConvoyPattern sw2_pattern() { return ConvoyPattern{{}, {{0.0, 25.0, 3750.0}, {32.0, 25.0, 3750.0}}}; }

std::expected<ConvoyPattern, RailLoadError> unloaded_train_pattern(double length) {
  if (!positive_finite(length)) return std::unexpected(length_refused(length));
  return ConvoyPattern{{}, {{0.0, length, length * 10.0}}};
}

ConvoyPattern hslm_a_axles(std::size_t index) {
  const HslmATrain& t = kHslmATable.at(index);
  const double p = t.point_force_kn;
  const double d = t.axle_spacing_d;
  ConvoyPattern out;
  for (double o : {0.0, 3.0, 14.0, 17.0}) out.axles.push_back({o, p});
  // The bound is inclusive, so there are n_coaches + 3 axle pairs: 18 coaches give 21 pairs, and
  // 50 axles with the four at either end.
  for (std::size_t i = 0; i <= t.n_coaches + 2; ++i) {
    const double x = static_cast<double>(i) * t.coach_length_d + 20.525;
    out.axles.push_back({x, p});
    out.axles.push_back({x + d, p});
  }
  // Counted from the second axle of the last pair, so y must use the same last index as the loop
  // above.
  const double y = d + (static_cast<double>(t.n_coaches + 2) * t.coach_length_d + 20.525) + 3.525;
  for (double o : {0.0, 3.0, 14.0, 17.0}) out.axles.push_back({y + o, p});
  return out;
}

std::expected<std::pair<std::size_t, double>, RailLoadError> hslm_b_chart_row(double span) {
  // Written as a negated range so that NaN is refused as well.
  if (!(span >= 1.0 && span < 7.0)) return std::unexpected(RailLoadError{RailLoadError::HslmBSpanOutOfRange{span}});
  const HslmBRow* best = &kHslmBChart.front();
  double nearest = std::fabs(best->span - span);
  for (const HslmBRow& row : kHslmBChart) {
    const double gap = std::fabs(row.span - span);
    // The strict comparison keeps the earlier row when a span lies midway between two chart spans.
    if (gap < nearest) {
      nearest = gap;
      best = &row;
    }
  }
  return std::pair{best->n, best->d};
}

std::expected<ConvoyPattern, RailLoadError> hslm_b_pattern(double span) {
  const auto row = hslm_b_chart_row(span);
  if (!row) return std::unexpected(row.error());
  ConvoyPattern out;
  for (std::size_t i = 0; i < row->first; ++i) out.axles.push_back({static_cast<double>(i) * row->second, 170.0});
  return out;
}

std::expected<double, RailLoadError> rail_dynamic_factor(double l_phi, Maintenance maintenance) {
  if (!positive_finite(l_phi)) return std::unexpected(length_refused(l_phi));
  const bool careful = maintenance == Maintenance::Careful;
  const double cap = careful ? 1.67 : 2.0;
  const double s = std::sqrt(l_phi) - 0.2;
  // Below 0.04 m the quotient turns negative; the factor stays at the cap it reaches there.
  if (s < 0.0) return cap;
  // For l_phi = 4, s is 1.8 and phi is 1.62 with careful maintenance, 1.93 otherwise. At s = 0 the
  // quotient is infinite and the cap below takes over.
  const double phi = careful ? 1.44 / s + 0.82 : 2.16 / s + 0.73;
  return std::min(std::max(phi, 1.00), cap);
}

}  // namespace ksn::analysis
