// Module functions that combine given modal or directional responses (double sum, ten-percent
// rule, directional SRSS and 30 % rule) and the envelope of a displacement history.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/body_domain.hpp"
#include "core/declare.hpp"
#include "ksn/analysis/modal_transient.hpp"
#include "ksn/analysis/response_spectrum.hpp"

namespace ksn::py {

namespace {

// A duration <= 0 correlates only equal frequencies, and a frequency <= 0 only its equals: both
// are taken with that meaning, -inf included, as is a ratio past 1 (no damped frequency). A double
// sum that is not a number reads 0, so whatever makes it so is refused after the lengths: a NaN, an
// infinite value (inf - inf), a frequency of +inf (inf/inf); a negative ratio would read as its
// own damping.
double combine_double_sum(Uncheckeds vals, Uncheckeds omegas, Uncheckeds xis, Unchecked t_d) {
  if (omegas.size() != vals.size() || xis.size() != vals.size()) {
    raise_value_error("combine_double_sum: omegas and xis must match vals length");
  }
  require_each<domain::Finite>("combine_double_sum", "vals", vals);
  require_each<domain::BelowInfinity>("combine_double_sum", "omegas", omegas);
  require_each<domain::AtLeastZero>("combine_double_sum", "xis", xis);
  require<domain::NotNaN>("combine_double_sum", "t_d", t_d);
  return analysis::double_sum_combination(vals, omegas, xis, t_d);
}

// A frequency <= 0 never forms a close pair, -inf included; a NaN one would form one with any
// other, and a NaN or infinite value (inf * 0) would make the sum read 0.
double combine_ten_percent(Uncheckeds vals, Uncheckeds omegas) {
  if (omegas.size() != vals.size()) raise_value_error("combine_ten_percent: omegas must match vals length");
  require_each<domain::Finite>("combine_ten_percent", "vals", vals);
  require_each<domain::NotNaN>("combine_ten_percent", "omegas", omegas);
  return analysis::combine_ten_percent(vals, omegas);
}

double combine_directional_srss(Uncheckeds per_direction) { return analysis::srss(per_direction); }

// Every candidate of a NaN entry is NaN and is skipped, leaving a plausible 0: a NaN is refused instead.
double combine_directional_30pct(Reals per_direction) {
  return analysis::combine_directional_30pct(per_direction);
}

using Extreme = std::tuple<double, std::uint64_t, std::vector<double>>;

/// Refuses the first NaN entry `privileged` of a step. A later one never replaces an extreme, so
/// the envelope would read as that of a history without the step; a first one stands as both
/// extremes at step 0 whatever the steps after it, a step a caller would read as the real one.
void no_skipped_step(const std::vector<std::vector<double>>& steps, std::size_t privileged) {
  const auto value = [&](std::size_t k) { return privileged < steps[k].size() ? steps[k][privileged] : 0.0; };
  for (std::size_t k = 0; k < steps.size(); ++k) {
    if (std::isnan(value(k))) {
      require<domain::NotNaN>("envelope_time_history", "steps", value(k),
                              "[" + std::to_string(k) + "][" + std::to_string(privileged) + "]");
    }
  }
}

std::optional<std::tuple<Extreme, Extreme>> envelope_time_history(NumberTable<domain::Any> steps,
                                                                   std::uint64_t privileged) {
  auto env = analysis::time_history_envelope(steps, static_cast<std::size_t>(privileged));
  if (!env) return std::nullopt;
  no_skipped_step(steps, static_cast<std::size_t>(privileged));
  auto& [hi, lo] = *env;
  return std::tuple{Extreme{hi.value, hi.step, std::move(hi.companions)},
                    Extreme{lo.value, lo.step, std::move(lo.companions)}};
}

}  // namespace

}  // namespace ksn::py

KSN_PY_FUNCTION(combine_double_sum) =
    ksn::py::function<"combine_double_sum(vals, omegas, xis, t_d)", ksn::py::combine_double_sum>(
        "**Double-sum (DSC / Rosenblueth)** combination with per-mode damping `xis` and\n"
        "strong-motion duration `t_d` (s): `√(Σᵢ Σⱼ εᵢⱼ rᵢ rⱼ)`, εᵢⱼ the correlation of the damped frequencies\n"
        "with the duration-augmented damping `ξ + 2/(t_d ω)`; `t_d <= 0` correlates only equal frequencies, as\n"
        "does a frequency <= 0 (a rigid mode), and a ratio of 1 or more has no damped frequency. The three lists\n"
        "have one length; then the values must be finite, the frequencies below +inf, the ratios >= 0 and `t_d`\n"
        "a number, each refused by name. A double sum that is negative reads 0.");

KSN_PY_FUNCTION(combine_ten_percent) =
    ksn::py::function<"combine_ten_percent(vals, omegas)", ksn::py::combine_ten_percent>(
        "**Ten-percent rule (DPC)** combination (US NRC RG 1.92): SRSS plus `2|rᵢrⱼ|` for every pair within\n"
        "10 % in angular frequency (`(ω_hi − ω_lo)/ω_lo <= 0.1`, `ω_lo > 0`: a frequency <= 0 never forms a close\n"
        "pair). The two lists have one length; then the values must be finite and the frequencies numbers, each\n"
        "refused by name.");

KSN_PY_FUNCTION(combine_directional_srss) =
    ksn::py::function<"combine_directional_srss(per_direction)", ksn::py::combine_directional_srss>(
        "SRSS combination of directional spectral results; a NaN one gives NaN.");

KSN_PY_FUNCTION(combine_directional_30pct) =
    ksn::py::function<"combine_directional_30pct(per_direction)", ksn::py::combine_directional_30pct>(
        "Newmark 30% rule combination of directional spectral results: the largest of `|r_i| + 0.3 Σ_{j≠i} |r_j|`,\n"
        "0 for an empty list. NaN is refused.");

KSN_PY_FUNCTION(envelope_time_history) =
    ksn::py::function<"envelope_time_history(steps, privileged)", ksn::py::envelope_time_history>(
        "**Time-history displacement envelope.** The maximum and minimum of entry `privileged` over the\n"
        "steps of a displacement history, each as `(value, step, companions)` with the whole vector of its step\n"
        "(0.0 for a shorter step; the earliest step wins a tie). A NaN value at any step is refused, naming it.\n"
        "The result does not depend on the order of the scan. An empty history returns `None`.");
