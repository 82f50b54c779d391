// The Python flutter classes: `FlutterSweep` (its count checked against the cap, the rest when
// used), `AeroDerivatives` (a checked table or the flat plate) and the read-only `FlutterResult`.
#include <cstdint>
#include <expected>
#include <string>
#include <tuple>
#include <vector>

#include "api/flutter_records.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

using RowTuple =
    std::tuple<Unchecked, Unchecked, Unchecked, Unchecked, Unchecked, Unchecked, Unchecked, Unchecked, Unchecked>;

// Stores the sweep and refuses only an excessive interval count. The two speeds are not compared,
// so a reversed or empty range is accepted here and left to the analysis that uses the sweep.
std::expected<PyFlutterSweep, analysis::WindError> new_flutter_sweep(Unchecked u_min, Unchecked u_max,
                                                                     std::uint64_t n_intervals) {
  // The count alone is checked here, so a sweep no run could finish is refused at once.
  if (n_intervals > analysis::kMaxFlutterIntervals) {
    // The engine's own check supplies the error, so the wording is the same as elsewhere. It is
    // asked only above the cap: with the 1e6 stated in the class text, 1000000 skips this call and
    // 1000001 reaches it. Any other objection to a count is not raised at this point.
    if (auto ok = analysis::check_flutter_intervals(n_intervals); !ok) return std::unexpected(ok.error());
  }
  // The inner braces fill the engine record by position: lower speed, upper speed, count. From 10
  // to 60 m/s with 50 intervals, the steps are 1 m/s.
  return PyFlutterSweep{{u_min, u_max, n_intervals}};
}

// Builds the engine's table from the Python rows and has it checked before an instance exists.
// Unlike a sweep, a table the engine refuses therefore fails at construction and not at first use.
std::expected<PyAeroDerivatives, analysis::WindError> derivatives_tabulated(std::vector<RowTuple> rows) {
  analysis::TabulatedDerivatives table;
  table.rows.reserve(rows.size());
  // The nine names follow the column order documented for the tuple, and the braces below pass
  // them on in that same order. All columns have one type, so the compiler would not notice two of
  // them exchanged.
  for (const auto& [k, h1, h2, h3, h4, a1, a2, a3, a4] : rows) {
    table.rows.push_back({k, h1, h2, h3, h4, a1, a2, a3, a4});
  }
  // The check below takes the general derivative source, not a bare table, so the table is wrapped
  // first. It is moved, and table must not be read after this line.
  analysis::AeroDerivatives derivs{std::move(table)};
  // Only the refusal matters here; the value of a successful check is dropped. The check has to
  // precede the move in the return statement, which empties derivs.
  if (auto ok = analysis::tabulated_flutter_derivatives(derivs); !ok) return std::unexpected(ok.error());
  return PyAeroDerivatives{std::move(derivs)};
}

// There is no input to refuse, so this returns the payload directly and not an expected. The inner
// braces build the engine's derivative source from the flat-plate alternative.
PyAeroDerivatives derivatives_flat_plate() { return PyAeroDerivatives{{analysis::FlatPlateDerivatives{}}}; }

// This getter and those below read the finished record and compute nothing. omega and freq
// describe one oscillation in two units, ω = 2π·f: 3.14 rad/s goes with 0.5 Hz.
double result_u_cr(const PyFlutterResult& self) { return self.record.u_cr; }
double result_omega(const PyFlutterResult& self) { return self.record.omega; }
double result_freq(const PyFlutterResult& self) { return self.record.freq; }
std::uint64_t result_mode(const PyFlutterResult& self) { return self.record.mode; }
double result_damping_ratio(const PyFlutterResult& self) { return self.record.damping_ratio; }
// Only Divergence is tested, and every other value reads as "flutter". An enumerator added to the
// engine would be reported as flutter until it gets its own branch here.
std::string result_instability(const PyFlutterResult& self) {
  return self.record.instability == analysis::Instability::Divergence ? "divergence" : "flutter";
}

// Both entries are static methods that create an instance. As an example of the table lookup, h1 =
// 2 at k = 0.5 and h1 = 4 at k = 1.0 give 3 at k = 0.75, and 2 for any k below 0.5 if that is the
// first row.
constexpr Member aero_derivatives_members[] = {
    static_method<"AeroDerivatives.tabulated(rows)", derivatives_tabulated>(
        "Scanlan derivatives from rows `(k, h1, h2, h3, h4, a1, a2, a3, a4)` in strictly ascending reduced\n"
        "frequency `k = B omega / U`, interpolated linearly and held constant outside the table, in Scanlan's\n"
        "convention: lift along the heave h, moment along the twist, a positive twist turning the leading edge\n"
        "against h (h down and nose-up as published, or h up and nose-down). The strips take h along the lift\n"
        "and the twist about the bar axis, which is that pairing whichever end a bar is drawn from: for a\n"
        "deck along X under wind along +Y, h up and the twist nose-down, the sense in which the buffeting\n"
        "moment is positive."),
    static_method<"AeroDerivatives.flat_plate()", derivatives_flat_plate>(
        "The thin flat plate's derivatives from Theodorsen's function (elastic axis at mid-chord), in the\n"
        "convention of `tabulated` (H3 < 0, A1 > 0)."),
};

// The zeros described for a divergence are meaningful values, not missing ones, so a script should
// read instability before it interprets omega, freq or damping_ratio.
constexpr Member flutter_result_members[] = {
    property<"FlutterResult.u_cr", result_u_cr>(
        "Critical wind speed `U_cr` (m/s): the lower of the flutter and the static divergence speed."),
    property<"FlutterResult.omega", result_omega>("Coupled flutter circular frequency `ω` (0 at a divergence)."),
    property<"FlutterResult.freq", result_freq>("Coupled flutter frequency (Hz; 0 at a divergence)."),
    property<"FlutterResult.mode", result_mode>(
        "Index, in the whole modal basis, of the mode carrying the most of the critical root's strain energy\n"
        "(frequency times modal amplitude in its shape at `u_cr`): it follows from the root alone, the same\n"
        "for every sweep and thread count. Where two modes share that energy within a few per cent (a root\n"
        "where two branches meet, such as heave and torsion of a section coupling at flutter), the name is\n"
        "the larger share however slight, and both modes take part alike. At a divergence, the mode with the\n"
        "largest modal amplitude in the divergence shape."),
    property<"FlutterResult.damping_ratio", result_damping_ratio>(
        "Damping ratio of that branch's root at `u_cr` (≈ 0: the speed is refined to its zero crossing;\n"
        "0 at a divergence, whose root passes through zero)."),
    property<"FlutterResult.instability", result_instability>(
        "\"flutter\" (a branch's damping crosses zero) or \"divergence\" (the still deck's stiffness under\n"
        "the wind turns singular)."),
};

}  // namespace

}  // namespace ksn::py

// No constructor is listed; instances come from the two static methods, so each one holds either a
// table that passed the check or the flat plate.
KSN_PY_CLASS(AeroDerivatives) = ksn::py::class_def<ksn::py::PyAeroDerivatives>({
    .name = "AeroDerivatives",
    .doc = "The Scanlan flutter-derivative source (`kestrane.AeroDerivatives`): a table or the flat plate.",
    .members = ksn::py::aero_derivatives_members,
});

// Has a constructor but no members, so the range cannot be read back through this definition.
KSN_PY_CLASS(FlutterSweep) = ksn::py::class_def<ksn::py::PyFlutterSweep>({
    .name = "FlutterSweep",
    .doc = "A flutter wind-speed sweep range (`kestrane.FlutterSweep`): `n_intervals` equal steps from `u_min` to\n"
           "`u_max`, at most 1e6 intervals: the longest steps the branches are followed in, halved where a root\n"
           "would otherwise take another's, so that the critical speed does not depend on them.",
    .constructor = ksn::py::constructor<"FlutterSweep(u_min, u_max, n_intervals)", ksn::py::new_flutter_sweep>(),
});

// Lists getters only and no constructor, since a result comes out of an analysis.
KSN_PY_CLASS(FlutterResult) = ksn::py::class_def<ksn::py::PyFlutterResult>({
    .name = "FlutterResult",
    .doc = "The critical-flutter result (`kestrane.FlutterResult`): the critical speed and which instability\n"
           "it is, flutter or static divergence.",
    .members = ksn::py::flutter_result_members,
});
