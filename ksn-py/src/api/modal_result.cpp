// The Python `ModalResult` class: frequencies, shapes and participation of a finished modal
// analysis, the mode selections, the mean modal damping and the missing mass.
#include "api/modal_result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "api/keywords.hpp"
#include "api/scheme.hpp"
#include "api/spectrum.hpp"
#include "core/body_domain.hpp"
#include "core/declare.hpp"
#include "ksn/analysis/leading_modes.hpp"
#include "ksn/analysis/modal_transient.hpp"
#include "ksn/analysis/response_spectrum.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

// Turns a direction from a script into an index for the six-wide arrays of the record. It stands
// outside the anonymous namespace because the header declares it for use beyond this file. The
// argument is unsigned, so one upper bound covers the whole range: 5 passes and 6 raises.
std::size_t checked_direction(std::uint64_t d) {
  // The methods below subscript with the returned value straight away, so they rely on
  // `raise_value_error` leaving the function here and not coming back.
  if (d > 5) raise_value_error(text::format("direction {} must be a global DOF in 0..5", d));
  // The value is at most 5 by now, so the cast loses nothing whatever the width of `size_t`.
  return static_cast<std::size_t>(d);
}

namespace {

using analysis::ModalMode;
using analysis::ModalResult;

/// A cumulative-ratio target: one above 1 (infinite included) is never reached and keeps every mode.
struct RatioTargetRange {
  // The wording states the same condition as `admits` below; change the two together, or a script
  // would be told a rule other than the one applied.
  static constexpr std::string_view text = "a number >= 0";
  // A NaN fails this comparison and is therefore not admitted, while +inf and -0.0 both satisfy
  // it. No upper bound is set, since a target above 1 has a meaning of its own.
  static constexpr bool admits(double v) { return v >= 0.0; }
};
using RatioTarget = Number<RatioTargetRange>;

// Builds one list from the record by calling `value` on each mode in stored order. The per-mode
// getters below share it, so entry i of `omegas`, `periods` or `participation` belongs to the same
// mode i, and to the shape that `mode_shape(i)` gives. A record without modes yields an empty
// list.
template <class F>
std::vector<double> per_mode(const ModalResult& r, F value) {
  std::vector<double> out;
  // The final length is known, so one allocation serves the whole loop.
  out.reserve(r.modes.size());
  for (const ModalMode& mode : r.modes) out.push_back(value(mode));
  return out;
}

// This count is the upper limit that `leading` accepts, the exclusive bound on the index of
// `mode_shape` and the length `response_spectrum_modal_damping` requires of its ratios.
std::uint64_t n_modes(const PyModalResult& self) { return self.record.modes.size(); }

// The order is the record's own; nothing is sorted here. `up_to_frequency` relies on the same
// ascending order when it names mode 0 as the lowest.
std::vector<double> omegas(const PyModalResult& self) {
  return per_mode(self.record, [](const ModalMode& m) { return m.omega; });
}

// Reads the frequency stored with the mode and does not derive it from `omega`, so code that fills
// a record has to keep the two fields in step.
std::vector<double> frequencies(const PyModalResult& self) {
  return per_mode(self.record, [](const ModalMode& m) { return m.frequency; });
}

// The period is read as stored. No division by a frequency happens here, so the `inf` of a rigid
// mode must already be in the record.
std::vector<double> periods(const PyModalResult& self) {
  return per_mode(self.record, [](const ModalMode& m) { return m.period; });
}

// The check runs inside the subscript, so a direction above 5 raises before the array is touched.
// The figure belongs to the whole model and not to the modes kept: a result cut down by `leading`
// still reports the full mass.
double total_mass(const PyModalResult& self, std::uint64_t d) { return self.record.total_mass[checked_direction(d)]; }

// Gives the signed factors of one direction. Their squares are what `effective_mass` lists, so a
// factor of -3 goes with an effective mass of 9.
std::vector<double> participation(const PyModalResult& self, std::uint64_t d) {
  // Checking once before the loop, and not in the lambda, also refuses a bad direction on a record
  // without modes, where the lambda would not run at all.
  const std::size_t k = checked_direction(d);
  return per_mode(self.record, [k](const ModalMode& m) { return m.participation[k]; });
}

// Reads the stored masses of one direction. `missing_mass` subtracts their sum from `total_mass`,
// and `average_modal_damping` uses them as weights.
std::vector<double> effective_mass(const PyModalResult& self, std::uint64_t d) {
  // The index is validated ahead of the loop and captured by value, so the lambda can subscript
  // each mode's array without a test of its own.
  const std::size_t k = checked_direction(d);
  return per_mode(self.record, [k](const ModalMode& m) { return m.effective_mass[k]; });
}

// Lists each mode's own share of the direction's mass; `cumulative_ratio` gives the running sum.
// Shares of 0.5, 0.3 and 0.15 correspond to cumulative values of 0.5, 0.8 and 0.95.
std::vector<double> mass_ratio(const PyModalResult& self, std::uint64_t d) {
  const std::size_t k = checked_direction(d);
  return per_mode(self.record, [k](const ModalMode& m) { return m.mass_ratio[k]; });
}

// Does not go through `per_mode`, because the running sums are kept in a table of their own beside
// the modes: one row after each mode, with one column per direction. The method picks column `k`
// out of every row.
std::vector<double> cumulative_ratio(const PyModalResult& self, std::uint64_t d) {
  const std::size_t k = checked_direction(d);
  std::vector<double> out;
  // The length comes from the cumulative table itself, the container the loop walks, and not from
  // the number of modes.
  out.reserve(self.record.cumulative_ratio.size());
  for (const auto& c : self.record.cumulative_ratio) out.push_back(c[k]);
  return out;
}

// Returns a copy of the stored shape, so a caller that changes its list leaves the record as it
// was. Indices count from 0: with 3 modes, 2 is the last one accepted.
std::vector<double> mode_shape(const PyModalResult& self, std::uint64_t i) {
  // The index is unsigned, so this single comparison is enough. On a record without modes it
  // refuses 0 as well.
  if (i >= self.record.modes.size()) raise_value_error(text::format("mode {} out of range", i));
  // The subscript is unchecked and depends on the test above.
  return self.record.modes[i].shape;
}

/// The directions a selection looks at when the script names none: X, Y and Z.
std::vector<std::uint64_t> default_directions() { return {0, 1, 2}; }

// Counts modes until any one listed direction reaches the target. With cumulative ratios 0.50,
// 0.80, 0.95 in X and 0.10, 0.92, 0.97 in Y, a target of 0.9 gives 2, because Y reaches 0.92 at
// the second mode. `select_modes_each_direction` gives 3 on the same numbers.
std::uint64_t select_modes_by_ratio(const PyModalResult& self, RatioTarget target,
                                    Omittable<std::vector<std::uint64_t>> directions) {
  // The three translations stand in only when the argument is left out. The result is a count and
  // not a list of indices, so it can be handed to `leading` as it is when it is at least 1.
  return analysis::select_modes_by_ratio(self.record, directions.value_or(default_directions()), target);
}

// The stricter of the two ratio selections: each listed direction that has mass must reach the
// target. With X at 0.50, 0.80, 0.95 and Y at 0.10, 0.92, 0.97, a target of 0.9 gives 3, since X
// is still at 0.80 after the second mode.
std::uint64_t select_modes_each_direction(const PyModalResult& self, RatioTarget target,
                                          Omittable<std::vector<std::uint64_t>> directions) {
  // This can return 0, when no listed direction has mass, and `leading` refuses a count of 0; a
  // caller chaining the two has to allow for that.
  return analysis::select_modes_each_direction(self.record, directions.value_or(default_directions()), target);
}

// A cut-off below the first mode keeps none and an infinite one keeps them all.
std::uint64_t select_modes_by_frequency(const PyModalResult& self, Real f_max) {
  // `up_to_frequency` calls the same function, so the count given here and the modes kept there
  // agree for a given cut-off. The bound is inclusive: with modes at 1.2, 3.5 and 8.0 Hz, a
  // cut-off of 3.5 gives 2.
  return analysis::select_modes_by_frequency(self.record, f_max);
}

// Cuts the modal basis down to its first modes and hands back a separate result; `self` is const
// and keeps all of its modes. Since the total masses are carried over, ratios and missing mass
// still refer to the whole structure.
PyModalResult leading(const PyModalResult& self, std::uint64_t count) {
  // Zero is refused, as is anything beyond the modes present. A record without modes therefore
  // refuses every count, since no number is both at least 1 and at most 0.
  if (count < 1 || count > self.record.modes.size()) {
    raise_value_error(text::format("count {} must be in 1..{} (the number of modes)", count, self.record.modes.size()));
  }
  // The new object owns the shortened record, so it does not depend on the life of the one it was
  // cut from.
  return PyModalResult{analysis::leading_modes(self.record, count)};
}

// Joins the frequency selection and the truncation in one call. With modes at 1.2, 3.5 and 8.0 Hz,
// a cut-off of 5 keeps two modes, and a cut-off of 1 is refused with a message that names 1.2 Hz
// as the lowest.
PyModalResult up_to_frequency(const PyModalResult& self, Real f_max) {
  // Computed by the same selection as `select_modes_by_frequency`, which reports an empty choice
  // as 0, where this method turns it into an error.
  const std::size_t n = analysis::select_modes_by_frequency(self.record, f_max);
  // An empty selection has to stop here: `leading` refuses a count of 0 in its own check, but this
  // method calls the truncation directly and does not pass through that check.
  if (n == 0) {
    // Mode 0 is the lowest because the modes are stored in ascending order. The test for an empty
    // record keeps the subscript valid while the message is put together; 0.0 is then only a
    // filler for the text.
    const double lowest = self.record.modes.empty() ? 0.0 : self.record.modes[0].frequency;
    raise_value_error(text::format("f_max = {} Hz keeps no mode (the lowest is {} Hz)", f_max.value(), lowest));
  }
  // No upper check is needed as in `leading`: `n` counts modes of this very record, so it cannot
  // exceed their number.
  return PyModalResult{analysis::leading_modes(self.record, n)};
}

double average_modal_damping(const PyModalResult& self, Uncheckeds ratios, Omittable<std::uint64_t> direction) {
  // The direction is passed on without `checked_direction`, because the documented answer for one
  // above 5 is 0.0 and not an error. Adding the check here would change that behaviour for
  // scripts. An omitted direction means 0, the X axis.
  return analysis::average_modal_damping(self.record, ratios, direction.value_or(0));
}

// Subtracts the effective masses of the modes in the record from the total and floors the result
// at 0, so rounding on a complete basis does not show as a negative mass. With a total of 1000 and
// modes of 600 and 250 it gives 150; after `leading(1)` it gives 400.
double missing_mass(const PyModalResult& self, std::uint64_t dir) {
  return analysis::missing_mass(self.record, checked_direction(dir));
}

using Rows = std::vector<std::vector<double>>;
using SpectrumPeaks = std::tuple<double, std::vector<double>, std::vector<double>, std::string>;
using SpectrumOutcome = std::expected<SpectrumPeaks, analysis::ResponseSpectrumError>;

// Maps the word of a script to a rule for both response-spectrum methods, so they accept the same
// spellings. `peaks_of` holds the reverse mapping: a rule added here needs its word there too.
analysis::CombinationRule combination_rule(const std::string& rule) {
  // Comparing the lower-case form makes "CQC" and "Cqc" equal to "cqc". The refusal below quotes
  // this converted word and not the text as typed.
  const std::string word = ascii_lower(rule);
  if (word == "srss") return analysis::CombinationRule::Srss;
  if (word == "cqc") return analysis::CombinationRule::Cqc;
  // The function has no return after this line, so it depends on the call not coming back.
  raise_value_error(text::format("unknown combination rule '{}'", word));
}

// Common exit of both response-spectrum methods: an analysis error is passed on as the unexpected
// side, and a success is flattened into the tuple a script receives. The argument is taken by
// value so that its vectors can be moved out; the callers hand theirs over with `std::move`.
SpectrumOutcome peaks_of(std::expected<analysis::ResponseSpectrumResult, analysis::ResponseSpectrumError> r) {
  // This must come first, since the lines after it dereference `r`, which is valid only when it
  // holds a result.
  if (!r) return std::unexpected(std::move(r.error()));
  // The word is taken from the rule recorded in the result, which tells a script what was applied
  // when it named none. Whatever is not CQC is reported as "srss", so a third rule would be
  // mislabelled until this choice is extended.
  return SpectrumPeaks{r->base_shear, std::move(r->modal_base_shears), std::move(r->displacements),
                       r->rule == analysis::CombinationRule::Cqc ? "cqc" : "srss"};
}

// Under CQC a NaN, infinite or negative ratio makes the double sums NaN, which read 0 beside real
// modal peaks (a negative one at most some of them): once the analysis has passed its own checks,
// such a ratio is refused. SRSS never reads the ratios.
SpectrumOutcome response_spectrum(const PyModalResult& self, std::uint64_t dir, const PySpectrum& spectrum,
                                  Omittable<Unchecked> xi, std::optional<std::string> rule) {
  // The direction is checked before the rule is looked at, both because the default rule reads the
  // record in that direction and so that a call with two mistakes reports the direction first.
  const std::size_t d = checked_direction(dir);
  // An absent rule is not a fixed default but a choice made from the modes. Two modes with periods
  // of 1.0 s and 0.95 s, each with mass in the direction, are closer than the 0.9 ratio and lead
  // to CQC; periods of 1.0 s and 0.85 s lead to SRSS. A rule given by name skips that choice.
  const analysis::CombinationRule parsed =
      rule ? combination_rule(*rule) : analysis::default_combination_rule(self.record, d);
  // The 0.05 used for an omitted ratio appears here, in the check below and in the signature text
  // of the member table. The three have to stay equal, or the value checked or documented would
  // not be the one used.
  auto peaks = analysis::response_spectrum(self.record, d, spectrum.record, xi.value_or(0.05), parsed);
  // Success is tested first so that an error of the analysis wins over a complaint about the
  // ratio. The condition uses `parsed`, so it also covers CQC that was picked by default and not
  // asked for by name.
  if (peaks && parsed == analysis::CombinationRule::Cqc) {
    // Reaching this line means that numbers exist already; raising here discards them in place of
    // returning a sum the ratio has spoiled. An omitted ratio is 0.05 and passes.
    require<domain::NonNegative>("response_spectrum", "xi", xi.value_or(0.05));
  }
  // `peaks` is not used again, so its vectors are moved through to the result without a copy.
  return peaks_of(std::move(peaks));
}

// Variant of `response_spectrum` with a ratio for each mode, where `xis[i]` belongs to mode i in
// the order of `omegas`. It keeps the same sequence of checks around the analysis and the same
// result tuple, with one difference in the rule: an omitted one means CQC here and is not chosen
// from the spacing of the modes.
SpectrumOutcome response_spectrum_modal_damping(const PyModalResult& self, std::uint64_t dir,
                                                const PySpectrum& spectrum, Uncheckeds xis,
                                                Omittable<std::string> rule) {
  const std::size_t d = checked_direction(dir);
  // The lengths must agree because the ratios are matched to modes by position. The test applies
  // under SRSS as well, although that rule does not read the values. On a basis cut by
  // `leading(3)`, exactly three ratios are expected.
  if (xis.size() != self.record.modes.size()) {
    raise_value_error(
        text::format("xis has {} ratios but there are {} modes", xis.size(), self.record.modes.size()));
  }
  // Parsed after the count, so a call with both a wrong length and an unknown word is refused for
  // the length. The default word must match the one in the signature text of the member table.
  const analysis::CombinationRule parsed = combination_rule(rule.value_or("cqc"));
  auto peaks = analysis::response_spectrum_modal_damping(self.record, d, spectrum.record, xis, parsed);
  // The ratios matter only to CQC, and an error of the analysis takes precedence, so neither SRSS
  // nor a failed run reaches the check.
  if (peaks && parsed == analysis::CombinationRule::Cqc) {
    // Checks the ratios one by one and not through a sum or a mean, since a single bad one is
    // enough to upset the correlations of its mode with the others.
    require_each<domain::NonNegative>("response_spectrum_modal_damping", "xis", xis);
  }
  return peaks_of(std::move(peaks));
}

// Integrates each mode on its own and superposes the results into full-layout rows. Unlike the
// spectrum methods, it raises its failures here and does not return an expected value. `dt`,
// `force` and `xis` arrive unchecked on purpose: the analysis judges them in a fixed order that
// the method's help text documents, and a check added here would alter that order.
std::tuple<Rows, Rows, Rows> time_history_modal(const PyModalResult& self, Unchecked dt,
                                                NumberTable<domain::Any> force, Uncheckeds xis,
                                                Omittable<std::string> scheme, Omittable<Unchecked> alpha) {
  // The scheme is settled before the analysis starts, so an unknown scheme word is reported ahead
  // of a wrong ratio count or time step. The method's name is passed along as an argument, and an
  // omitted `alpha` counts as 0.0.
  const analysis::NewmarkScheme parsed =
      newmark_scheme("time_history_modal", scheme.value_or("average"), alpha.value_or(0.0));
  auto r = analysis::time_history_modal(self.record, dt, force, xis, parsed);
  // Must precede the return, which dereferences `r`. The prefix tells a script which analysis the
  // message comes from.
  if (!r) raise_value_error("modal time history failed: " + r.error().message());
  // `r` is local and ends here, so the three tables are moved out; each holds a row per time step
  // and would be costly to copy. The order is fixed by the signature: displacements, velocities,
  // accelerations.
  return {std::move(r->displacements), std::move(r->velocities), std::move(r->accelerations)};
}

// Binds each Python method to its function above and carries its help text. The signature in the
// template argument lists the parameters in the order the function takes them after `self`.
// Defaults shown there, such as `xi=0.05`, `direction=0` or `scheme="average"`, are repeated as
// `value_or` arguments in the functions, so a change has to be made in both places.
// `directions=...` stands where the default is a list built by `default_directions`.
constexpr Member modal_result_members[] = {
    method<"ModalResult.n_modes()", n_modes>(
        "Number of modes: one per free DOF, or per free DOF with mass when DOFs without mass were condensed."),
    method<"ModalResult.omegas()", omegas>("Angular frequencies `ω_i` (rad/s), ascending."),
    method<"ModalResult.frequencies()", frequencies>("Frequencies `f_i = ω_i/(2π)` (Hz)."),
    method<"ModalResult.periods()", periods>("Periods `T_i` (s); `inf` for a rigid mode."),
    method<"ModalResult.total_mass(d)", total_mass>(
        "Total directional mass `r_dᵀ M r_d` of direction `d` (0..5: X, Y, Z, then rotations about the\n"
        "global axes through the origin), over the free DOFs: the mass a supported DOF carries moves with\n"
        "the ground and is not counted (a 10 m beam of 785 kg on end bearings cut into 4 bars: 538 kg)."),
    method<"ModalResult.participation(d)", participation>(
        "Participation factors `Γ_i,d = φ_iᵀ M r_d` per mode (0..5), with the mass on free DOFs only (see\n"
        "`effective_mass`)."),
    method<"ModalResult.effective_mass(d)", effective_mass>(
        "Effective modal masses `Γ_i,d²` per mode (0..5). They count the mass on free DOFs only: the share\n"
        "of a bar's mass that its consistent mass puts on a supported DOF moves with the ground, so members\n"
        "cut into few bars read low. A 10 m beam of 785 kg on end bearings gives its first vertical mode\n"
        "526 kg cut into 4 bars against 636 kg (8/π² of its mass) for the continuous beam, 17 % low, and\n"
        "628.35 kg, 1.2 % low, cut into 16: cut members finely where their effective masses matter."),
    method<"ModalResult.mass_ratio(d)", mass_ratio>("Effective-mass ratios per mode in direction `d` (0..5)."),
    method<"ModalResult.cumulative_ratio(d)", cumulative_ratio>(
        "Cumulative effective-mass ratio after each mode in direction `d` (0..5)."),
    method<"ModalResult.mode_shape(i)", mode_shape>(
        "Mass-normalised shape of mode `i`: six values per node (ux .. rz) in node creation order, each node's\n"
        "along its own DOF axes: global, or at a node whose support frame is turned by `rot_alpha` about Z the\n"
        "frame's (x' = (cos α, sin α, 0), y' = (−sin α, cos α, 0)), where its blocked DOFs read 0; static\n"
        "results (`Results.node_disp`) read global axes there."),
    method<"ModalResult.select_modes_by_ratio(target, directions=...)", select_modes_by_ratio>(
        "`RATIO` selection: the least mode count whose cumulative ratio reaches `target` (>= 0; within 1e-9,\n"
        "since a complete set of modes sums to 1 only to rounding) in any listed direction (default [0, 1, 2]);\n"
        "all modes when none does, as for a target above 1."),
    method<"ModalResult.select_modes_each_direction(target, directions=...)", select_modes_each_direction>(
        "EN 1998-2 §4.3.3.3.1: the least mode count whose cumulative ratio reaches `target` (>= 0; within 1e-9)\n"
        "in every listed direction with mass (default [0, 1, 2]), all modes when that never happens (a target\n"
        "above 1); 0 when no listed direction has mass."),
    method<"ModalResult.select_modes_by_frequency(f_max)", select_modes_by_frequency>(
        "`FREQUENCE` selection: the number of leading modes with `f_i <= f_max` (Hz; `inf` keeps all)."),
    method<"ModalResult.leading(count)", leading>(
        "A `ModalResult` of the first `count` modes (1..n_modes), for the analyses that take a modal basis\n"
        "(`spectral_buffeting`, `flutter_speed`, ...) to run on the modes that matter; the total masses are\n"
        "kept, so `missing_mass` counts the modes left out."),
    method<"ModalResult.up_to_frequency(f_max)", up_to_frequency>(
        "`leading(select_modes_by_frequency(f_max))`: the leading modes with `f_i <= f_max` (Hz); a cut-off\n"
        "below the first mode is refused; `inf` keeps all."),
    method<"ModalResult.average_modal_damping(ratios, direction=0)", average_modal_damping>(
        "Effective-mass-weighted mean of per-mode damping `ratios` in `direction` (plain mean when the effective\n"
        "masses do not sum to > 0; 0.0 for a direction above 5). The ratios are taken as given."),
    method<"ModalResult.response_spectrum(dir, spectrum, xi=0.05, rule=None)", response_spectrum>(
        "Response-spectrum analysis in direction `dir` (0..5): per mode `V_i = M_eff,i·Sa(T_i)` (the\n"
        "effective masses of the free DOFs, `effective_mass`: a beam of 4 bars on end bearings gets its first\n"
        "mode's base shear 17 % below the continuous beam's, 1.2 % with 16 bars) and\n"
        "`u_i = Sa(T_i)/ω_i²·Γ_i·φ_i`, combined by `rule` \"srss\" or \"cqc\" (equal damping `xi`, which CQC\n"
        "alone reads and refuses, after the analysis's own checks, unless finite and >= 0). Without a\n"
        "rule, CQC as soon as two modes carrying more than 1e-9 of the direction's mass lie closer than\n"
        "`T_j ≤ 0.9·T_i` (EN 1998-1 4.3.3.3.2; twin modes of a circular pier split their mass at random),\n"
        "SRSS otherwise. A zero-frequency mode (ω up to `ω_max·√(n·ε)`, the eigen solution's rounding)\n"
        "that carries such mass is a motion nothing restrains and is refused naming it. Returns\n"
        "`(base_shear, modal_base_shears, displacements, rule)`, the displacements full-DOF along each node's\n"
        "DOF axes as `mode_shape` (a turned support frame's), `rule` the one applied (\"srss\" or \"cqc\")."),
    method<"ModalResult.response_spectrum_modal_damping(dir, spectrum, xis, rule=\"cqc\")",
           response_spectrum_modal_damping>(
        "As `response_spectrum` with one damping ratio per mode in `xis` (e.g. EN 1998-2 §4.1.3 composite\n"
        "damping), used by the unequal-damping CQC correlation; \"srss\" ignores the values. The count is\n"
        "checked after the direction and before the rule; under CQC each ratio must be finite and >= 0, judged\n"
        "after the analysis's own checks."),
    method<"ModalResult.missing_mass(dir)", missing_mass>(
        "Mass not captured by the modes: `max(0, M_tot - Σ M_eff)` in direction `dir` (0..5)."),
    method<"ModalResult.time_history_modal(dt, force, xis, scheme=\"average\", alpha=0.0)", time_history_modal>(
        "Modal-superposition transient: every mode integrated from rest as `q̈ + 2ξωq̇ + ω²q = φᵀf` with the\n"
        "scheme of `Model.time_history` (\"average\", \"linear\", \"hht\" with `alpha` in [-1/3, 0], which the\n"
        "others ignore), a time step\n"
        "`dt` > 0, `force` one full-DOF load vector per step (six per node, finite), `xis` one finite damping\n"
        "ratio per mode (a negative one is taken: its growth is that input's answer), checked in that order:\n"
        "the ratio count, the ratios, `dt`, then row by row. Returns `(displacements,\n"
        "velocities, accelerations)` in the full layout, row 0 the initial state. Loads and states run along\n"
        "each node's DOF axes as `mode_shape` (a turned support frame's)."),
};

}  // namespace

}  // namespace ksn::py

// Registers the class from the member table, which lives in the anonymous namespace and can
// therefore be named only in this file. No constructor is given, unlike for `Model`: a modal
// result comes out of an analysis, or out of `leading` and `up_to_frequency`, which build the
// payload directly.
KSN_PY_CLASS(ModalResult) = ksn::py::class_def<ksn::py::PyModalResult>({
    .name = "ModalResult",
    .doc = "Result of a full modal analysis (`kestrane.ModalResult`).",
    .members = ksn::py::modal_result_members,
});
