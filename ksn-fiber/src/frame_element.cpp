// Build, evaluation and state determination of the force-based fibre element.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "ksn/fiber/frame.hpp"
#include "ksn/fiber/linalg.hpp"
#include "ksn/text/format.hpp"

namespace ksn::fiber {

namespace {

using E = FrameElementError;

std::unexpected<FrameElementError> bad(const char* text) { return std::unexpected(E{E::BadInput{text}}); }

bool finite_positive(double x) { return std::isfinite(x) && x > 0.0; }

// Engine (n, mz, my) against (eps0, theta_z, theta_y) to element signs: T·K·T with
// T = diag(1, -1, 1).
std::array<double, 9> to_element_signs(const SectionMatrix& k) {
  return {k[0], -k[1], k[2], -k[3], k[4], -k[5], k[6], -k[7], k[8]};
}

// The force interpolation b(ξ): rows N, Mz, My over (N, T, Mz1, Mz2, My1, My2).
std::array<double, 18> interpolation(double xi) {
  std::array<double, 18> b{};
  b[0 * 6 + 0] = 1.0;
  b[1 * 6 + 2] = xi - 1.0;
  b[1 * 6 + 3] = xi;
  b[2 * 6 + 4] = xi - 1.0;
  b[2 * 6 + 5] = xi;
  return b;
}

// F += w·bᵀ·f·b.
void add_station_flexibility(Mat6& flex, double weight, double xi, const std::array<double, 9>& f) {
  const std::array<double, 18> b = interpolation(xi);
  for (int a = 0; a < 6; ++a) {
    for (int c = 0; c < 6; ++c) {
      double sum = 0.0;
      for (int r = 0; r < 3; ++r) {
        for (int s = 0; s < 3; ++s) sum += b[r * 6 + a] * f[r * 3 + s] * b[s * 6 + c];
      }
      flex[a * 6 + c] += weight * sum;
    }
  }
}

Vec6 mat_vec(const Mat6& m, const Vec6& x) {
  Vec6 y{};
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) y[i] += m[i * 6 + j] * x[j];
  }
  return y;
}

}  // namespace

std::string FrameElementError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using V = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<V, BadInput>) {
          return text::format("bad frame-element input: {}", e.text);
        } else if constexpr (std::is_same_v<V, FiberSection>) {
          return text::format("fiber section: {}", e.error.message());
        } else if constexpr (std::is_same_v<V, SingularFlexibility>) {
          return "elastic basic flexibility is singular: a deformation mode has no flexibility source (a "
                 "concentrated/hinge rule needs BOTH shear rigidities gasy and gasz \u2014 the complementary bending "
                 "mode is otherwise rigid)";
        } else {
          return text::format(
              "force-based element state determination did not converge after {} iterations (basic deformation "
              "beyond the section capacity \u2014 collapse \u2014 or cap too small)",
              e.iterations);
        }
      },
      value);
}

std::expected<FiberElement, FrameElementError> FiberElement::build(double length, double gj, std::optional<double> gasy,
                                                                   std::optional<double> gasz,
                                                                   const IntegrationRule& rule, std::vector<Fiber> fibers,
                                                                   std::vector<AmbientLaw> laws) {
  if (!finite_positive(length)) return bad("l must be finite and > 0");
  if (!finite_positive(gj)) return bad("gj must be finite and > 0");
  if (gasy && !finite_positive(*gasy)) return bad("gasy must be finite and > 0 when given");
  if (gasz && !finite_positive(*gasz)) return bad("gasz must be finite and > 0 when given");
  if (const auto* gl = std::get_if<GaussLobatto>(&rule)) {
    if (gl->points < 1 || gl->points > 7) return bad("GaussLobatto points must be in 1..=7");
  } else {
    const auto& hinge = std::get<Concentrated>(rule);
    if (!std::isfinite(hinge.xi) || hinge.xi < 0.0 || hinge.xi > 1.0) return bad("Concentrated xi must be in [0, 1]");
    if (!finite_positive(hinge.hinge_length)) return bad("Concentrated hinge_length must be finite and > 0");
  }
  if (auto err = check_fibers(fibers, laws)) return std::unexpected(E{E::FiberSection{*err}});
  const auto f_sup = lu3_inverse(to_element_signs(sup_tangent_matrix(fibers, laws)));
  if (!f_sup) return std::unexpected(E{E::FiberSection{FiberEngineError{FiberEngineError::SingularSupTangent{}}}});

  FiberElement el;
  el.stations_ = integration_stations(rule, length);
  el.fibers_ = std::move(fibers);
  el.laws_ = std::move(laws);
  el.length_ = length;
  el.f_sup_ = *f_sup;
  el.flex_extra_[1 * 6 + 1] = length / gj;
  const auto shear_block = [&](int first, const std::optional<double>& ga) {
    if (!ga) return;
    const double f = 1.0 / (*ga * length);
    for (int a : {first, first + 1}) {
      for (int c : {first, first + 1}) el.flex_extra_[a * 6 + c] = f;
    }
  };
  shear_block(2, gasy);
  shear_block(4, gasz);

  Mat6 elastic = el.flex_extra_;
  for (const Station& s : el.stations_) add_station_flexibility(elastic, s.weight, s.xi, el.f_sup_);
  if (!lu6_factor(elastic)) return std::unexpected(E{E::SingularFlexibility{}});
  return el;
}

std::expected<FiberElement::Evaluation, FiberEngineError> FiberElement::evaluate(
    const Vec6& q, std::span<const StrainPlane> warm, const SectionSolveOptions& section) const {
  Evaluation out;
  out.flexibility = flex_extra_;
  out.v = mat_vec(flex_extra_, q);
  out.sections.reserve(stations_.size());
  for (std::size_t i = 0; i < stations_.size(); ++i) {
    const Station& st = stations_[i];
    const double mz = (st.xi - 1.0) * q[2] + st.xi * q[3];
    const double my = (st.xi - 1.0) * q[4] + st.xi * q[5];
    const std::optional<StrainPlane> start = i < warm.size() ? std::optional<StrainPlane>(warm[i]) : std::nullopt;
    auto state = solve_section_state(fibers_, laws_, Resultants{q[0], -mz, my}, start, section);
    if (!state) return std::unexpected(state.error());
    const auto f = lu3_inverse(to_element_signs(state->tangent));
    add_station_flexibility(out.flexibility, st.weight, st.xi, f ? *f : f_sup_);
    const std::array<double, 3> d{state->plane.eps0, -state->plane.theta_z, state->plane.theta_y};
    const std::array<double, 18> b = interpolation(st.xi);
    for (int a = 0; a < 6; ++a) {
      out.v[a] += st.weight * (b[0 * 6 + a] * d[0] + b[1 * 6 + a] * d[1] + b[2 * 6 + a] * d[2]);
    }
    out.sections.push_back(*state);
  }
  return out;
}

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

  Vec6 q{};
  std::vector<StrainPlane> warm;
  if (previous) {
    q = previous->q;
    for (const SectionState& s : previous->sections) warm.push_back(s.plane);
  }
  auto current = evaluate(q, warm, section);
  if (!current) return std::unexpected(E{E::FiberSection{current.error()}});

  Vec6 scale{};
  for (int k = 0; k < 6; ++k) {
    scale[k] = std::max(std::abs(v[k]), k == 0 ? element.eps_ref * length_ : element.eps_ref);
  }
  const auto residual = [&](const Vec6& vq) {
    double rho = 0.0;
    for (int k = 0; k < 6; ++k) rho = std::max(rho, std::abs(vq[k] - v[k]) / scale[k]);
    return rho;
  };
  double rho = residual(current->v);
  std::size_t m = 0;
  while (rho > element.tol_rel) {
    if (m >= element.max_iterations) return std::unexpected(E{E::NotConverged{m}});
    const auto factor = lu6_factor(current->flexibility);
    if (!factor) return std::unexpected(E{E::SingularFlexibility{}});
    Vec6 gap{};
    for (int k = 0; k < 6; ++k) gap[k] = v[k] - current->v[k];
    const Vec6 dq = lu6_solve(*factor, gap);
    ++m;
    warm.clear();
    for (const SectionState& s : current->sections) warm.push_back(s.plane);

    double alpha = 1.0;
    std::size_t budget = element.max_backtracks;
    for (;;) {
      Vec6 trial_q{};
      for (int k = 0; k < 6; ++k) trial_q[k] = q[k] + alpha * dq[k];
      // A step too short to change the forces cannot lower the residual, nor can any shorter one.
      if (trial_q == q) return std::unexpected(E{E::NotConverged{m}});
      auto trial = evaluate(trial_q, warm, section);
      // A station whose target is unreachable (beyond its capacity or out of the section solve's
      // reach) only shortens the step.
      if (!trial && !std::holds_alternative<FiberEngineError::NotConverged>(trial.error().value) &&
          !std::holds_alternative<FiberEngineError::BeyondCapacity>(trial.error().value)) {
        return std::unexpected(E{E::FiberSection{trial.error()}});
      }
      if (trial) {
        const double rho_t = residual(trial->v);
        if (rho_t < rho || rho_t <= element.tol_rel) {
          q = trial_q;
          current = std::move(trial);
          rho = rho_t;
          break;
        }
      }
      alpha /= 2.0;
      if (--budget == 0) return std::unexpected(E{E::NotConverged{m}});
    }
  }
  const auto k_basic = lu6_inverse(current->flexibility);
  if (!k_basic) return std::unexpected(E{E::SingularFlexibility{}});
  return FiberElementState{std::move(current->sections), q, *k_basic, m};
}

}  // namespace ksn::fiber
