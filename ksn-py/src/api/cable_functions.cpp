// The single-cable module functions (catenary, tension control, Ernst stiffness, hanger
// length, cable element in space) and the classes of their solved states, whose derived
// values (tensions, flexibility, stiffness, positions) are computed from the stored record.
#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "api/cable_element.hpp"
#include "core/declare.hpp"
#include "core/error.hpp"
#include "ksn/analysis/form_finding_error.hpp"
#include "ksn/elements/cable_ernst.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

using Pair = std::tuple<double, double>;
using Matrix2 = std::tuple<Pair, Pair>;
using Point = std::tuple<double, double, double>;

/// The value of a cable-kernel outcome, or ValueError with its text (no prefix).
template <class T>
T take(std::expected<T, elements::CableError> outcome) {
  // The error is raised before the value is read, so callers can use the result directly and need
  // no test of their own.
  if (!outcome) raise_value_error(outcome.error().message());
  // The outcome was taken by value, so its content can be moved out, which spares copies of
  // members such as the note of the Ernst stiffness.
  return std::move(*outcome);
}

// The solver options are default-constructed here, in the tension control and in the element
// solve, so scripts cannot tune the iteration.
PyCableEndForces cable_catenary(Unchecked dx, Unchecked dz, Unchecked l0, Unchecked ea, Unchecked w) {
  return PyCableEndForces{take(elements::solve_catenary(dx, dz, l0, ea, w, elements::CatenaryOptions{}))};
}

// The unknown is the unstrained length, so it is returned first, ahead of the solved state that
// belongs to it.
std::tuple<double, PyCableEndForces> cable_tension_control(Unchecked dx, Unchecked dz, Unchecked ea, Unchecked w,
                                                           std::optional<Unchecked> h, std::optional<Unchecked> t1,
                                                           std::optional<Unchecked> t2) {
  using Measure = elements::TensionTarget::Measure;
  // Each `has_value()` counts as 0 or 1, so the sum is the number of targets given. With `h` and
  // `t2` it is 2 and the call is refused, as it is with none.
  if (h.has_value() + t1.has_value() + t2.has_value() != 1) {
    raise_value_error("give exactly one tension target: h=, t1= or t2=");
  }
  // The last branch reads `*t2` without a test. That holds only because the count above has proved
  // that exactly one target is present.
  const elements::TensionTarget target = h    ? elements::TensionTarget{Measure::H, *h}
                                         : t1 ? elements::TensionTarget{Measure::T1, *t1}
                                              : elements::TensionTarget{Measure::T2, *t2};
  elements::TensionControlResult r =
      take(elements::tension_control_l0(dx, dz, target, ea, w, elements::CatenaryOptions{}));
  return {r.l0, PyCableEndForces{r.forces}};
}

// An omitted `dz` reaches the engine as an empty optional and selects the level-chord formula.
// With w = 100, lc = 50 and h = 25000 the sag parameter is 0.2, above 0.1, so a note comes back
// too. An empty note becomes None.
std::tuple<double, double, std::optional<std::string>> cable_k_comb(Unchecked ea, Unchecked lc, Unchecked w, Unchecked h,
                                                                   std::optional<Unchecked> dz) {
  elements::ErnstStiffness k = take(elements::ernst_combined_stiffness(ea, lc, w, h, dz));
  return {k.k_comb, k.sag_parameter, std::move(k.note)};
}

/// The layout refusal `reason`, followed by the argument it names and its value (the tension and
/// the weight share one reason).
[[noreturn]] void hanger_refused(const char* reason, const char* name, double value) {
  // The text is built inside the form-finding error so that a hanger refused here reads like one
  // refused by the layout code. A call with ea = -1 carries the detail "(ea = -1)".
  raise_value_error(analysis::FormFindingError{
      analysis::FormFindingError::BadUelmLayout{text::format("{} ({} = {})", reason, name, value)}}
                        .message());
}

// The order of the tests is part of the documented behaviour, and `ea` must be proved positive
// before it is used as a divisor. When several arguments are bad, the first in that order is
// named.
double hanger_l0(Unchecked lg, Unchecked t_bot, Unchecked w, Unchecked ea) {
  // The condition is written as a negated "is good", so NaN and both infinities fail it along with
  // zero and negatives.
  if (!(std::isfinite(lg) && lg > 0.0)) hanger_refused("hanger geometric length must be finite and > 0", "lg", lg);
  if (!(std::isfinite(ea) && ea > 0.0)) hanger_refused("hanger EA must be > 0", "ea", ea);
  // This is the stretch factor at the bottom end: 1 without tension, above 1 in tension, and 0
  // when t_bot = -ea. A NaN or infinite `t_bot` passes through harmlessly, because the next test
  // looks at `t_bot` itself.
  const double m = 1.0 + t_bot / ea;
  // A bottom compression of EA or more would squeeze the hanger to nothing: no length fits.
  if (!(std::isfinite(t_bot) && m > 0.0)) hanger_refused("hanger tension/weight out of range", "t_bot", t_bot);
  // Zero is accepted here, unlike for `lg` and `ea`: a weightless hanger is a valid case.
  if (!(std::isfinite(w) && w >= 0.0)) hanger_refused("hanger tension/weight out of range", "w", w);
  // Without weight the stretch is uniform and the length is a plain quotient: lg = 10 with t_bot /
  // ea = 0.001 gives about 9.990. The general formula has the same limit, 2 lg / (m + m).
  if (w == 0.0) return lg / (t_bot / ea + 1.0);
  // The root of c L0² + m L0 − lg = 0 in the form without cancellation: it tends to lg / m
  // as the weight vanishes.
  const double c = w / (2.0 * ea);
  // With m, c and lg all positive, the root is real and the divisor cannot be zero. The usual form
  // (-m + sqrt(...)) / (2c) would subtract two nearly equal numbers for a light cable. For m = 1,
  // c = 0.01 and lg = 10 the result is 20 / 2.1832 = 9.161, and 0.01 · 9.161² + 9.161 gives back
  // 10.
  return 2.0 * lg / (m + std::sqrt(m * m + 4.0 * c * lg));
}

// The engine names a non-finite end coordinate itself.
using PointArg = std::tuple<Unchecked, Unchecked, Unchecked>;

// The tuples are only repacked as vectors, in global x, y, z order.
PyCableElementForces solve_cable_element(PointArg p1, PointArg p2, Unchecked l0, Unchecked ea, Unchecked w) {
  const auto vec = [](const PointArg& p) { return model::Vec3{std::get<0>(p), std::get<1>(p), std::get<2>(p)}; };
  return PyCableElementForces{
      take(elements::solve_cable_element_3d(vec(p1), vec(p2), l0, ea, w, elements::CatenaryOptions{}))};
}

// CableEndForces.

double v2_of(const elements::CableEndForces& r) { return r.v1 + r.w * r.l0; }

// `h` and `v1` are the stored unknowns of the solution, and the other tensions follow from them.
// For a level cable with w = 10 and l0 = 10, v1 is -50 and v2 is -50 + 100 = 50; with h = 120 both
// end tensions are 130.
double end_h(const PyCableEndForces& self) { return self.record.h; }
double end_v1(const PyCableEndForces& self) { return self.record.v1; }
double end_v2(const PyCableEndForces& self) { return v2_of(self.record); }
double end_t1(const PyCableEndForces& self) { return std::hypot(self.record.h, self.record.v1); }
double end_t2(const PyCableEndForces& self) { return std::hypot(self.record.h, v2_of(self.record)); }
double end_l0(const PyCableEndForces& self) { return self.record.l0; }
std::uint64_t end_iters(const PyCableEndForces& self) { return self.record.iters; }
std::string end_regime(const PyCableEndForces& self) {
  return std::string(elements::cable_regime_name(self.record.regime));
}
bool end_taut_series(const PyCableEndForces& self) { return self.record.taut_series; }

Pair force_end1(const PyCableEndForces& self) { return {self.record.h, self.record.v1}; }
// Both components change sign because the cable pulls this anchor back towards end 1. The two end
// forces add up to (0, -w l0), the weight of the cable, which is a quick check after any change of
// sign here.
Pair force_end2(const PyCableEndForces& self) { return {-self.record.h, -v2_of(self.record)}; }

// The closure is evaluated again at the solved state on every call, so the derivatives below
// belong to the stored forces and nothing is cached.
elements::CatenaryClosure closure_of(const elements::CableEndForces& r) {
  return elements::catenary_closure(r.h, r.v1, r.l0, r.ea, r.w);
}

// With the ends fixed, the change of span caused by dl0 must be cancelled by the end forces: F ·
// (dh, dv1) = -(a, b), solved with the inverse of the symmetric 2x2 flexibility. For f11 = 2, f12
// = 1, f22 = 3, a = 1 and b = 0 the determinant is 5 and the result is (-0.6, 0.2).
Pair d_dl0(const PyCableEndForces& self) {
  const elements::CatenaryClosure c = closure_of(self.record);
  const double det = c.f11 * c.f22 - c.f12 * c.f12;
  const double a = c.dx_dl0;
  const double b = c.dz_dl0;
  return {-(c.f22 * a - c.f12 * b) / det, -(c.f11 * b - c.f12 * a) / det};
}

// The closure provides one off-diagonal term, which fills both places, so the matrix is symmetric
// by construction.
Matrix2 flexibility(const PyCableEndForces& self) {
  const elements::CatenaryClosure c = closure_of(self.record);
  return {{c.f11, c.f12}, {c.f12, c.f22}};
}

// The inverse swaps the diagonal terms and negates the others: ((2, 1), (1, 3)) becomes ((0.6,
// -0.2), (-0.2, 0.4)).
Matrix2 stiffness(const PyCableEndForces& self) {
  const elements::CatenaryClosure c = closure_of(self.record);
  const double det = c.f11 * c.f22 - c.f12 * c.f12;
  return {{c.f22 / det, -c.f12 / det}, {-c.f12 / det, c.f11 / det}};
}

// The stretch from end 1 to `s` is itself a catenary with the same `h` and `v1` at its start, so
// the closure is simply evaluated with `s` in place of the full length. At s = l0 it returns the
// solved chord, within the solver's tolerance. No range test is made on `s`.
Pair position_at(const PyCableEndForces& self, double s) {
  const elements::CableEndForces& r = self.record;
  const elements::CatenaryClosure c = elements::catenary_closure(r.h, r.v1, s, r.ea, r.w);
  return {c.dx, c.dz};
}

double stretched_length(const PyCableEndForces& self) { return self.record.stretched_length(); }

// CableElementForces.

Point point_of(const model::Vec3& v) { return {v.x, v.y, v.z}; }

Point element_f1(const PyCableElementForces& self) { return point_of(self.record.f1); }
Point element_f2(const PyCableElementForces& self) { return point_of(self.record.f2); }
double element_dxh(const PyCableElementForces& self) { return self.record.dxh; }

// The values repeat the formulas of the `CableEndForces` properties for the in-plane state.
// Scripts unpack this tuple by position, so its order is fixed.
std::tuple<double, double, double, double, double> element_plane(const PyCableElementForces& self) {
  const elements::CableEndForces& r = self.record.end_forces;
  const double v2 = v2_of(r);
  return {r.h, r.v1, v2, std::hypot(r.h, r.v1), std::hypot(r.h, v2)};
}

// The compiler cannot deduce N from an array of N · N entries, so callers state it, as in
// `rows_of<3>`.
template <std::size_t N>
std::vector<std::vector<double>> rows_of(const std::array<double, N * N>& m) {
  std::vector<std::vector<double>> out(N);
  // Row i takes the entries from i · N up to, but not including, (i + 1) · N: for N = 3 the second
  // row is entries 3, 4 and 5. This relies on the engine storing its matrices row by row.
  for (std::size_t i = 0; i < N; ++i) out[i].assign(m.begin() + i * N, m.begin() + (i + 1) * N);
  return out;
}

std::vector<std::vector<double>> k_node(const PyCableElementForces& self) {
  return rows_of<3>(elements::cable_node_stiffness(self.record));
}

// The engine computes the 36 entries from the solved record at each call; keep the result when
// assembling several times.
std::vector<std::vector<double>> k_pair(const PyCableElementForces& self) {
  return rows_of<6>(elements::cable_element_stiffness(self.record));
}

// The cheap readings are properties, while the derivatives and positions are methods and evaluate
// the closure when called.
constexpr Member end_forces_members[] = {
    property<"CableEndForces.h", end_h>("Horizontal tension H."),
    property<"CableEndForces.v1", end_v1>("Vertical tension component at end 1."),
    property<"CableEndForces.v2", end_v2>("Vertical tension component at end 2: v1 + w l0."),
    property<"CableEndForces.t1", end_t1>("Tension magnitude at end 1: hypot(h, v1)."),
    property<"CableEndForces.t2", end_t2>("Tension magnitude at end 2: hypot(h, v1 + w l0)."),
    property<"CableEndForces.l0", end_l0>("Unstrained length."),
    property<"CableEndForces.iters", end_iters>("Newton iterations used."),
    property<"CableEndForces.regime", end_regime>("\"exact\" or \"linear_surrogate\"."),
    property<"CableEndForces.taut_series", end_taut_series>(
        "Whether the taut-limit series branch of the closure evaluated the final state."),
    method<"CableEndForces.force_end1()", force_end1>("(h, v1): the force of the cable on anchor 1."),
    method<"CableEndForces.force_end2()", force_end2>("(-h, -(v1 + w l0)): the force of the cable on anchor 2."),
    method<"CableEndForces.d_dl0()", d_dl0>("(dh/dl0, dv1/dl0) with both ends held in place."),
    method<"CableEndForces.flexibility()", flexibility>(
        "((f11, f12), (f21, f22)) = d(lx, lz)/d(h, v1), symmetric."),
    method<"CableEndForces.stiffness()", stiffness>("The inverse of `flexibility()`."),
    method<"CableEndForces.position_at(s)", position_at>(
        "Position (x, z) relative to end 1 of the point at unstrained coordinate `s` (outside [0, l0] the\n"
        "same catenary is extrapolated)."),
    method<"CableEndForces.stretched_length()", stretched_length>("Length of the loaded (stretched) cable."),
};

constexpr Member element_forces_members[] = {
    property<"CableElementForces.f1", element_f1>("Global force (fx, fy, fz) of the cable on the anchor at p1."),
    property<"CableElementForces.f2", element_f2>("Global force (fx, fy, fz) of the cable on the anchor at p2."),
    property<"CableElementForces.dxh", element_dxh>("Horizontal chord length."),
    method<"CableElementForces.plane()", element_plane>("(h, v1, v2, t1, t2) of the in-plane state."),
    method<"CableElementForces.k_node()", k_node>(
        "3x3 global tangent of one node, the out-of-plane pendulum term included, row by row."),
    method<"CableElementForces.k_pair()", k_pair>("6x6 two-node global tangent [[K, -K], [-K, K]], row by row."),
};

}  // namespace

}  // namespace ksn::py

// Both classes have no constructor entry; their instances come from the functions registered
// below.
KSN_PY_CLASS(CableEndForces) = ksn::py::class_def<ksn::py::PyCableEndForces>({
    .name = "CableEndForces",
    .doc = "A solved planar elastic catenary (x horizontal from end 1 to end 2, z up); read-only.",
    .members = ksn::py::end_forces_members,
});

KSN_PY_CLASS(CableElementForces) = ksn::py::class_def<ksn::py::PyCableElementForces>({
    .name = "CableElementForces",
    .doc = "A solved elastic-catenary cable element between two points in space; read-only.",
    .members = ksn::py::element_forces_members,
});

KSN_PY_FUNCTION(cable_catenary) = ksn::py::function<"cable_catenary(dx, dz, l0, ea, w)", ksn::py::cable_catenary>(
    "End forces of an elastic catenary of unstrained length `l0`, axial rigidity `ea` and weight `w` per\n"
    "unstrained length over the chord dx (> 0, horizontal) and dz (up positive). Returns `CableEndForces`.");

// The three `None` defaults arrive as empty optionals, which is what the count of targets relies
// on.
KSN_PY_FUNCTION(cable_tension_control) =
    ksn::py::function<"cable_tension_control(dx, dz, ea, w, h=None, t1=None, t2=None)", ksn::py::cable_tension_control>(
        "The unstrained length at which the cable over (dx, dz) carries exactly one target: the horizontal\n"
        "tension `h`, or the end tension `t1` or `t2`. Returns (l0, `CableEndForces`).");

// For a chord of 50 with a rise of 30, Lh is 40 and h = 20 gives a chord tension of 25. Leaving
// `dz` out there would overstate the sag effect by 1.25^5, about 3.05 times.
KSN_PY_FUNCTION(cable_k_comb) = ksn::py::function<"cable_k_comb(ea, lc, w, h, dz=None)", ksn::py::cable_k_comb>(
    "Ernst equivalent chord stiffness of a cable of chord `lc` under horizontal tension `h`: returns\n"
    "(k_comb, sag parameter w*lc/h, note or None); the note warns when the sag parameter exceeds 0.1.\n"
    "`dz` is the chord's vertical projection (rise, |dz| < lc): the sag term is then that of the\n"
    "inclined chord, 12*T^3/(w^2*Lh^2*lc) with T = h*lc/Lh the chord tension and Lh the horizontal\n"
    "projection. Without `dz` the chord is taken as level, which overstates the sag of an inclined\n"
    "chord (by 1/cos^5 of its inclination). A linear surrogate: within half a percent of the exact\n"
    "catenary chord stiffness while the sag parameter stays below 0.2.");

KSN_PY_FUNCTION(hanger_l0) = ksn::py::function<"hanger_l0(lg, t_bot, w, ea)", ksn::py::hanger_l0>(
    "Unstrained length L0 of a vertical elastic hanger of geometric length `lg` with bottom tension\n"
    "`t_bot` and weight `w` per length: the root of lg = L0 + (t_bot*L0 + w*L0^2/2)/ea. Refused in this order,\n"
    "each naming the argument and its value: `lg` not finite and > 0, `ea` not finite and > 0, `t_bot` not\n"
    "finite or squeezing the hanger to nothing (t_bot <= -ea), `w` not finite and >= 0.");

// Unlike `cable_catenary`, this takes end points instead of spans, and its forces and stiffness
// are in global axes.
KSN_PY_FUNCTION(solve_cable_element) =
    ksn::py::function<"solve_cable_element(p1, p2, l0, ea, w)", ksn::py::solve_cable_element>(
        "One elastic-catenary cable between the global points `p1` and `p2` (3-tuples). Returns\n"
        "`CableElementForces`.");
