// Module functions that combine given modal or directional responses (double sum, ten-percent
// rule, directional SRSS and 30 % rule) and the envelope of a displacement history.
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "core/declare.hpp"
#include "ksn/analysis/modal_transient.hpp"
#include "ksn/analysis/response_spectrum.hpp"

namespace ksn::py {

namespace {

// A duration <= 0 correlates only equal frequencies, and a frequency <= 0 only its equals: both
// are taken with that meaning.
double combine_double_sum(Uncheckeds vals, Uncheckeds omegas, Uncheckeds xis, Unchecked t_d) {
  if (omegas.size() != vals.size() || xis.size() != vals.size()) {
    raise_value_error("combine_double_sum: omegas and xis must match vals length");
  }
  return analysis::double_sum_combination(vals, omegas, xis, t_d);
}

double combine_ten_percent(Uncheckeds vals, Uncheckeds omegas) {
  if (omegas.size() != vals.size()) raise_value_error("combine_ten_percent: omegas must match vals length");
  return analysis::combine_ten_percent(vals, omegas);
}

double combine_directional_srss(Uncheckeds per_direction) { return analysis::srss(per_direction); }

// Every candidate of a NaN entry is NaN and is skipped, leaving a plausible 0: a NaN is refused instead.
double combine_directional_30pct(Reals per_direction) {
  return analysis::combine_directional_30pct(per_direction);
}

using Extreme = std::tuple<double, std::uint64_t, std::vector<double>>;

// A NaN sample is passed over by the envelope, so the samples are taken unchecked.
std::optional<std::tuple<Extreme, Extreme>> envelope_time_history(NumberTable<domain::Any> steps,
                                                                   std::uint64_t privileged) {
  auto env = analysis::time_history_envelope(steps, static_cast<std::size_t>(privileged));
  if (!env) return std::nullopt;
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
        "does a frequency <= 0 (a rigid mode). The three lists have one length; the numbers are taken as given,\n"
        "and a double sum that is negative or not a number reads 0.");

KSN_PY_FUNCTION(combine_ten_percent) =
    ksn::py::function<"combine_ten_percent(vals, omegas)", ksn::py::combine_ten_percent>(
        "**Ten-percent rule (DPC)** combination (US NRC RG 1.92): SRSS plus `2|rᵢrⱼ|` for every pair within\n"
        "10 % in angular frequency (`(ω_hi − ω_lo)/ω_lo <= 0.1`, `ω_lo > 0`: a frequency <= 0 never forms a close\n"
        "pair, a NaN one gives way to the other). The two lists have one length; a sum that is not a number reads 0.");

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
        "(0.0 for a shorter step; the earliest step wins a tie, a NaN never replaces an extreme). The result\n"
        "does not depend on the order of the scan. An empty history returns `None`.");
