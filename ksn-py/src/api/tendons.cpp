// The Python tendon geometry classes: `Tendon` (a parabolic tendon over one bar),
// `PassageProfile` (parabolas with continuous slope through passage points) and
// `CableTrace` (a polyline tendon and its deviation forces).
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "api/cable_trace.hpp"
#include "api/tendon.hpp"
#include "core/declare.hpp"
#include "core/domain.hpp"
#include "ksn/model/prestress.hpp"
#include "ksn/model/prestress_checks.hpp"
#include "ksn/model/tendon.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

/// What a Python `PassageProfile` holds; never changed once the instance exists.
struct PyPassageProfile {
  model::PassageProfile profile;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyPassageProfile, PassageProfile)

namespace ksn::py {

namespace {

using Point2 = std::tuple<double, double>;
using Point3 = std::tuple<double, double, double>;

// --- Tendon -----------------------------------------------------------------------------

/// Refuses a tendon's own slip (`why`, when there is one), naming the tendon (its class and bar).
void refuse_if(std::string_view what, std::int64_t bar, const std::optional<std::string>& why) {
  if (why) raise_value_error(text::format("{} on bar {}: {}", what, bar, *why));
}

/// A tendon whose force and eccentricities can be tensioned, else the refusal naming the field.
model::Tendon checked_tendon(model::Tendon t) {
  refuse_if("Tendon", t.bar, model::tendon_eccentricity_error(t));
  refuse_if("Tendon", t.bar, model::tendon_force_error("force", t.force));
  return t;
}

// The engine names a non-finite or negative number itself, with the tendon's bar.
PyTendon new_tendon(std::int64_t bar, Unchecked e_start, Unchecked e_mid, Unchecked e_end, Unchecked force) {
  return PyTendon{checked_tendon({bar, e_start, e_mid, e_end, force})};
}

/// `value`, or the refusal of a result that a finite argument takes beyond the range of a
/// double, naming that argument; a non-finite argument gives its non-finite result back.
double finite_result(std::string_view callable, std::string_view name, double argument, double value) {
  if (std::isfinite(argument) && !std::isfinite(value)) {
    raise_value_error(text::format("{}: {} = {} takes the result out of the range of a double (got {})", callable, name,
                                   argument, value));
  }
  return value;
}

double sag(const PyTendon& self) { return self.record.sag(); }

double e_at(const PyTendon& self, double xi) {
  const model::Tendon& t = self.record;
  return finite_result("e_at", "xi", xi,
                       t.e_start + (4.0 * t.e_mid - 3.0 * t.e_start - t.e_end) * xi +
                           2.0 * (t.e_start - 2.0 * t.e_mid + t.e_end) * xi * xi);
}

std::tuple<double, double> end_moments(const PyTendon& self) {
  return {self.record.force * self.record.e_start, self.record.force * self.record.e_end};
}

double balancing_udl(const PyTendon& self, double length) {
  return finite_result("balancing_udl", "length", length, self.record.balancing_udl(length));
}

std::tuple<double, double> anchor_tangents(const PyTendon& self, double length) {
  if (length <= 0.0) return {0.0, 0.0};
  const model::Tendon& t = self.record;
  const auto slope = [&](double rise) { return finite_result("anchor_tangents", "length", length, rise / length); };
  return {slope(4.0 * t.e_mid - 3.0 * t.e_start - t.e_end), slope(t.e_start - 4.0 * t.e_mid + 3.0 * t.e_end)};
}

double axial_force(const PyTendon& self) { return self.record.force; }

// --- PassageProfile ---------------------------------------------------------------------

model::PassageProfile build_profile(const std::vector<Point2>& points) {
  std::vector<std::pair<double, double>> pairs;
  pairs.reserve(points.size());
  for (const auto& [x, e] : points) pairs.emplace_back(x, e);
  auto profile = model::PassageProfile::from_points(pairs);
  using Kind = model::PassageProfileError::Kind;
  if (!profile && profile.error().kind != Kind::TooSteep) raise_value_error(profile.error().message());
  // After the count and the order, which refuse a NaN abscissa by their own text: an infinite
  // abscissa or a non-finite eccentricity leaves NaN coefficients that pass every slope test.
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto [x, e] = pairs[i];
    if (!std::isfinite(x) || !std::isfinite(e)) {
      raise_value_error(text::format("passage point {} (x = {}, e = {}) is not finite", i, x, e));
    }
  }
  if (!profile) raise_value_error(profile.error().message());
  return std::move(*profile);
}

/// The first segment reaching x, else the last: the end parabolas extrapolate.
const model::ParabolaSegment& segment_at(const model::PassageProfile& p, double x) {
  for (const model::ParabolaSegment& s : p.segments) {
    if (s.x_end >= x) return s;
  }
  return p.segments.back();
}

double profile_e(const model::PassageProfile& p, double x) {
  const model::ParabolaSegment& s = segment_at(p, x);
  return s.a * x * x + s.b * x + s.c;
}

PyTendon sample(const model::PassageProfile& p, std::int64_t bar, Unchecked force) {
  refuse_if("Tendon", bar, model::tendon_force_error("force", force));
  const double first = p.segments.front().x_start;
  const double last = p.segments.back().x_end;
  return PyTendon{model::Tendon{bar, profile_e(p, first), profile_e(p, (first + last) / 2.0), profile_e(p, last), force}};
}

PyTendon from_passage_points(std::int64_t bar, std::vector<Point2> points, Unchecked force) {
  return sample(build_profile(points), bar, force);
}

PyPassageProfile new_profile(std::vector<Point2> points) { return PyPassageProfile{build_profile(points)}; }

double profile_e_at(const PyPassageProfile& self, double x) {
  return finite_result("e", "x", x, profile_e(self.profile, x));
}

double profile_slope(const PyPassageProfile& self, double x) {
  const model::ParabolaSegment& s = segment_at(self.profile, x);
  return finite_result("slope", "x", x, 2.0 * s.a * x + s.b);
}

// A NaN abscissa reaches no segment and would read as the total over all of them, an angle a
// caller cannot tell from a real one.
double profile_alpha(const PyPassageProfile& self, Real x) {
  double total = 0.0;
  for (const model::ParabolaSegment& s : self.profile.segments) {
    const auto slope = [&](double at) { return 2.0 * s.a * at + s.b; };
    if (x < s.x_end) return finite_result("alpha", "x", x, total + std::abs(slope(x) - slope(s.x_start)));
    total += std::abs(slope(s.x_end) - slope(s.x_start));
  }
  return total;
}

std::tuple<double, double> x_range(const PyPassageProfile& self) {
  return {self.profile.segments.front().x_start, self.profile.segments.back().x_end};
}

PyTendon to_tendon(const PyPassageProfile& self, std::int64_t bar, Unchecked force) {
  return sample(self.profile, bar, force);
}

// --- CableTrace -------------------------------------------------------------------------

/// A trace vertex: one that is not finite turns the segments beside it into directions of NaN
/// beside finite ones, deviation loads the analysis cannot tell from real ones.
using TraceVertex = std::tuple<Finite, Finite, Finite>;

// A negative force would turn every deviation load over, loads the analysis cannot tell from
// real ones: it is refused as a Tendon refuses it. A NaN force gives NaN deviations, which the
// analysis names.
PyCableTrace new_trace(std::int64_t bar, std::vector<TraceVertex> points, Unchecked force) {
  if (force < 0.0) refuse_if("CableTrace", bar, model::tendon_force_error("force", force));
  model::CableTrace t;
  t.bar = bar;
  t.force = force;
  t.points.reserve(points.size());
  for (const auto& [x, y, z] : points) t.points.push_back({x, y, z});
  return PyCableTrace{std::move(t)};
}

/// Unit vector from a to b; the zero vector for a segment of zero length.
std::array<double, 3> unit(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  const std::array<double, 3> d = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (n == 0.0) return {0.0, 0.0, 0.0};
  return {d[0] / n, d[1] / n, d[2] / n};
}

Point3 total_deviation(const PyCableTrace& self) {
  const auto& p = self.record.points;
  if (p.size() < 2) return {0.0, 0.0, 0.0};
  const auto first = unit(p[0], p[1]);
  const auto last = unit(p[p.size() - 2], p[p.size() - 1]);
  const double f = self.record.force;
  return {f * (last[0] - first[0]), f * (last[1] - first[1]), f * (last[2] - first[2])};
}

std::vector<std::tuple<Point3, Point3>> deviation_forces(const PyCableTrace& self) {
  std::vector<std::tuple<Point3, Point3>> out;
  for (const model::DeviationForce& d : self.record.deviation_forces()) {
    out.emplace_back(Point3{d.point[0], d.point[1], d.point[2]}, Point3{d.force[0], d.force[1], d.force[2]});
  }
  return out;
}

constexpr Member tendon_members[] = {
    method<"Tendon.sag()", sag>("Parabolic sag e_mid − (e_start + e_end)/2."),
    method<"Tendon.e_at(xi)", e_at>("Eccentricity e(ξ) at the relative abscissa `xi` (not clamped; a finite `xi` that takes e past\n"
        "the largest number is refused, a non-finite one gives a non-finite e)."),
    method<"Tendon.end_moments()", end_moments>("(P·e_start, P·e_end)."),
    method<"Tendon.balancing_udl(length)", balancing_udl>(
        "Load-balancing uniform load along local +y, −8·P·sag/L² (0 when `length` ≤ 0)."),
    method<"Tendon.anchor_tangents(length)", anchor_tangents>(
        "Tendon slopes (e′(0), e′(L)) at the anchors, per unit length ((0, 0) when `length` ≤ 0)."),
    method<"Tendon.axial_force()", axial_force>("The anchor axial compression P delivered to the concrete."),
    static_method<"Tendon.from_passage_points(bar, points, force)", from_passage_points>(
        "Build the passage-point profile through `points` [(x, e), ...] and sample it into a tendon:\n"
        "e at x_first, at the middle of the range and at x_last."),
};

constexpr Member profile_members[] = {
    method<"PassageProfile.e(x)", profile_e_at>("Eccentricity e(x) at abscissa `x` (end parabolas extrapolate)."),
    method<"PassageProfile.slope(x)", profile_slope>("Slope e′(x)."),
    method<"PassageProfile.alpha(x)", profile_alpha>(
        "Cumulative absolute angular deviation α(x) from the first passage point, rad (the friction input\n"
        "`alpha` of `TendonLosses`); past x_last, the total. A NaN `x` is refused."),
    method<"PassageProfile.x_range()", x_range>("(x_first, x_last)."),
    method<"PassageProfile.to_tendon(bar, force)", to_tendon>(
        "Sample the profile into a `Tendon` on bar `bar`: e at x_first, the middle of the range and x_last."),
};

constexpr Member trace_members[] = {
    method<"CableTrace.total_deviation()", total_deviation>(
        "Total deviation force P·(t_last − t_first) (the sum of `deviation_forces`)."),
    method<"CableTrace.deviation_forces()", deviation_forces>(
        "One ((x, y, z), (Fx, Fy, Fz)) pair per interior vertex: P·(u_out − u_in)."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(Tendon) = ksn::py::class_def<ksn::py::PyTendon>({
    .name = "Tendon",
    .doc = "A **parabolic prestressing tendon** over one bar (`kestrane.Tendon`): eccentricities along the bar's\n"
           "local +y axis at the origin, mid-span and extremity, and the effective force P, its tension (delivered\n"
           "as a compression). Local y follows the bar's roll `beta` (`Model.add_bar`): a bar along global X of a\n"
           "space model has it horizontal (+Y) unless rolled a quarter turn (beta = pi/2, local y up, +Z), so a\n"
           "deck tendon draped in the vertical plane needs its bars rolled; in a plane model local y of a bar along\n"
           "X is +Y, in the plane.\n"
           "A non-finite eccentricity, or a negative or non-finite force, is refused, naming the bar and the field; a\n"
           "tendon is tensioned only at a force P > 0 (a force of 0 waits for one: `TendonLosses.p0` at\n"
           "tensioning, or a new `Tendon`).",
    .members = ksn::py::tendon_members,
    .constructor = ksn::py::constructor<"Tendon(bar, e_start, e_mid, e_end, force)", ksn::py::new_tendon>(),
});

KSN_PY_CLASS(PassageProfile) = ksn::py::class_def<ksn::py::PyPassageProfile>({
    .name = "PassageProfile",
    .doc = "A **passage-point tendon profile** (`kestrane.PassageProfile`): parabolas with continuous slope through\n"
           "the points [(x, e), ...] (at least 3, x strictly increasing, all finite, |e′| ≤ 0.4).",
    .members = ksn::py::profile_members,
    .constructor = ksn::py::constructor<"PassageProfile(points)", ksn::py::new_profile>(),
});

KSN_PY_CLASS(CableTrace) = ksn::py::class_def<ksn::py::PyCableTrace>({
    .name = "CableTrace",
    .doc = "A **polyline tendon** (`kestrane.CableTrace`) in the host bar's local frame: points [(x, y, z), ...]\n"
           "and one constant force P, its tension: a vertex coordinate that is not finite is refused, naming it,\n"
           "and a negative force, naming the bar and the field; its deviation forces load the bar\n"
           "(`LoadCase.add_cable_trace_loads`), and the analysis judges them.",
    .members = ksn::py::trace_members,
    .constructor = ksn::py::constructor<"CableTrace(bar, points, force)", ksn::py::new_trace>(),
});
