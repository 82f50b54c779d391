// Module functions of single prestress losses in closed form: friction, anchorage set-back
// (unbounded, bounded by the tendon length, single or double end), elastic shortening,
// thermal loss, EN 1992-1-1 steel relaxation and its increment, and the deferred loss.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "api/keywords.hpp"
#include "core/body_domain.hpp"
#include "core/declare.hpp"
#include "core/domain.hpp"
#include "ksn/model/prestress.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

/// `value`, or the refusal of a loss that its finite inputs take out of the range of a double;
/// a non-finite input gives its non-finite loss back.
double finite_loss(std::string_view callable, double value, std::initializer_list<double> inputs) {
  const bool finite_inputs = std::all_of(inputs.begin(), inputs.end(), [](double v) { return std::isfinite(v); });
  if (finite_inputs && !std::isfinite(value)) {
    raise_value_error(
        text::format("{}: the inputs take the result out of the range of a double (got {})", callable, value));
  }
  return value;
}

/// A draw-in on a tendon without length has nothing to absorb the slip; a NaN length is
/// refused with it rather than left without a defined result.
void check_drawin_length(double ep, double delta, double l) {
  if (ep > 0.0 && delta > 0.0 && !(l > 0.0)) {
    raise_value_error(text::format(
        "anchorage set-back: draw-in delta = {} requested on a tendon of non-positive length l = {} (no geometry "
        "to absorb the slip)",
        delta, l));
  }
}

// A friction coefficient, a steel modulus or a creep coefficient: a negative one would make
// friction add force to the tendon, or turn a loss into a gain; NaN passes, to come back as a NaN
// force or loss.
using FrictionCoefficient = Number<domain::NotBelowZero>;
using SteelModulus = Number<domain::NotBelowZero>;

// With mu, k >= 0 the exponent is never positive: the force never exceeds the jacking force.
double friction_force(double p0, FrictionCoefficient mu, double alpha, FrictionCoefficient k, double s) {
  return p0 * std::exp(-(k * std::max(s, 0.0) + mu * std::abs(alpha)));
}

std::tuple<double, double> anchorage_setback(double ep, double delta, double p_slope) {
  if (ep <= 0.0 || delta <= 0.0 || p_slope <= 0.0) return {0.0, 0.0};
  const double omega = std::sqrt(ep * delta / p_slope);
  const auto finite = [&](double v) { return finite_loss("anchorage_setback", v, {ep, delta, p_slope}); };
  return {finite(omega), finite(model::anchorage_wedge_loss(p_slope, omega))};
}

// The length is checked here: a NaN one is refused with the draw-in text, and an infinite one is
// the unbounded tendon of the wedge regime. A NaN slope would read as the full-length regime over
// the whole tendon, a regime and a reach that read as real beside the NaN loss.
std::tuple<std::string, double, double> anchorage_setback_bounded(double ep, double delta, double p_slope, double l) {
  check_drawin_length(ep, delta, l);
  if (ep <= 0.0 || delta <= 0.0) return {"wedge", 0.0, 0.0};
  // Past the draw-in tests every number is read: a NaN one would still name a regime and give the
  // tendon's length as the slipped zone, an answer that reads as real.
  const std::pair<const char*, double> read[] = {{"ep", ep}, {"delta", delta}, {"p_slope", p_slope}};
  for (const auto& [name, value] : read) {
    if (std::isnan(value)) raise_value_error(text::format("anchorage_setback_bounded: {} must be a number, got NaN", name));
  }
  const auto finite = [&](double v) { return finite_loss("anchorage_setback_bounded", v, {ep, delta, p_slope, l}); };
  const double p = std::max(p_slope, 0.0);
  if (p > 0.0) {
    const double omega = std::sqrt(ep * delta / p);
    if (l > omega) return {"wedge", omega, finite(model::anchorage_wedge_loss(p, omega))};
  }
  // No friction, or a slipped zone that reaches the dead end: the loss spreads over the
  // whole tendon.
  return {"full_length", l, finite(p * l + ep * delta / l)};
}

std::tuple<double, double, double, double, bool> anchorage_setback_double_end(double ep, double delta,
                                                                             double p_slope, double l,
                                                                             std::string ends) {
  const model::AnchorageEnds code = parse_anchorage_ends(ends);
  check_drawin_length(ep, delta, l);
  // The law reads a NaN slope as no friction, an answer for a slope of 0, and a NaN modulus or
  // draw-in as a set-back of NaN beside the reach and overlap of a real one.
  require<domain::NotNaN>("anchorage_setback_double_end", "ep", ep);
  require<domain::NotNaN>("anchorage_setback_double_end", "delta", delta);
  require<domain::NotNaN>("anchorage_setback_double_end", "p_slope", p_slope);
  const auto r = model::anchorage_setback_bounded(ep, delta, p_slope, l, code);
  if (!r) raise_value_error(r.error().message());
  const auto finite = [&](double v) {
    return finite_loss("anchorage_setback_double_end", v, {ep, delta, p_slope, l});
  };
  return {finite(r->dsigma_origin), r->omega_origin, finite(r->dsigma_extremity), r->omega_extremity, r->overlap};
}

double elastic_shortening_loss(SteelModulus ep, double ec, double sigma_c) {
  if (ec <= 0.0) return 0.0;
  return finite_loss("elastic_shortening_loss", (ep / ec) * sigma_c, {ep, ec, sigma_c});
}

// A negative dtheta keeps its meaning: the concrete cools, and the loss is a gain.
double thermal_prestress_loss(SteelModulus ep, double alpha_b, double dtheta, double lambda) {
  return finite_loss("thermal_prestress_loss", (1.0 - lambda) * (ep * alpha_b * dtheta),
                     {ep, alpha_b, dtheta, lambda});
}

/// The relaxation law, nothing without a positive stress and strength.
double relaxation(model::RelaxationClass cls, double t_hours, double sigma_pi, double fpk) {
  if (t_hours <= 0.0 || sigma_pi <= 0.0 || fpk <= 0.0) return 0.0;
  return model::relaxation_loss(cls, sigma_pi, fpk, t_hours);
}

double ec2_relaxation(std::string relax_class, double t_hours, double sigma_pi, double fpk) {
  return finite_loss("ec2_relaxation", relaxation(parse_relaxation_class(relax_class), t_hours, sigma_pi, fpk),
                     {t_hours, sigma_pi, fpk});
}

double relaxation_increment(std::string relax_class, double sigma_pi, double fpk, double cum_loss, double dt,
                            std::optional<double> seuil_relax) {
  const model::RelaxationClass cls = parse_relaxation_class(relax_class);
  // A stress or strength not > 0 relaxes nothing; a NaN one would read so and give 0.
  require<domain::NotNaN>("relaxation_increment", "sigma_pi", sigma_pi);
  require<domain::NotNaN>("relaxation_increment", "fpk", fpk);
  // A threshold that is not a number leaves the time, and so the loss, NaN.
  double t_max = 1e9;
  if (seuil_relax) t_max = *seuil_relax <= 0.0 ? 500000.0 : *seuil_relax;
  // The loss already incurred becomes an elapsed time on the class's curve.
  const double t_eq = model::relaxation_equivalent_time(cls, sigma_pi, fpk, cum_loss, seuil_relax);
  double f = 0.0;
  if (sigma_pi > 0.0 && fpk > 0.0) {
    const double t = std::max(dt, 0.0) + t_eq;
    f = relaxation(cls, std::isnan(t_max) ? t_max : std::min(t, t_max), sigma_pi, fpk);
  }
  return finite_loss("relaxation_increment", std::max(f - cum_loss, 0.0),
                     {sigma_pi, fpk, cum_loss, dt, seuil_relax.value_or(0.0)});
}

// A modulus ec <= 0 drops the creep term; a NaN one would drop it too, a loss that reads as real.
double deferred_loss(SteelModulus ep, double ec, double eps_shrinkage, Number<domain::NotBelowZero> phi_creep,
                     double sigma_c, double relaxation_mpa, double cf) {
  require<domain::NotNaN>("deferred_loss", "ec", ec);
  const double creep = ec > 0.0 ? (ep / ec) * phi_creep * sigma_c : 0.0;
  return finite_loss("deferred_loss", relaxation_mpa * cf + (eps_shrinkage * ep + creep),
                     {ep, ec, eps_shrinkage, phi_creep, sigma_c, relaxation_mpa, cf});
}

}  // namespace

}  // namespace ksn::py

KSN_PY_FUNCTION(friction_force) = ksn::py::function<"friction_force(p0, mu, alpha, k, s)", ksn::py::friction_force>(
    "Tendon force at curvilinear distance `s` after friction: p0·exp(−(k·max(s, 0) + mu·|alpha|)). The\n"
    "coefficients `mu` and `k` are >= 0 (friction only takes force), so the result never exceeds `p0`.");

KSN_PY_FUNCTION(anchorage_setback) =
    ksn::py::function<"anchorage_setback(ep, delta, p_slope)", ksn::py::anchorage_setback>(
        "Unbounded wedge set-back (ω, Δσ at the anchor): ω = sqrt(ep·delta/p_slope), Δσ = 2·p_slope·ω;\n"
        "(0, 0) without modulus, draw-in or friction slope, and (0, inf) under an infinite slope, its limit.");

KSN_PY_FUNCTION(anchorage_setback_bounded) =
    ksn::py::function<"anchorage_setback_bounded(ep, delta, p_slope, l)", ksn::py::anchorage_setback_bounded>(
        "Set-back bounded by the tendon length `l`: (\"wedge\", ω, 2·p·ω) when the slipped zone ends inside the\n"
        "tendon, else (\"full_length\", l, p·l + ep·delta/l); (\"wedge\", 0, inf) under an infinite slope, its\n"
        "limit. A NaN `ep`, `delta` or `p_slope` that the set-back\n"
        "reads (a draw-in on a modulus) is refused naming it.");

KSN_PY_FUNCTION(anchorage_setback_double_end) =
    ksn::py::function<"anchorage_setback_double_end(ep, delta, p_slope, l, ends)",
                      ksn::py::anchorage_setback_double_end>(
        "Single- or double-end set-back for `ends` \"or\", \"ex\", \"or_ex\" or \"ex_or\": (Δσ origin, ω origin,\n"
        "Δσ extremity, ω extremity, overlap). After the ends word and the draw-in length, a NaN `ep`, `delta` or\n"
        "`p_slope` is refused, naming it.");

KSN_PY_FUNCTION(elastic_shortening_loss) =
    ksn::py::function<"elastic_shortening_loss(ep, ec, sigma_c)", ksn::py::elastic_shortening_loss>(
        "Elastic-shortening loss (ep/ec)·sigma_c (sigma_c compression positive); 0 when ec ≤ 0. A negative steel\n"
        "modulus `ep` is refused.");

KSN_PY_FUNCTION(thermal_prestress_loss) =
    ksn::py::function<"thermal_prestress_loss(ep, alpha_b, dtheta, lambda)", ksn::py::thermal_prestress_loss>(
        "Thermal loss (1 − lambda)·ep·alpha_b·dtheta (a negative `dtheta`, a cooling, gives a gain); a negative\n"
        "steel modulus `ep` is refused. `lambda` is a Python keyword: pass it by position.");

KSN_PY_FUNCTION(ec2_relaxation) =
    ksn::py::function<"ec2_relaxation(relax_class, t_hours, sigma_pi, fpk)", ksn::py::ec2_relaxation>(
        "EN 1992-1-1 relaxation loss (MPa) after `t_hours` of a class \"1\", \"2\" or \"3\" steel stressed at\n"
        "`sigma_pi` with strength `fpk`.");

KSN_PY_FUNCTION(relaxation_increment) =
    ksn::py::function<"relaxation_increment(relax_class, sigma_pi, fpk, cum_loss, dt, seuil_relax=None)",
                      ksn::py::relaxation_increment>(
        "Relaxation loss gained over `dt` hours after the cumulative loss `cum_loss`, never beyond the time cap\n"
        "`seuil_relax` (hours) when given; never negative, 0 for `sigma_pi` or `fpk` <= 0. After the class word, a\n"
        "NaN `sigma_pi` or `fpk` is refused.");

KSN_PY_FUNCTION(deferred_loss) =
    ksn::py::function<"deferred_loss(ep, ec, eps_shrinkage, phi_creep, sigma_c, relaxation, cf)",
                      ksn::py::deferred_loss>(
        "Combined deferred loss relaxation·cf + eps_shrinkage·ep + (ep/ec)·phi_creep·sigma_c (the creep term\n"
        "only when ec > 0; a NaN `ec` is refused, and so are a negative steel modulus `ep` and creep coefficient\n"
        "`phi_creep`).");
