// Fascicule 61 Titre II load systems as plain data (tonnes, metres): the system B vehicles,
// the military loads and exceptional convoys, the Bc file, the coefficients bc and bt, the
// system A law and intensity, and the dynamic amplification.
#include <cmath>
#include <optional>
#include <tuple>

#include "api/influence_line.hpp"
#include "api/keywords.hpp"
#include "api/road_traffic.hpp"
#include "api/traffic_refusals.hpp"
#include "core/declare.hpp"
#include "ksn/analysis/degressivity.hpp"
#include "ksn/analysis/fascicule61.hpp"
#include "ksn/analysis/special_vehicles.hpp"

namespace ksn::py {

namespace {

using Wheels = std::vector<std::tuple<double, double, double>>;

PatternTuple bc_truck() { return {{{0.0, 6.0}, {4.5, 12.0}, {6.0, 12.0}}, {}}; }
PatternTuple bt_tandem() { return {{{0.0, 16.0}, {1.35, 16.0}}, {}}; }
PatternTuple br_wheel() { return {{{0.0, 10.0}}, {}}; }
PatternTuple mc80() { return {{}, {{0.0, 4.9, 72.0}}}; }
PatternTuple me80() { return {{{0.0, 22.0}, {1.5, 22.0}}, {}}; }
PatternTuple mc120() { return {{}, {{0.0, 6.1, 110.0}}}; }
PatternTuple me120() { return {{{0.0, 33.0}, {1.8, 33.0}}, {}}; }
PatternTuple convoi_d() { return {{}, {{0.0, 11.0, 140.0}, {19.0, 11.0, 140.0}}}; }
PatternTuple convoi_e() { return {{}, {{0.0, 15.0, 200.0}, {33.0, 15.0, 200.0}}}; }

Wheels bc_truck_wheels() {
  return {{0.0, -1.0, 3.0}, {0.0, 1.0, 3.0}, {4.5, -1.0, 6.0}, {4.5, 1.0, 6.0}, {6.0, -1.0, 6.0}, {6.0, 1.0, 6.0}};
}
Wheels bt_tandem_wheels() { return {{0.0, -1.0, 8.0}, {0.0, 1.0, 8.0}, {1.35, -1.0, 8.0}, {1.35, 1.0, 8.0}}; }

// A distance below 10.5 m puts the trucks at their own length; a NaN one would read as the
// default, so it is refused by name.
PatternTuple bc_convoy(Omittable<Real> front_axle_distance) {
  return pattern_tuple(analysis::bc_two_truck_file(front_axle_distance.value_or(10.5)));
}

std::optional<double> coef_bc(std::uint8_t number, std::uint64_t files) {
  return analysis::fasc61_bc(check_bridge_class(number), files);
}

std::optional<double> coef_bt(std::uint8_t number) { return analysis::coef_bt(check_bridge_class(number)); }

// A loaded length is a sum of zone lengths: below 0 the law turns into an upward load (and
// meets its pole at -12 m), so it is refused by name; +inf keeps the law's limit 0.23.
double al_magnitude(Number<traffic_domain::NotNegative> loaded_length) { return analysis::al_magnitude(loaded_length); }

// A lane width that is 0 or negative gives the intensity 0; a NaN one would give the same 0, a
// figure a caller cannot tell from a real one, so it is refused by name after the law's own checks.
double system_a_intensity(std::uint8_t number, std::uint64_t loaded_lanes, double loaded_length, double lane_width) {
  const analysis::BridgeClass c = check_bridge_class(number);
  const double a2 = value_or_raise(analysis::system_a_intensity(c, loaded_lanes, loaded_length, lane_width));
  if (std::isnan(lane_width)) {
    raise_value_error(outside_domain_text("system_a_intensity", "lane_width", OutsideDomain{domain::NotNaN::text, lane_width}));
  }
  return a2;
}

// A live weight S not > 0 leaves its term out; a NaN one would leave it out too and give an
// ordinary-looking δ, so it is refused by name. A negative span or dead weight would take δ
// below 1 or past the live term's 0.6: both are refused by name.
double coef_majoration_dynamique(Number<traffic_domain::NotNegative> span_l, Number<traffic_domain::NotNegative> dead_g,
                                 Real live_s) {
  return analysis::coef_majoration_dynamique(span_l, dead_g, live_s);
}

}  // namespace

}  // namespace ksn::py

KSN_PY_FUNCTION(al_magnitude) = ksn::py::function<"al_magnitude(loaded_length)", ksn::py::al_magnitude>(
    "Fascicule 61 system A law A(l) = 36 / (l + 12) + 0.23, t/m² (Art. 4.21). A negative loaded length, which\n"
    "would give an upward load, is refused.");
KSN_PY_FUNCTION(system_a_intensity) = ksn::py::function<
    "system_a_intensity(class, loaded_lanes, loaded_length, lane_width)", ksn::py::system_a_intensity>(
    "Fascicule 61 system A lane intensity A2 = max(a1·A(l), 0.4 − 0.0002·l) · v0 / v, t/m² (Art. 4.21/4.22);\n"
    "v0 = 3.5, 3.0, 2.75 m for the classes 1, 2, 3. The a1 cell of the class and lane count is looked up\n"
    "before `loaded_length` is held finite and >= 0; a `lane_width` of 0 or below gives 0, a NaN one is refused.");
KSN_PY_FUNCTION(coef_majoration_dynamique) =
    ksn::py::function<"coef_majoration_dynamique(span_l, dead_g, live_s)", ksn::py::coef_majoration_dynamique>(
        "Dynamic amplification δ = 1 + 0.4 / (1 + 0.2 L) + 0.6 / (1 + 4 G / S) (Fasc. 61 art. 5.5; military\n"
        "loads per art. 9.6, with S the military weight); an S of 0 or below leaves the last term out, a NaN S\n"
        "is refused, and so is a negative span `span_l` or dead weight `dead_g`.");
KSN_PY_FUNCTION(coef_bc) = ksn::py::function<"coef_bc(class, files)", ksn::py::coef_bc>(
    "Fascicule 61 art. 5.22 coefficient bc for the bridge class and the loaded files (None for an empty cell).");
KSN_PY_FUNCTION(coef_bt) = ksn::py::function<"coef_bt(class)", ksn::py::coef_bt>(
    "Fascicule 61 art. 5.42 coefficient bt: 1.0 (class 1), 0.9 (class 2), None (class 3).");
KSN_PY_FUNCTION(bc_truck) = ksn::py::function<"bc_truck()", ksn::py::bc_truck>(
    "One Bc truck (art. 5.21): 6 t + 4.5 m + 12 t + 1.5 m + 12 t.");
KSN_PY_FUNCTION(bc_convoy) = ksn::py::function<"bc_convoy(front_axle_distance=10.5)", ksn::py::bc_convoy>(
    "Two Bc trucks in one file, the second front axle at `max(front_axle_distance, 10.5)` m (a NaN distance is\n"
    "refused).");
KSN_PY_FUNCTION(bc_truck_wheels) = ksn::py::function<"bc_truck_wheels()", ksn::py::bc_truck_wheels>(
    "One Bc truck as `(dx, dy, load)` wheels for `InfluenceSurface` placement. The pattern is asymmetric: use\n"
    "`InfluenceSurface.convoy` so that both travel senses (`SENS`) are tried.");
KSN_PY_FUNCTION(br_wheel) = ksn::py::function<"br_wheel()", ksn::py::br_wheel>("The isolated 10 t Br wheel (art. 5.3).");
KSN_PY_FUNCTION(bt_tandem) = ksn::py::function<"bt_tandem()", ksn::py::bt_tandem>(
    "One Bt tandem (art. 5.41): two 16 t axles 1.35 m apart.");
KSN_PY_FUNCTION(bt_tandem_wheels) = ksn::py::function<"bt_tandem_wheels()", ksn::py::bt_tandem_wheels>(
    "One Bt tandem as `(dx, dy, load)` wheels (8 t per wheel).");
KSN_PY_FUNCTION(mc80) = ksn::py::function<"mc80()", ksn::py::mc80>(
    "Mc 80 tracked vehicle (art. 9.21): 72 t over 4.90 m.");
KSN_PY_FUNCTION(mc120) = ksn::py::function<"mc120()", ksn::py::mc120>(
    "Mc 120 tracked vehicle (art. 9.31): 110 t over 6.10 m.");
KSN_PY_FUNCTION(me80) = ksn::py::function<"me80()", ksn::py::me80>(
    "Me 80 axle group (art. 9.22): two 22 t axles 1.50 m apart.");
KSN_PY_FUNCTION(me120) = ksn::py::function<"me120()", ksn::py::me120>(
    "Me 120 axle group (art. 9.32): two 33 t axles 1.80 m apart.");
KSN_PY_FUNCTION(convoi_d) = ksn::py::function<"convoi_d()", ksn::py::convoi_d>(
    "Convoi-type D (art. 10.2): two 140 t / 11 m trailers, axes 19 m apart. δ = 1 (art. 10.5).");
KSN_PY_FUNCTION(convoi_e) = ksn::py::function<"convoi_e()", ksn::py::convoi_e>(
    "Convoi-type E (art. 10.3): two 200 t / 15 m trailers, axes 33 m apart. δ = 1 (art. 10.5).");
