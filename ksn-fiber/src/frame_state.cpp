// State determination of the force-based fibre element: the basic forces and the section
// states of given basic deformations, and the basic stiffness there.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dense_lu.hpp"
#include "fiber_pass.hpp"
#include "frame_basis.hpp"
#include "ksn/fiber/frame.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::fiber {

namespace {

using E = FrameElementError;
using detail::interpolation;
using detail::mat_vec;
using detail::bad;
using detail::finite_positive;
using detail::to_element_signs;

// The share of a singular station's elastic stiffness its basic stiffness is taken with.
constexpr double kShift = 1e-9;

// The damping of the least-squares steps, from the first to the last tried.
constexpr double kMarquardtStart = 1e-6;
constexpr double kMarquardtEnd = 1e6;

}  // namespace

// The state is found with the section deformations as unknowns beside the basic forces: each
// station's forces must equal its fibres' resultants, s(d_i) = b_i·q, and the basic deformations
// must add up, F_e·q + Σ w_i·b_iᵀ·d_i = v. A station whose fibres have all yielded in some
// direction deforms freely along it (a hinge); solving for q alone would have to invert its
// section law there, which has no answer once the forces sit on the section's plastic surface.
std::expected<FiberElementState, FrameElementError> FiberElement::state_determination(
    const Vec6& v, const FiberElementState* previous, const SectionSolveOptions& section,
    const ElementSolveOptions& element) const {
  for (double x : v) {
    if (!std::isfinite(x)) return bad("basic deformations must be finite");
  }
  if (element.max_iterations < 1 || element.max_backtracks < 1) {
    return bad("max_iterations and max_backtracks must be >= 1");
  }
  if (!finite_positive(element.tol_rel)) return bad("tol_rel must be finite and > 0");
  if (!finite_positive(element.eps_ref)) return bad("eps_ref must be finite and > 0");
  const auto bad_section = [](const char* text) {
    return std::unexpected(E{E::FiberSection{FiberEngineError{FiberEngineError::BadOptions{text}}}});
  };
  if (!finite_positive(section.tol_rel)) return bad_section("tol_rel must be finite and > 0");
  if (!finite_positive(section.eps_ref)) return bad_section("eps_ref must be finite and > 0");

  const std::size_t ns = stations_.size();
  const std::size_t n = 3 * ns + 6;
  std::vector<std::array<double, 18>> b(ns);
  for (std::size_t i = 0; i < ns; ++i) b[i] = interpolation(stations_[i].xi);

  struct Trial {
    Vec6 q{};
    std::vector<SectionState> sections;
  };
  const auto forces = [](const Resultants& r) { return std::array<double, 3>{r.n, -r.mz, r.my}; };
  const auto station_forces = [&](const Vec6& q, std::size_t i) {
    std::array<double, 3> s{};
    for (int r = 0; r < 3; ++r) {
      for (int a = 0; a < 6; ++a) s[r] += b[i][r * 6 + a] * q[a];
    }
    return s;
  };
  FiberEvaluationCount count;
  const auto at = [&](const Vec6& q, std::vector<StrainPlane> planes) {
    Trial t{q, {}};
    for (const StrainPlane& p : planes) {
      auto [res, k] = detail::resultants_and_tangent(fibers_, laws_, p, count);
      t.sections.push_back(SectionState{p, res, k, 0});
    }
    return t;
  };

  Trial current;
  {
    std::vector<StrainPlane> planes(ns);
    Vec6 q{};
    if (previous) {
      q = previous->q;
      for (std::size_t i = 0; i < ns && i < previous->sections.size(); ++i) planes[i] = previous->sections[i].plane;
    }
    current = at(q, std::move(planes));
  }

  // The residuals scaled to their tolerances' units: basic deformations against the larger of
  // v, the terms they add up from (the stations' shares, which a hinge's rotation can make far
  // larger than v: rounding in their sum is no residual) and a reference strain (times L for
  // the elongation), station forces against the larger of the forces and the reference strain
  // times the section's elastic rigidities. The reference strain is eps_ref, or the largest
  // fibre strain of the iterate where that is smaller: the floors then follow the state, so a
  // small load is found to the same share of itself as a large one, and they still bound the
  // sums' rounding (no law's stress exceeds its initial tangent times the strain). From an
  // unstrained start the strain v implies over the length sets the level.
  const double v_level = (std::abs(v[0]) + extent_[0] * (std::abs(v[2]) + std::abs(v[3])) +
                          extent_[1] * (std::abs(v[4]) + std::abs(v[5]))) /
                         length_;
  Vec6 scale{};
  std::vector<double> force_scale(3 * ns);
  const auto residual = [&](const Trial& t, bool rescale) {
    double level = v_level;
    if (rescale) {
      for (const SectionState& st : t.sections) {
        const StrainPlane& p = st.plane;
        level = std::max(level, std::abs(p.eps0) + std::abs(p.theta_z) * extent_[0] + std::abs(p.theta_y) * extent_[1]);
      }
    }
    const double section_ref = std::min(section.eps_ref, level);
    const double element_ref = std::min(element.eps_ref, level);
    std::vector<double> r(n);
    Vec6 gap = mat_vec(flex_extra_, t.q);
    Vec6 terms{};
    for (std::size_t i = 0; i < ns; ++i) {
      const std::array<double, 3> s = station_forces(t.q, i);
      const std::array<double, 3> f = forces(t.sections[i].resultants);
      for (int c = 0; c < 3; ++c) {
        if (rescale) {
          force_scale[3 * i + c] = std::max({std::abs(s[c]), section_ref * rigidity_sums_[c],
                                             std::numeric_limits<double>::min()});
        }
        r[3 * i + c] = s[c] - f[c];
      }
      Vec6 share{};
      detail::add_station_deformation(share, stations_[i].weight, b[i], detail::element_deformation(t.sections[i].plane));
      for (int a = 0; a < 6; ++a) {
        gap[a] += share[a];
        terms[a] += std::abs(share[a]);
      }
    }
    for (int a = 0; a < 6; ++a) {
      r[3 * ns + a] = v[a] - gap[a];
      if (rescale) {
        scale[a] = std::max({std::abs(v[a]), terms[a], a == 0 ? element_ref * length_ : element_ref,
                             std::numeric_limits<double>::min()});
      }
    }
    return r;
  };
  struct Measure {
    double sections = 0.0;  // largest scaled station force residual
    double element = 0.0;   // largest scaled basic deformation residual
    double merit = 0.0;     // sum of the squared scaled residuals
  };
  const auto measure = [&](const std::vector<double>& r) {
    Measure m;
    for (std::size_t j = 0; j < n; ++j) {
      const double x = j < 3 * ns ? r[j] / force_scale[j] : r[j] / scale[j - 3 * ns];
      double& largest = j < 3 * ns ? m.sections : m.element;
      // A NaN never passes for a small residual.
      largest = std::isnan(x) ? std::numeric_limits<double>::infinity() : std::max(largest, std::abs(x));
      m.merit += x * x;
    }
    if (std::isnan(m.merit)) m.merit = std::numeric_limits<double>::infinity();
    return m;
  };
  const auto converged = [&](const Measure& m) { return m.sections <= section.tol_rel && m.element <= element.tol_rel; };

  // How a singular station enters the Jacobian.
  enum class Singular { Kept, Secant, Shifted };
  const auto station_stiffness = [&](const SectionState& st, Singular how) {
    if (how == Singular::Kept || detail::regular_section(st.tangent, sup_)) return st.tangent;
    if (how == Singular::Shifted) {
      SectionMatrix k = st.tangent;
      for (int e = 0; e < 9; ++e) k[e] += kShift * sup_[e];
      return k;
    }
    const SectionMatrix secant = detail::secant_matrix(fibers_, laws_, st.plane);
    return detail::regular_section(secant, sup_) ? secant : sup_;
  };
  // The Jacobian of the residuals in (d_1 … d_ns, q): station rows [k_i, -b_i], deformation
  // rows [w_i·b_iᵀ, F_e].
  const auto jacobian_matrix = [&](const Trial& t, Singular how) {
    std::vector<double> jm(n * n, 0.0);
    for (std::size_t i = 0; i < ns; ++i) {
      const std::array<double, 9> k = to_element_signs(station_stiffness(t.sections[i], how));
      for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) jm[(3 * i + r) * n + 3 * i + c] = k[r * 3 + c];
        for (std::size_t a = 0; a < 6; ++a) jm[(3 * i + r) * n + 3 * ns + a] = -b[i][r * 6 + a];
      }
      for (std::size_t a = 0; a < 6; ++a) {
        for (std::size_t c = 0; c < 3; ++c) jm[(3 * ns + a) * n + 3 * i + c] = stations_[i].weight * b[i][c * 6 + a];
      }
    }
    for (std::size_t a = 0; a < 6; ++a) {
      for (std::size_t c = 0; c < 6; ++c) jm[(3 * ns + a) * n + 3 * ns + c] = flex_extra_[a * 6 + c];
    }
    return jm;
  };
  const auto jacobian = [&](const Trial& t, Singular how) {
    return detail::dense_lu_factor(jacobian_matrix(t, how), n);
  };
  // The state after `step` (in the unknowns' order) from the current one, scaled by alpha.
  const auto moved = [&](const std::vector<double>& step, double alpha) {
    std::vector<StrainPlane> planes(ns);
    for (std::size_t i = 0; i < ns; ++i) {
      const StrainPlane& p = current.sections[i].plane;
      planes[i] = StrainPlane{p.eps0 + alpha * step[3 * i], p.theta_y + alpha * step[3 * i + 2],
                              p.theta_z - alpha * step[3 * i + 1]};
    }
    Vec6 q = current.q;
    for (int a = 0; a < 6; ++a) q[a] += alpha * step[3 * ns + a];
    return at(q, std::move(planes));
  };
  std::vector<double> r = residual(current, true);
  Measure now = measure(r);
  const auto take = [&](Trial trial) {
    current = std::move(trial);
    r = residual(current, true);
    now = measure(r);
  };
  // Newton's step with halving backtracks: Armijo's decrease of the merit, whose slope along
  // the step is -2·merit when the Jacobian is exact.
  const auto newton = [&](const std::vector<double>& step) {
    double alpha = 1.0;
    for (std::size_t trial = 0; trial < element.max_backtracks; ++trial, alpha /= 2.0) {
      Trial t = moved(step, alpha);
      const Measure then = measure(residual(t, false));
      if (converged(then) || (then.merit < now.merit && then.merit <= (1.0 - 1e-4 * alpha) * now.merit)) {
        take(std::move(t));
        return true;
      }
    }
    return false;
  };
  // Levenberg and Marquardt's steps on the exact Jacobian, the residuals scaled as the merit
  // scales them: (JᵀJ + mu·diag(JᵀJ))·step = Jᵀ·r descends the merit for any mu > 0, and
  // short enough steps lower it wherever its gradient does not vanish.
  const auto levenberg_marquardt = [&](const std::vector<double>& jm) {
    std::vector<double> row_scale(n);
    for (std::size_t j = 0; j < n; ++j) row_scale[j] = 1.0 / (j < 3 * ns ? force_scale[j] : scale[j - 3 * ns]);
    std::vector<double> normal(n * n, 0.0), rhs(n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
      const double w = row_scale[j] * row_scale[j];
      for (std::size_t a = 0; a < n; ++a) {
        const double ja = jm[j * n + a];
        if (ja == 0.0) continue;
        rhs[a] += w * ja * r[j];
        for (std::size_t c = 0; c < n; ++c) normal[a * n + c] += w * ja * jm[j * n + c];
      }
    }
    double largest = 0.0;
    for (std::size_t a = 0; a < n; ++a) largest = std::max(largest, normal[a * n + a]);
    for (double mu = kMarquardtStart; mu <= kMarquardtEnd; mu *= 10.0) {
      std::vector<double> damped = normal;
      for (std::size_t a = 0; a < n; ++a) damped[a * n + a] += mu * std::max(normal[a * n + a], 1e-16 * largest);
      const auto f = detail::dense_lu_factor(std::move(damped), n);
      if (!f) continue;
      Trial t = moved(detail::dense_lu_solve(*f, rhs), 1.0);
      const Measure then = measure(residual(t, false));
      if (converged(then) || then.merit < now.merit) {
        take(std::move(t));
        return true;
      }
    }
    return false;
  };

  // The exact Jacobian is singular when yielded stations leave the deformations undetermined
  // (two stations whose every fibre has yielded can trade elongations) or the forces (a
  // section whose laws have no stiffness at its strains, as concrete at zero strain beside steel
  // at one level). Its singular stations then step on their secant stiffness, which moves a
  // station held at a corner of its capacity off it and a section at rest by its laws' initial
  // stiffness. Where that step finds no decrease, damped least-squares steps follow.
  std::size_t m = 0;
  while (!converged(now)) {
    poll_interrupt();
    if (m >= element.max_iterations) return std::unexpected(E{E::NotConverged{m}});
    ++m;
    const std::vector<double> exact = jacobian_matrix(current, Singular::Kept);
    if (const auto factor = detail::dense_lu_factor(exact, n)) {
      if (newton(detail::dense_lu_solve(*factor, r))) continue;
    } else {
      const auto shifted = jacobian(current, Singular::Shifted);
      if (shifted && newton(detail::dense_lu_solve(*shifted, r))) continue;
      const auto secant = jacobian(current, Singular::Secant);
      if (secant && newton(detail::dense_lu_solve(*secant, r))) continue;
    }
    if (!levenberg_marquardt(exact)) return std::unexpected(E{E::NotConverged{m}});
  }

  // The basic stiffness: the change of q under a unit change of each basic deformation with
  // every station's forces kept on its fibres' resultants. Where the exact Jacobian is singular
  // the singular stations take a small share of their elastic stiffness: the limit it tends to
  // keeps the forces' derivative where the forces are determined, and is nearly zero along the
  // deformations left free.
  auto factor = jacobian(current, Singular::Kept);
  const bool singular = !factor;
  if (singular) factor = jacobian(current, Singular::Shifted);
  if (!factor) return std::unexpected(E{E::NotConverged{m}});
  Mat6 k_basic{};
  for (int c = 0; c < 6; ++c) {
    std::vector<double> unit(n, 0.0);
    unit[3 * ns + static_cast<std::size_t>(c)] = 1.0;
    const std::vector<double> dq = detail::dense_lu_solve(*factor, unit);
    for (int a = 0; a < 6; ++a) k_basic[a * 6 + c] = dq[3 * ns + static_cast<std::size_t>(a)];
  }
  return FiberElementState{std::move(current.sections), current.q, k_basic, m, singular};
}

}  // namespace ksn::fiber
