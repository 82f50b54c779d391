// Rate-type creep: the Kelvin chain fitted to a concrete's creep coefficient, its fresh
// stepping state, the observation-date generators of long creep spans, and their error.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "ksn/model/concrete.hpp"

namespace ksn::model {

/// Error of the creep-chain fit and of the date generators.
struct HereditaryError {
  /// The end of a date span lies before its start (days).
  struct DateSpanBackward {
    double start = 0.0;
    double end = 0.0;
  };
  /// A value that must be strictly positive is not.
  struct NonPositive {
    std::string what;
    double value = 0.0;
  };
  /// A fit grid is empty or not strictly ascending.
  struct BadGrid {
    std::string name;
  };
  /// A fit grid ends in an infinite value.
  struct InfiniteGrid {
    std::string name;
    double value = 0.0;
  };
  /// No non-negative coefficient set solves the least-squares problem.
  struct FitDegenerated {};
  /// A construction span that is not finite or would need more dates than the generator
  /// hands out (days).
  struct SpanTooLong {
    double start = 0.0;
    double end = 0.0;
  };
  /// An aging span end that is not finite, named as the generator's argument ("t_start",
  /// "t_end"): finite steps never reach it, whatever the seed.
  struct NonFiniteDate {
    std::string name;
    double value = 0.0;
  };

  std::variant<DateSpanBackward, NonPositive, BadGrid, InfiniteGrid, FitDegenerated, SpanTooLong, NonFiniteDate> kind;

  /// The text the user sees.
  std::string message() const;
};

/// Grids of a Kelvin-chain fit, in days: loading ages, retardation times and the load
/// durations at which the chain is matched to the law.
struct KelvinGrids {
  std::vector<double> ages;
  std::vector<double> taus;
  std::vector<double> durations;
};

/// Internal variables of the rate-type stepping of one fibre: per retardation time the
/// current partial value A_k and the target value B_k.
struct KelvinState {
  std::vector<double> taus;
  std::vector<double> partial;
  std::vector<double> target;
};

/// Dirichlet series phi(t0 + d, t0) ~ sum_k a_k(t0) (1 - exp(-d / tau_k)), one
/// non-negative coefficient list per loading age, interpolated in log(age) in between.
struct KelvinChain {
  /// Retardation times, days, strictly ascending.
  std::vector<double> taus;
  /// Loading ages, days, strictly ascending.
  std::vector<double> ages;
  /// One coefficient list per age, one coefficient per retardation time.
  std::vector<std::vector<double>> coeffs;

  /// Production grids: 12 loading ages from 1 to 3650 days, 15 retardation times
  /// 10^(-2 + k/2), 64 durations log-spaced from 0.01 to 30000 days.
  static KelvinGrids default_grids();
  /// Fits the chain to the creep coefficient of `concrete` on `grids`.
  static std::expected<KelvinChain, HereditaryError> fit(const TimeDependentConcrete& concrete,
                                                         const KelvinGrids& grids);
  /// Fits the chain on the production grids.
  static std::expected<KelvinChain, HereditaryError> fit_default(
      const TimeDependentConcrete& concrete);

  /// Coefficient list of a load applied at age t0 (the end lists outside the grid).
  std::vector<double> coeffs_at(double t0) const;
  /// The chain's phi(t, t0); 0 when t <= t0.
  double compliance(double t, double t0) const;
  /// A fresh stepping state: the retardation times and zero internal variables.
  KelvinState state() const;
};

/// Longest span, in days, the construction generator steps (100000 dates of 8 days).
inline constexpr double kMaxConstructionSpan = 800000.0;

/// Non-negative least-squares coefficients of `n` columns fitting `rows` (each of `n`
/// values) to `targets`, by an active set from which the most negative column is dropped
/// until every coefficient is non-negative.
std::expected<std::vector<double>, HereditaryError> fit_nonnegative_coefficients(
    const std::vector<std::vector<double>>& rows, const std::vector<double>& targets,
    std::size_t n);

/// Observation dates of a construction span: steps of more than 4 and at most 8 days,
/// the last date exactly `t_end`. Spans beyond `kMaxConstructionSpan` days are refused.
std::expected<std::vector<double>, HereditaryError> construction_date_sequence(double t_start,
                                                                               double t_end);

/// Observation dates of an ageing span: increments d0 doubling every four dates, the last
/// date exactly `t_end`. Refuses a backward span, then d0 not > 0; an empty span gives no
/// date; then a start or end that is not finite is refused naming it.
std::expected<std::vector<double>, HereditaryError> aging_date_sequence(double t_start,
                                                                        double t_end, double d0);

}  // namespace ksn::model
