// Module functions of the EN 1991-2 railway load models: the static patterns, the HSLM trains
// and chart, the dynamic factors, and the refused model-free resonance sweep.
#include <tuple>

#include "api/influence_line.hpp"
#include "api/rail_args.hpp"
#include "api/road_traffic.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

// `alpha` goes to the model untested, and `value_or_raise` turns the model's refusal into a Python
// exception. With alpha = 1 each patch totals 133·15 = 1995 kN, which is the figure a segment
// carries rather than the load per metre.
PatternTuple sw0(Unchecked alpha) { return pattern_tuple(value_or_raise(analysis::sw0_pattern(alpha))); }
// There is no argument to refuse, so the model returns the pattern directly and no
// `value_or_raise` is needed. Each patch totals 150·25 = 3750 kN.
PatternTuple sw2() { return pattern_tuple(analysis::sw2_pattern()); }
// The two arguments are screened in different places: `tail_length` by its `Positive` type,
// `alpha` by the model. With alpha = 1.1 and tails of 10 m, the axles are 275 kN and each tail
// totals 88·10 = 880 kN.
PatternTuple lm71_pattern(Unchecked alpha, Positive tail_length) {
  return pattern_tuple(value_or_raise(analysis::lm71_convoy_pattern(alpha, tail_length)));
}
// The segment carries a total, so a length of 20 m gives 10·20 = 200 kN.
PatternTuple unloaded_train(Positive length) {
  return pattern_tuple(value_or_raise(analysis::unloaded_train_pattern(length)));
}
// `hslm_a_index` raises for a number outside 1..10 before the axles are built. A train of 18
// coaches yields 2·18 + 14 = 50 axles.
PatternTuple hslm_a(std::uint8_t k) { return pattern_tuple(analysis::hslm_a_axles(hslm_a_index(k))); }

std::tuple<std::uint64_t, double, double, double> hslm_a_params(std::uint8_t k) {
  // The checked conversion keeps the subscript within 0..9, so k = 1 reads the first row and k =
  // 10 the tenth.
  const analysis::HslmATrain& t = analysis::kHslmATable[hslm_a_index(k)];
  // Python callers unpack this by position, so the order must match the names listed in the
  // registered description.
  return {t.n_coaches, t.coach_length_d, t.axle_spacing_d, t.point_force_kn};
}

PatternTuple hslm_b(Positive span_l) { return pattern_tuple(value_or_raise(analysis::hslm_b_pattern(span_l))); }

// Gives the number of axles and their spacing without building the pattern, for callers who want
// only the chart values `hslm_b` works from.
std::tuple<std::uint64_t, double> hslm_b_nd(Positive span_l) {
  const auto [n, d] = value_or_raise(analysis::hslm_b_chart_row(span_l));
  return {n, d};
}

// `phi2` and `phi3` call the same model function as `dynamic_factor` with the maintenance class
// fixed, so `phi2(l)` equals `dynamic_factor(l, "careful")`.
double phi2(Positive l_phi) { return value_or_raise(analysis::rail_dynamic_factor(l_phi, analysis::Maintenance::Careful)); }
double phi3(Positive l_phi) {
  return value_or_raise(analysis::rail_dynamic_factor(l_phi, analysis::Maintenance::Standard));
}

double dynamic_factor(Positive l_phi, Omittable<std::string> maintenance) {
  // The default goes through the parser like a caller's word, so it must remain one of the
  // accepted keywords. An unknown word raises before a factor is computed.
  const analysis::Maintenance m = parse_maintenance(maintenance.value_or("standard"));
  return value_or_raise(analysis::rail_dynamic_factor(l_phi, m));
}

// The parameters are unnamed because nothing reads them; they are there to give the function its
// Python signature. There is no return statement, as the body ends by raising.
double hslm_resonance_sweep(std::vector<AxleArg>, std::vector<SegmentArg>, std::vector<double>) {
  raise_value_error(analysis::RailLoadError{analysis::RailLoadError::ModelFreeDynamic{"hslm_resonance_sweep"}}.message());
}

}  // namespace

}  // namespace ksn::py

KSN_PY_FUNCTION(lm71_pattern) = ksn::py::function<"lm71_pattern(alpha, tail_length)", ksn::py::lm71_pattern>(
    "EN 1991-2 LM71 as a pattern `(axles, segments)`: four axles of 250α kN at 0, 1.6, 3.2, 4.8 m and two tails\n"
    "of 80α kN/m over `tail_length`, 0.8 m beyond the end axles. `alpha` is one of `LM71_ALPHA_CLASSES`.\n\n"
    "Offsets and lengths in m, axle loads and segment totals in kN.");
KSN_PY_FUNCTION(sw0) = ksn::py::function<"sw0(alpha)", ksn::py::sw0>(
    "EN 1991-2 SW/0 pattern: two 15 m patches of 133α kN/m, 5.3 m apart (`alpha` required).\n\n"
    "Offsets and lengths in m, segment totals in kN.");
KSN_PY_FUNCTION(sw2) = ksn::py::function<"sw2()", ksn::py::sw2>(
    "EN 1991-2 SW/2 pattern: two 25 m patches of 150 kN/m, 7 m apart.\n\n"
    "Offsets and lengths in m, segment totals in kN.");
KSN_PY_FUNCTION(unloaded_train) = ksn::py::function<"unloaded_train(length)", ksn::py::unloaded_train>(
    "EN 1991-2 unloaded train pattern: 10 kN/m over `length` (m).\n\n"
    "Offsets and lengths in m, segment totals in kN.");
KSN_PY_FUNCTION(phi2) = ksn::py::function<"phi2(l_phi)", ksn::py::phi2>(
    "EN 1991-2 dynamic factor Φ2 (carefully maintained track) of the determinant length `l_phi` (m), within\n"
    "[1.00, 1.67].");
KSN_PY_FUNCTION(phi3) = ksn::py::function<"phi3(l_phi)", ksn::py::phi3>(
    "EN 1991-2 dynamic factor Φ3 (standard maintenance) of the determinant length `l_phi` (m), within [1.00, 2.0].");
KSN_PY_FUNCTION(dynamic_factor) = ksn::py::function<"dynamic_factor(l_phi, maintenance=...)", ksn::py::dynamic_factor>(
    "Φ2 for `maintenance` \"careful\", Φ3 for \"standard\" (the default).");
KSN_PY_FUNCTION(hslm_a) = ksn::py::function<"hslm_a(k)", ksn::py::hslm_a>(
    "HSLM-A universal train A`k` (1..10) as a pattern of 2N + 14 axles of P kN, ascending.\n\n"
    "Offsets in m, axle loads in kN: `Model.moving_convoy_force` and `Model.hslm_resonance_sweep` load the\n"
    "model in its own unit (N), so multiply the loads by 1000 there.");
KSN_PY_FUNCTION(hslm_a_params) = ksn::py::function<"hslm_a_params(k)", ksn::py::hslm_a_params>(
    "`(n_coaches, coach_length_d, axle_spacing_d, point_force_kn)` of HSLM-A train A`k` (EN 1991-2 Table 6.3).");
KSN_PY_FUNCTION(hslm_b) = ksn::py::function<"hslm_b(span_l)", ksn::py::hslm_b>(
    "HSLM-B pattern for a span 1 <= L < 7 m: N axles of 170 kN at spacing d from the chart.\n\n"
    "`span_l` and offsets in m, axle loads in kN (multiply by 1000 to load a model in N).");
KSN_PY_FUNCTION(hslm_b_nd) = ksn::py::function<"hslm_b_nd(span_l)", ksn::py::hslm_b_nd>(
    "`(N, d)` of the HSLM-B chart row nearest to the span (the lower span on a tie).");
// Keeping the name registered means that a call gets a ValueError with an explanation instead of a
// missing-attribute error.
KSN_PY_FUNCTION(hslm_resonance_sweep) =
    ksn::py::function<"hslm_resonance_sweep(axles, segments, speeds_m_s)", ksn::py::hslm_resonance_sweep>(
        "Refused: a model-free sweep cannot define the dynamic system; use `Model.hslm_resonance_sweep`.");
