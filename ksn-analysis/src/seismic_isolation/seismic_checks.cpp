// JRA Part V ductility and residual-displacement checks and their error texts.
#include "ksn/analysis/seismic_checks.hpp"

#include <algorithm>
#include <cmath>

#include "ksn/text/keyword.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::analysis {

// Judges response histories against a yield value or an allowable, and words the refusals.
// Ductility takes the largest absolute sample over the yield, while the residual is the last
// displacement sample, optionally accepted only once the velocity has died down. Inputs are tested
// one after another and the first failure is returned, so the order of the tests decides which
// error a caller sees. Accepted checks carry a margin and a pass flag, which the report functions
// turn into rows.
std::string SeismicCheckError::message() const {
  return std::visit(
      Overloaded{
          [](const EmptyHistory& e) {
            return text::format(
                "seismic check: empty {} history - not a time-history result (a per-step check needs at least "
                "one response step)",
                e.name);
          },
          [](const NonPositiveYield& e) {
            return text::format(
                "seismic check: {} yield datum must be > 0 (got {}); mu = response/yield is undefined for a "
                "non-positive yield",
                e.name, e.value);
          },
          [](const InvalidCapacity& e) {
            return text::format(
                "seismic check: capacity '{}' must be a finite positive value (got {}) - the JRA Part V capacity "
                "primary datum is not held; supply it explicitly",
                e.name, e.value);
          },
          [](const NonFiniteSample& e) {
            return text::format(
                "seismic check: non-finite {} sample at step {} - a poisoned response cannot be checked", e.name,
                e.step);
          },
          [](const NotSettled& e) {
            return text::format(
                "seismic check: residual displacement not settled - final speed is {:.3f} of the peak (> tol {}); "
                "the history was truncated mid-oscillation, so the final offset is not the permanent residual "
                "(extend the history or relax tol)",
                e.ratio, e.tol);
          },
          [](const LengthMismatch& e) {
            return text::format(
                "seismic check: displacement history ({}) and velocity history ({}) differ in length - they must "
                "be the paired output of one time integration",
                e.displacement, e.velocity);
          },
      },
      value);
}

namespace {

// NaN fails the first comparison, so only infinity needs the second test.
bool positive_finite(double x) { return x > 0.0 && std::isfinite(x); }

// Returning std::unexpected rather than a full result lets functions with different value types
// share this helper, since it converts to any std::expected with this error type.
template <class V>
std::unexpected<SeismicCheckError> refuse(V v) {
  return std::unexpected(SeismicCheckError{std::move(v)});
}

/// The yield, emptiness and peak-scan steps shared by the demand and the check.
std::expected<DuctilityDemand, SeismicCheckError> demand(std::span<const double> history, double yield_value,
                                                         std::string_view name) {
  // Judged before the history, so an empty history with a zero yield is reported as a yield error.
  // It also keeps the division below away from zero.
  if (!positive_finite(yield_value)) {
    return refuse(SeismicCheckError::NonPositiveYield{std::string(name), yield_value});
  }
  if (history.empty()) return refuse(SeismicCheckError::EmptyHistory{std::string(name)});
  DuctilityDemand d;
  for (std::size_t k = 0; k < history.size(); ++k) {
    // Must come before the comparison: NaN compares false there and would be skipped without
    // notice.
    if (!std::isfinite(history[k])) return refuse(SeismicCheckError::NonFiniteSample{std::string(name), k});
    // The strict comparison keeps the earliest step on a tie. The samples 3, -5, 5 with a yield of
    // 2 give a peak of 5 at step 1 and mu = 2.5.
    if (std::abs(history[k]) > d.peak_abs) {
      d.peak_abs = std::abs(history[k]);
      d.peak_step = k;
    }
  }
  d.mu = d.peak_abs / yield_value;
  return d;
}

/// The final sample of a displacement history, which must exist and be finite.
std::expected<double, SeismicCheckError> final_displacement(std::span<const double> history) {
  if (history.empty()) return refuse(SeismicCheckError::EmptyHistory{"displacement"});
  const double last = history.back();
  if (!std::isfinite(last)) return refuse(SeismicCheckError::NonFiniteSample{"displacement", history.size() - 1});
  return last;
}

/// The first NaN or infinite displacement sample, refused as the ductility check refuses it: a
/// residual read at the end of a poisoned history would pass for the structure's. Judged once the
/// residual's own checks have passed.
std::expected<void, SeismicCheckError> no_poisoned_sample(std::span<const double> history) {
  // Callers have already accepted the last sample, so a hit here is an earlier one. With NaN at
  // step 1 and infinity at the final step 2, the error therefore names step 2.
  for (std::size_t k = 0; k < history.size(); ++k) {
    if (!std::isfinite(history[k])) return refuse(SeismicCheckError::NonFiniteSample{"displacement", k});
  }
  return {};
}

// Builds the row that carries the judgement: citation, verdict and margin are set here, on top of
// the plain row that the demand values use.
ReportRow check_row(std::string_view quantity, double value, std::string_view unit, std::string_view entity,
                    bool ok, double margin) {
  ReportRow row = make_report_row(quantity, value, unit, entity);
  row.citation = std::string(kJraNote);
  row.verdict = ok ? Verdict::Pass : Verdict::Fail;
  row.margin = margin;
  return row;
}

}  // namespace

// Matches the whole word, ignoring ASCII case, and maps its aliases to one name, so "DEPLA" gives
// "displacement". The returned views point to string literals and outlive the argument.
std::optional<std::string_view> parse_ductility_quantity(std::string_view word) {
  const std::string lower = text::ascii_lower(word);
  if (lower == "displacement" || lower == "depla" || lower == "delta") return "displacement";
  if (lower == "curvature" || lower == "phi") return "curvature";
  return std::nullopt;
}

// The quantity only labels errors; it does not alter the calculation, so history and yield must
// already be in the same unit.
std::expected<DuctilityDemand, SeismicCheckError> ductility_demand(std::span<const double> history,
                                                                   double yield_value, std::string_view quantity) {
  return demand(history, yield_value, quantity);
}

std::expected<DuctilityCheck, SeismicCheckError> ductility_check(std::span<const double> history,
                                                                 double yield_value, double mu_capacity,
                                                                 std::string_view quantity) {
  // Tested first, so a bad capacity is reported even when the yield or the history is bad too.
  if (!positive_finite(mu_capacity)) return refuse(SeismicCheckError::InvalidCapacity{"mu_a", mu_capacity});
  auto d = demand(history, yield_value, quantity);
  if (!d) return std::unexpected(std::move(d.error()));
  // The margin is the unused share of the capacity: mu = 2.5 against 4 gives 0.375 and passes,
  // against 2 gives -0.25 and fails. Equality passes with a margin of 0. The values are positional
  // and must follow the field order of DuctilityCheck.
  return DuctilityCheck{d->peak_abs, d->peak_step,  yield_value,           d->mu,
                        mu_capacity, 1.0 - d->mu / mu_capacity, mu_capacity >= d->mu};
}

std::expected<double, SeismicCheckError> residual_displacement(std::span<const double> history) {
  auto last = final_displacement(history);
  if (!last) return last;
  if (auto clean = no_poisoned_sample(history); !clean) return std::unexpected(std::move(clean.error()));
  return last;
}

std::expected<ResidualCheck, SeismicCheckError> residual_displacement_check(std::span<const double> history,
                                                                            double delta_ra) {
  if (!positive_finite(delta_ra)) return refuse(SeismicCheckError::InvalidCapacity{"delta_Ra", delta_ra});
  auto last = final_displacement(history);
  if (!last) return std::unexpected(std::move(last.error()));
  if (auto clean = no_poisoned_sample(history); !clean) return std::unexpected(std::move(clean.error()));
  const double r = *last;
  // The residual keeps its sign in the result, but its magnitude is judged: -0.03 against 0.1
  // leaves a margin of 0.7.
  return ResidualCheck{r, delta_ra, 1.0 - std::abs(r) / delta_ra, delta_ra >= std::abs(r)};
}

std::expected<double, SeismicCheckError> residual_displacement_settled(std::span<const double> disp,
                                                                       std::span<const double> vel, double tol) {
  if (disp.empty()) return refuse(SeismicCheckError::EmptyHistory{"displacement"});
  // Together with the emptiness test above, equal lengths guarantee that vel.back() below has a
  // sample to read.
  if (disp.size() != vel.size()) return refuse(SeismicCheckError::LengthMismatch{disp.size(), vel.size()});
  // Zero is allowed and demands a final velocity of exactly zero.
  if (!(tol == 0.0 || positive_finite(tol))) return refuse(SeismicCheckError::InvalidCapacity{"tol", tol});
  double v_max = 0.0;
  for (std::size_t k = 0; k < vel.size(); ++k) {
    // std::max would keep the old maximum when given NaN, so the sample has to be refused before
    // it.
    if (!std::isfinite(vel[k])) return refuse(SeismicCheckError::NonFiniteSample{"velocity", k});
    v_max = std::max(v_max, std::abs(vel[k]));
  }
  auto last = final_displacement(disp);
  if (!last) return last;
  // A history at rest throughout counts as settled instead of dividing zero by zero. Speeds of 0,
  // 0.5 and -0.02 give 0.04, which passes a tolerance of 0.05 and fails one of 0.01.
  const double ratio = v_max == 0.0 ? 0.0 : std::abs(vel.back()) / v_max;
  if (!(tol >= ratio)) return refuse(SeismicCheckError::NotSettled{ratio, tol});
  // Runs last, so an unsettled history is reported as such even if an earlier displacement sample
  // is not finite.
  if (auto clean = no_poisoned_sample(disp); !clean) return std::unexpected(std::move(clean.error()));
  return last;
}

// The first row shows the signed residual without a verdict; the verdict and margin sit on the
// allowable's row.
std::vector<ReportRow> residual_check_report_rows(const ResidualCheck& check, std::string_view entity,
                                                  std::string_view unit) {
  return {make_report_row("delta_R (residual displacement)", check.residual, unit, entity),
          check_row("delta_Ra (allowable)", check.allowable, unit, entity, check.ok, check.margin)};
}

std::vector<ReportRow> ductility_check_report_rows(const DuctilityCheck& check, std::string_view entity) {
  // The peak and its zero-based step travel in the entity text of the demand row, while the
  // capacity row keeps the plain entity.
  const std::string demand_entity = text::format("{}, peak |delta| = {} @ step {}", entity,
                                                 text::report_number(check.peak_abs), check.peak_step);
  return {make_report_row("mu (ductility demand)", check.mu, "", demand_entity),
          check_row("mu_a (capacity)", check.mu_capacity, "", entity, check.ok, check.margin)};
}

}  // namespace ksn::analysis
