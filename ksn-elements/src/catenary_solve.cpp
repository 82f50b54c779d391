// The two Newton solves of the planar catenary: end forces for a given unstrained length, and
// unstrained length for a given horizontal tension.
#include <cmath>

#include "catenary_newton.hpp"
#include "ksn/elements/catenary.hpp"

namespace ksn::elements {

namespace {

/// The linear-elastic model admits mean strains below this along the chord.
constexpr double kMaxStretch = 1.05;
/// Horizontal projections at or below this fraction of the length scale count as vertical.
constexpr double kVerticalRatio = 1e-12;
/// Residual, relative to the length scale, accepted when backtracking finds no decrease.
constexpr double kStallRatio = 1e-11;

std::unexpected<CableError> fail(CableError::Kind kind) {
  return std::unexpected(CableError{kind});
}

}  // namespace

// Finds the end forces (H, V1) at which a cable of fixed unstrained length spans the chord (dx,
// dz), by damped Newton from catenary_initial_guess. Every refusal comes before the iteration,
// because the guess divides by dx and l0 and the closure by h and ea.
std::expected<CableEndForces, CableError> solve_catenary(double dx, double dz, double l0, double ea,
                                                         double w, const CatenaryOptions& options) {
  // Finiteness goes first: a NaN compares false, so it would slip through the sign tests below.
  if (!std::isfinite(dx)) return fail(CableError::NonFinite{"dx"});
  if (!std::isfinite(dz)) return fail(CableError::NonFinite{"dz"});
  if (!std::isfinite(l0)) return fail(CableError::NonFinite{"l0"});
  if (!std::isfinite(ea)) return fail(CableError::NonFinite{"ea"});
  if (!std::isfinite(w)) return fail(CableError::NonFinite{"w"});
  if (ea <= 0.0) return fail(CableError::NonPositiveEa{ea});
  if (l0 <= 0.0) return fail(CableError::NonPositiveL0{l0});
  if (w < 0.0) return fail(CableError::NegativeWeight{w});

  const double lc = std::sqrt(dx * dx + dz * dz);
  const double scale = std::fmax(lc, l0);
  // dx is signed here, so a zero or negative projection is refused as vertical too.
  if (dx <= kVerticalRatio * scale) return fail(CableError::VerticalChord{dx, scale});
  // With l0 = 100 the limit is 105: a chord of 104.9 goes on, one of 105 is refused.
  if (lc >= kMaxStretch * l0) return fail(CableError::OverStretched{lc, kMaxStretch * l0});
  // Without weight, only stretch can create tension. A slack cable would get a guess of h = 0, by
  // which the closure divides.
  if (w == 0.0 && l0 >= lc) return fail(CableError::WeightlessSlack{lc, l0});

  // Index 0 is H, which must stay positive throughout the iteration. Tolerances scale with the
  // longer of chord and cable, so convergence does not depend on the length unit.
  const detail::NewtonSettings settings{.dx = dx,
                                        .dz = dz,
                                        .tol = options.tol_rel * scale,
                                        .stall_tol = kStallRatio * scale,
                                        .max_iterations = options.max_iterations,
                                        .solver = "catenary-newton",
                                        .positive = 0};
  const auto eval = [&](const std::array<double, 2>& x) {
    return catenary_closure(x[0], x[1], l0, ea, w);
  };
  // Cramer's rule on the symmetric flexibility matrix. For f11 = 2, f12 = 1, f22 = 3 and residual
  // (1, 0), det = 5 and the step is (-0.6, 0.2), which cancels the residual. The negated test also
  // rejects a NaN determinant.
  const auto step = [](const CatenaryClosure& c, double rx, double rz, std::array<double, 2>& d) {
    const double det = c.f11 * c.f22 - c.f12 * c.f12;
    if (!(det > 0.0 && std::isfinite(det))) return false;
    d[0] = -(c.f22 * rx - c.f12 * rz) / det;
    d[1] = -(c.f11 * rz - c.f12 * rx) / det;
    return true;
  };
  const CatenaryGuess guess = catenary_initial_guess(dx, dz, l0, ea, w);
  const auto solved = detail::damped_newton({guess.h, guess.v1}, settings, eval, step);
  if (!solved) return std::unexpected(solved.error());

  // The inputs travel with the solution so that cable_node_stiffness can evaluate the closure
  // again at the same point. The regime stays Exact even when the series expansion was used;
  // taut_series records that.
  return CableEndForces{.h = solved->x[0],
                        .v1 = solved->x[1],
                        .l0 = l0,
                        .ea = ea,
                        .w = w,
                        .dx = dx,
                        .dz = dz,
                        .iters = solved->iters,
                        .regime = CableRegime::Exact,
                        .taut_series = solved->closure.taut_series};
}

// Inverse of solve_catenary: H is given, and the unknowns are V1 and the unstrained length. A
// weightless cable needs no slack test here, since a positive H already implies a taut one.
std::expected<CableEndForces, CableError> solve_catenary_l0(double dx, double dz, double h,
                                                            double ea, double w,
                                                            const CatenaryOptions& options) {
  if (!std::isfinite(dx)) return fail(CableError::NonFinite{"dx"});
  if (!std::isfinite(dz)) return fail(CableError::NonFinite{"dz"});
  if (!std::isfinite(h)) return fail(CableError::NonFinite{"h"});
  if (!std::isfinite(ea)) return fail(CableError::NonFinite{"ea"});
  if (!std::isfinite(w)) return fail(CableError::NonFinite{"w"});
  if (ea <= 0.0) return fail(CableError::NonPositiveEa{ea});
  if (w < 0.0) return fail(CableError::NegativeWeight{w});
  if (h <= 0.0) return fail(CableError::NonPositiveTarget{h});

  const double lc = std::sqrt(dx * dx + dz * dz);
  if (dx <= kVerticalRatio * lc) return fail(CableError::VerticalChord{dx, lc});

  // Start from the inextensible catenary with horizontal tension h through the chord, shortened
  // by the elastic stretch of its mean tension.
  constexpr std::string_view solver = "catenary-l0-newton";
  // Half the change of asinh(V/H) along the inextensible cable: dx = 100, w = 1, h = 50 give c =
  // 1.
  const double c = dx * w / (2.0 * h);
  double l_inext;
  double t;
  double v1;
  // Nearly straight: the formulas of the other branch would become 0/0 at w = 0. For dx = 3, dz =
  // 4, h = 30, the bar has t = 50 and v1 = 40.
  if (c < 1e-8) {
    l_inext = lc;
    t = h * lc / dx;
    v1 = h * dz / dx;
  } else {
    const double sigma = std::sinh(c);
    // beta is the slope V/H at mid-parameter, and root turns it into tension. A level chord with c
    // = 1, h = 50, w = 1 has beta = 0, length 117.52 and v1 = -58.76, half the weight.
    const double beta = dz * w / (2.0 * h * sigma);
    const double root = std::sqrt(1.0 + beta * beta);
    l_inext = (2.0 * h / w) * sigma * root;
    t = h * root;
    v1 = h * std::sinh(std::asinh(beta) - c);
  }
  const double l0_start = l_inext / (1.0 + t / ea);
  // A very large c overflows sinh; such a start is reported as zero iterations instead of entering
  // Newton.
  if (!(std::isfinite(l0_start) && l0_start > 0.0) || !std::isfinite(v1)) {
    return fail(CableError::NotConverged{0, solver});
  }

  // Index 1 is l0, the unknown that must stay positive here, as H is fixed.
  const detail::NewtonSettings settings{.dx = dx,
                                        .dz = dz,
                                        .tol = options.tol_rel * std::fmax(lc, l0_start),
                                        .stall_tol = kStallRatio * lc,
                                        .max_iterations = options.max_iterations,
                                        .solver = solver,
                                        .positive = 1};
  const auto eval = [&](const std::array<double, 2>& x) {
    return catenary_closure(h, x[0], x[1], ea, w);
  };
  // Unknowns (V1, l0): Jacobian [[d dx/d V1, d dx/d l0], [d dz/d V1, d dz/d l0]].
  const auto step = [](const CatenaryClosure& cl, double rx, double rz, std::array<double, 2>& d) {
    // This Jacobian is not symmetric and its determinant may be negative: a level weightless cable
    // has f12 = 0 and det = -dx_dl0 * f22. Only zero and non-finite values are therefore refused.
    const double det = cl.f12 * cl.dz_dl0 - cl.dx_dl0 * cl.f22;
    if (det == 0.0 || !std::isfinite(det)) return false;
    d[0] = -(cl.dz_dl0 * rx - cl.dx_dl0 * rz) / det;
    d[1] = -(cl.f12 * rz - cl.f22 * rx) / det;
    return true;
  };
  const auto solved = detail::damped_newton({v1, l0_start}, settings, eval, step);
  if (!solved) return std::unexpected(solved.error());

  const double l0 = solved->x[1];
  // The stretch limit can only be tested once l0 is known; it is the same bound solve_catenary
  // applies.
  if (lc >= kMaxStretch * l0) return fail(CableError::OverStretched{lc, kMaxStretch * l0});
  return CableEndForces{.h = h,
                        .v1 = solved->x[0],
                        .l0 = l0,
                        .ea = ea,
                        .w = w,
                        .dx = dx,
                        .dz = dz,
                        .iters = solved->iters,
                        .regime = CableRegime::Exact,
                        .taut_series = solved->closure.taut_series};
}

}  // namespace ksn::elements
