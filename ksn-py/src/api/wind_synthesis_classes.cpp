// The Python synthesis and temporal classes: `StochasticWindField` and `TemporalWindOptions`
// (inputs), `WindHistories`, `PsdCheck` and `WindTimeResult` (read-only results), and the
// module functions `synthesize_wind`, `check_synthesized_psd` and `periodogram`.
#include <charconv>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "api/keywords.hpp"
#include "api/wind_layout_access.hpp"
#include "api/wind_records.hpp"
#include "core/body_domain.hpp"
#include "core/declare.hpp"
#include "core/error.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::py {

namespace {

using analysis::WindError;

using Vec3Tuple = std::tuple<Finite, Finite, Finite>;

// Resolves the spectrum word, settles the direction and gathers the point records into one engine
// field. The numbers `c_y`, `c_z`, `n_up` and `n_freq` are stored without a check here, so a
// constructed object does not prove that they are usable.
PyStochasticWindField new_stochastic_field(std::vector<PyWindPoint> points, std::string spectrum, Unchecked c_y,
                                           Unchecked c_z, Unchecked n_up, std::uint64_t n_freq,
                                           Omittable<Vec3Tuple> direction) {
  const analysis::SpectrumModel model = parse_turbulence_spectrum_model(spectrum);
  // Both branches name the tuple type in full because the conditional operator needs one common
  // type, and the given direction holds `Finite` values rather than doubles. The fallback along X
  // repeats the default in the signature text.
  const auto [dx, dy, dz] = direction ? std::tuple<double, double, double>(*direction)
                                      : std::tuple<double, double, double>{1.0, 0.0, 0.0};
  // The leading `{}` leaves the point list empty for the loop below to fill. The rest is matched
  // by position, and `c_y`, `c_z` and `n_up` are neighbours of one type, so their order needs
  // care.
  analysis::StochasticWindField field{{}, model, c_y, c_z, n_up, n_freq, {dx, dy, dz}};
  field.points.reserve(points.size());
  // The list order is kept and decides the station number used later, in the histories as well as
  // in a `PsdCheck`.
  for (const PyWindPoint& p : points) field.points.push_back(p.record);
  // Moving hands over the point list that was just built instead of copying it a second time.
  return PyStochasticWindField{std::move(field)};
}

double field_dn(const PyStochasticWindField& self) { return self.record.dn(); }
std::vector<double> field_frequencies(const PyStochasticWindField& self) {
  // The list is refused before it is computed when it and its Python floats cannot fit.
  const std::uint64_t each = sizeof(double) + sizeof(PyObject*) + detail::python_bytes(0.0);
  // The room per frequency covers the C++ double, the pointer in the Python list and the float
  // object. Where these are 8, 8 and 24 bytes, a million frequencies need about 40 MB. `n_freq`
  // comes from the caller as a 64-bit count, so the test has to precede the call that allocates
  // the vector.
  memory::require_room(memory::bytes(self.record.n_freq, each),
                      text::format("StochasticWindField.frequencies: a list of {} frequencies", self.record.n_freq));
  return self.record.frequencies();
}

// The HHT alpha after "hht:": an optional sign, then a decimal number, inf, infinity or nan.
std::optional<double> parse_alpha(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  // The sign is taken off by hand because `std::from_chars` accepts a leading minus but no leading
  // plus.
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // Refuses an empty text, a lone sign and a doubled sign. Without the sign test "+-0.1" would
  // pass, since `from_chars` would read the remaining "-0.1" as a number.
  if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // Comparing `end` with the end of the text makes the whole text count: "0.1x" is refused
  // although "0.1" parses. A value outside the range of a double, such as "1e999", sets `ec` and
  // is refused as well.
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  // For "-0.1" the body parsed is "0.1" and the sign is put back here. An inf or nan also gets
  // this far and is left to `from_keyword`.
  return negative ? -value : value;
}

// Turns the integrator word into a scheme or raises ValueError. Words with the prefix "hht:" take
// the first path and end there, with a scheme or with an error about their alpha. Other words go
// to the engine's keyword lookup.
analysis::NewmarkScheme parse_integrator(const std::string& text) {
  const std::string word = ascii_lower(text);
  if (word.size() > 3 && word.starts_with("hht:")) {
    // Skips the four characters of "hht:". "HHT:-0.05" is lowered first and leaves "-0.05", while
    // a bare "hht:" leaves an empty text, which `parse_alpha` refuses.
    const std::string rest = word.substr(4);
    const std::optional<double> a = parse_alpha(rest);
    if (!a) raise_value_error("bad hht alpha '" + rest + "'");
    // A well-formed number can still be an alpha that the scheme does not accept. The engine
    // decides that, and its own message is raised.
    auto scheme = analysis::NewmarkScheme::from_keyword("hht", *a);
    if (!scheme) raise_value_error(scheme.error().message());
    return *scheme;
  }
  // The bare word "hht" names no scheme here: its alpha comes after the colon.
  if (word != "hht") {
    // The 0.0 only fills the alpha parameter for keywords that come without one. A failed lookup
    // drops the engine's error, so that the message below can list the accepted spellings.
    if (auto scheme = analysis::NewmarkScheme::from_keyword(word, 0.0)) return *scheme;
  }
  raise_value_error("unknown integrator '" + word + "' (use 'average', 'linear' or 'hht:<alpha>')");
}

// The Rayleigh pair is stored as given: the integration checks it with its own text.
PyTemporalWindOptions new_temporal_options(Unchecked n_up, std::uint64_t n_freq, Unchecked rayleigh_alpha,
                                           Unchecked rayleigh_beta, Omittable<std::string> integrator) {
  // The integrator is parsed at construction, so a misspelt word fails here and not at the start
  // of a long run. The default "average" is repeated in the constructor's signature text.
  const analysis::NewmarkScheme scheme = parse_integrator(integrator.value_or("average"));
  // Filled by position. The two Rayleigh numbers are neighbours of one type, alpha before beta,
  // and exchanging them would still compile.
  return PyTemporalWindOptions{{n_up, n_freq, rayleigh_alpha, rayleigh_beta, scheme}};
}

double histories_dt(const PyWindHistories& self) { return self.record.dt; }
std::uint64_t histories_n_steps(const PyWindHistories& self) { return self.record.n_steps; }
// Copies the full `[station][time]` table on each read, and so does `histories_w`. An expression
// such as `hist.u[j][k]` inside a Python loop repeats that copy at each step, so callers should
// keep the list in a variable.
std::vector<std::vector<double>> histories_u(const PyWindHistories& self) { return self.record.u; }
std::vector<std::vector<double>> histories_w(const PyWindHistories& self) { return self.record.w; }
// Plain multiplication with steps counted from 0: at dt = 0.1, k = 25 gives 2.5 s. `k` is not
// compared with `n_steps`.
double histories_time(const PyWindHistories& self, std::uint64_t k) { return static_cast<double>(k) * self.record.dt; }
// Counts the outer entries of `u`, one per station. `w` is not consulted, so the two tables must
// have the same number of stations.
std::uint64_t histories_n_stations(const PyWindHistories& self) { return self.record.u.size(); }

// Station j of a check, refused past the last station.
std::size_t checked_station(const analysis::PsdCheck& check, std::uint64_t j) {
  // The count is taken from `estimate_u`, but callers also use the index on `estimate_w` and both
  // target tables. The four must therefore hold one entry for each station.
  const std::size_t n = check.estimate_u.size();
  // Stations count from 0: with three of them, j = 2 is the last accepted and j = 3 is refused.
  // Without this test the vector indexing in the callers would read past the end.
  if (j >= n) raise_value_error(text::format("station {} out of range (the check has {} station(s))", j, n));
  return static_cast<std::size_t>(j);
}

// The station is checked before any table is touched. `floor` is handed to the engine as given and
// decides which target ordinates take part in the maximum.
double check_max_rel_error_u(const PyPsdCheck& self, std::uint64_t j, Real floor) {
  const std::size_t s = checked_station(self.record, j);
  return analysis::max_rel_error(self.record.target_u[s], self.record.estimate_u[s], floor);
}
double check_max_rel_error_w(const PyPsdCheck& self, std::uint64_t j, Real floor) {
  const std::size_t s = checked_station(self.record, j);
  return analysis::max_rel_error(self.record.target_w[s], self.record.estimate_w[s], floor);
}
// Target first, estimate second, as in `max_rel_error`. Both vectors have one type, so swapping
// them would compile and turn the ratio upside down.
double check_variance_ratio_u(const PyPsdCheck& self, std::uint64_t j) {
  const std::size_t s = checked_station(self.record, j);
  return analysis::variance_ratio(self.record.target_u[s], self.record.estimate_u[s]);
}
double check_variance_ratio_w(const PyPsdCheck& self, std::uint64_t j) {
  const std::size_t s = checked_station(self.record, j);
  return analysis::variance_ratio(self.record.target_w[s], self.record.estimate_w[s]);
}

double time_dt(const PyWindTimeResult& self) { return self.record.dt; }
std::uint64_t time_n_steps(const PyWindTimeResult& self) { return self.record.n_steps; }

std::expected<PyWindHistories, WindError> synthesize_wind(const PyStochasticWindField& field, std::uint64_t seed,
                                                          Unchecked dt, std::uint64_t n_steps) {
  // `h` is deliberately not const. `std::move(*h)` on a const object would silently copy the
  // tables of stations times steps instead of moving them.
  auto h = analysis::synthesize_wind_histories(field.record, seed, dt, n_steps);
  if (!h) return std::unexpected(h.error());
  return PyWindHistories{std::move(*h)};
}

// Needs the histories first and the field that supplies the targets second. To be a meaningful
// comparison the field should be the one the histories were synthesised from, as its points and
// frequencies define those targets.
std::expected<PyPsdCheck, WindError> check_synthesized_psd(const PyWindHistories& hist,
                                                           const PyStochasticWindField& field) {
  auto c = analysis::check_synthesized_psd_report(hist.record, field.record);
  if (!c) return std::unexpected(c.error());
  return PyPsdCheck{std::move(*c)};
}

// A step that is not a finite number > 0 has no frequencies and would give the empty list of
// no samples, an answer a caller cannot tell from a real one.
std::vector<std::tuple<double, double>> periodogram(Uncheckeds x, Positive dt) {
  // The engine's pairs are rebuilt as tuples, which Python sees as `(f, S)`. Their order is kept.
  std::vector<std::tuple<double, double>> out;
  for (const auto& [f, s] : analysis::one_sided_periodogram(x, dt)) out.emplace_back(f, s);
  return out;
}

// Both entries are derived quantities, so they are methods rather than properties. The constructor
// arguments are not listed for reading back.
constexpr Member stochastic_field_members[] = {
    method<"StochasticWindField.dn()", field_dn>("Frequency step `dn`."),
    method<"StochasticWindField.frequencies()", field_frequencies>("The synthesis frequencies."),
};

constexpr Member histories_members[] = {
    property<"WindHistories.dt", histories_dt>("Time step (s)."),
    property<"WindHistories.n_steps", histories_n_steps>("Samples per history."),
    property<"WindHistories.u", histories_u>("Along-wind fluctuation histories `[station][time]`."),
    property<"WindHistories.w", histories_w>("Vertical-wind fluctuation histories `[station][time]`."),
    method<"WindHistories.time(k)", histories_time>("Time at step `k`."),
    method<"WindHistories.n_stations()", histories_n_stations>(""),
};

// `floor` has no default in these signatures, so the caller has to choose the level below which
// target ordinates are ignored.
constexpr Member psd_check_members[] = {
    method<"PsdCheck.max_rel_error_u(j, floor)", check_max_rel_error_u>(
        "Max relative PSD error of the along-wind component at station `j` (above `floor`).\n\n"
        "Only targets above `floor` count (0 when none does); a negative floor also takes zero targets, where a\n"
        "non-zero estimate's error is inf."),
    method<"PsdCheck.max_rel_error_w(j, floor)", check_max_rel_error_w>(
        "Max relative PSD error of the vertical-wind component at station `j`."),
    method<"PsdCheck.variance_ratio_u(j)", check_variance_ratio_u>(
        "Variance ratio (estimated/target) of the along-wind component at station `j`."),
    method<"PsdCheck.variance_ratio_w(j)", check_variance_ratio_w>(
        "Variance ratio of the vertical-wind component at station `j`."),
};

using TimeResult = analysis::WindTimeResult;

// Uses the same readers as the spectral result, so both classes answer an unknown node or
// component with None. `extremes_at` and `fluct_range_at` differ only in the pair of vectors they
// read, and the lower bound comes first in each.
constexpr Member time_result_members[] = {
    property<"WindTimeResult.dt", time_dt>("Time step of the run (s)."),
    property<"WindTimeResult.n_steps", time_n_steps>("The requested number of steps."),
    method<"WindTimeResult.mean_at(node, comp)", layout_entry<&TimeResult::mean, PyWindTimeResult>>(
        "Mean response at `(node, comp)`. Every `..._at(node, comp)` reads the component in global axes, the\n"
        "mean and the fluctuation alike, also at a node whose support frame is turned (`rot_alpha`)."),
    method<"WindTimeResult.rms_at(node, comp)", layout_entry<&TimeResult::rms, PyWindTimeResult>>(
        "RMS of the fluctuating response at `(node, comp)`."),
    method<"WindTimeResult.extremes_at(node, comp)",
           layout_pair<&TimeResult::extreme_min, &TimeResult::extreme_max, PyWindTimeResult>>(
        "`(min, max)` extreme response at `(node, comp)`."),
    method<"WindTimeResult.fluct_range_at(node, comp)",
           layout_pair<&TimeResult::fluct_min, &TimeResult::fluct_max, PyWindTimeResult>>(
        "`(fluct_min, fluct_max)` fluctuation range at `(node, comp)`."),
};

}  // namespace

}  // namespace ksn::py

// The argument order follows `new_stochastic_field`, and the direction default repeats the one
// that function falls back to.
KSN_PY_CLASS(StochasticWindField) = ksn::py::class_def<ksn::py::PyStochasticWindField>({
    .name = "StochasticWindField",
    .doc = "A stochastic wind field for time-history synthesis (`kestrane.StochasticWindField`). The\n"
           "coherence between two points reads their separations across the mean wind `direction` (default\n"
           "along X): horizontal along Z x d and vertical across d, never the along-wind one.",
    .members = ksn::py::stochastic_field_members,
    .constructor = ksn::py::constructor<
        "StochasticWindField(points, spectrum, c_y, c_z, n_up, n_freq, direction=(1.0, 0.0, 0.0))",
                                        ksn::py::new_stochastic_field>(),
});

// No constructor is listed; an instance comes from `synthesize_wind` and can be passed on to
// `check_synthesized_psd`.
KSN_PY_CLASS(WindHistories) = ksn::py::class_def<ksn::py::PyWindHistories>({
    .name = "WindHistories",
    .doc = "Synthesized wind velocity histories (`kestrane.WindHistories`).",
    .members = ksn::py::histories_members,
});

// Produced by `check_synthesized_psd`. The station numbers its methods take are positions in the
// point list of the field.
KSN_PY_CLASS(PsdCheck) = ksn::py::class_def<ksn::py::PyPsdCheck>({
    .name = "PsdCheck",
    .doc = "A synthesized-PSD verification report (`kestrane.PsdCheck`).",
    .members = ksn::py::psd_check_members,
});

KSN_PY_CLASS(WindTimeResult) = ksn::py::class_def<ksn::py::PyWindTimeResult>({
    .name = "WindTimeResult",
    .doc = "The time-domain (temporal stochastic) wind response (`kestrane.WindTimeResult`).",
    .members = ksn::py::time_result_members,
});

// Lists no members: the options go into a run and are not read back.
KSN_PY_CLASS(TemporalWindOptions) = ksn::py::class_def<ksn::py::PyTemporalWindOptions>({
    .name = "TemporalWindOptions",
    .doc = "Options for the temporal wind driver (`kestrane.TemporalWindOptions`).",
    .constructor = ksn::py::constructor<
        "TemporalWindOptions(n_up, n_freq, rayleigh_alpha, rayleigh_beta, integrator=\"average\")",
        ksn::py::new_temporal_options>(),
});

// The usual order is to build the field, synthesise with a seed and then check the histories
// against the same field.
KSN_PY_FUNCTION(synthesize_wind) = ksn::py::function<"synthesize_wind(field, seed, dt, n_steps)",
                                                     ksn::py::synthesize_wind>(
    "Correlated along-wind and vertical turbulence histories at the stations of `field` (a\n"
    "`StochasticWindField`), `n_steps` samples at step `dt`; the same seed gives the same histories.");
KSN_PY_FUNCTION(check_synthesized_psd) = ksn::py::function<"check_synthesized_psd(hist, field)",
                                                           ksn::py::check_synthesized_psd>(
    "Compare the spectra of synthesised histories `hist` with the targets of `field`: a `PsdCheck`.");
// At dt = 0.5 the highest frequency is 1 / (2 * 0.5) = 1 Hz. The function takes plain samples, so
// one station's row of `WindHistories.u` can be passed with the histories' `dt`.
KSN_PY_FUNCTION(periodogram) = ksn::py::function<"periodogram(x, dt)", ksn::py::periodogram>(
    "One-sided periodogram of samples `x` at step `dt`: `(f, S)` pairs for f = 0 .. 1/(2 dt); an empty list\n"
    "for no sample. A `dt` that is not a finite number > 0 is refused. The samples are taken as given: a NaN\n"
    "one gives NaN ordinates.");
