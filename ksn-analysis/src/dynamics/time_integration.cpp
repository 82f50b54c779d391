// Newmark / HHT-alpha direct integration on dense free-DOF matrices.
#include "ksn/analysis/time_integration.hpp"

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "dense_system.hpp"
#include "massless_dofs.hpp"
#include "ksn/text/keyword.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::analysis {

namespace {

bool hht_alpha_in_range(double alpha) { return alpha >= kHhtAlphaMin && alpha <= kHhtAlphaMax; }

}  // namespace

std::string SchemeError::message() const {
  if (alpha_out_of_range) {
    return text::format("hht alpha must lie in [-1/3, 0] (unconditionally stable, second-order accurate), got {}",
                        alpha);
  }
  return "unknown scheme '" + word + "'";
}

std::expected<NewmarkScheme, SchemeError> NewmarkScheme::from_keyword(std::string_view scheme, double alpha) {
  std::string word = text::ascii_lower(scheme);
  if (word == "average" || word == "average_acceleration") return NewmarkScheme{0.5, 0.25, 0.0};
  if (word == "linear" || word == "linear_acceleration") return NewmarkScheme{0.5, 1.0 / 6.0, 0.0};
  if (word == "hht") {
    if (!hht_alpha_in_range(alpha)) return std::unexpected(SchemeError{std::move(word), true, alpha});
    return NewmarkScheme{0.5 * (1.0 - 2.0 * alpha), 0.25 * ((1.0 - alpha) * (1.0 - alpha)), alpha};
  }
  return std::unexpected(SchemeError{std::move(word)});
}

namespace {

double dot(std::span<const double> a, std::span<const double> b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

std::expected<void, AnalysisError> check_length(std::string_view name, std::size_t length, std::size_t n) {
  if (length == n) return {};
  return std::unexpected(
      detail::unsupported(text::format("time_integrate: {} has {} entries, expected {} free DOFs", name, length, n)));
}

std::expected<void, AnalysisError> check_finite(std::string_view name, std::span<const double> values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) {
      return std::unexpected(
          detail::unsupported(text::format("time_integrate: {}[{}] is non-finite, got {}", name, i, values[i])));
    }
  }
  return {};
}

}  // namespace

double mechanical_energy(DenseView k, DenseView m, std::span<const double> u, std::span<const double> v) {
  const std::vector<double> ku = dense_matvec(k, u);
  const std::vector<double> mv = dense_matvec(m, v);
  return 0.5 * (dot(u, ku) + dot(v, mv));
}

std::expected<void, AnalysisError> time_integrate_streamed(const model::Model& model, double dt, std::size_t rows,
                                                         const ForceRowSource& force, std::span<const double> u0,
                                                         std::span<const double> v0, double rayleigh_alpha,
                                                         double rayleigh_beta, const NewmarkScheme& scheme,
                                                         std::span<const NodalMass> nodal_masses,
                                                         const SampleSink& sink) {
  if (!model.cables.empty()) {
    return std::unexpected(AnalysisError(
        AnalysisError::CablesRejected{"linear time-history integration (Newmark/HHT)", kDynamicCablesLiftedBy}));
  }
  if (!std::isfinite(dt) || dt <= 0.0) {
    return std::unexpected(
        detail::unsupported(text::format("time_integrate: dt must be a finite time step > 0 (s), got {}", dt)));
  }
  if (!std::isfinite(scheme.gamma) || !std::isfinite(scheme.beta) || !hht_alpha_in_range(scheme.alpha)) {
    return std::unexpected(detail::unsupported(
        text::format("time_integrate: the scheme needs finite gamma and beta and alpha in [-1/3, 0], got gamma = {}, "
                     "beta = {}, alpha = {}",
                     scheme.gamma, scheme.beta, scheme.alpha)));
  }
  auto sys = detail::dense_system(model);
  if (!sys) return std::unexpected(std::move(sys.error()));
  auto added = detail::add_nodal_masses(sys->base.index, sys->base.dofs, sys->base.frames, sys->m, nodal_masses);
  if (!added) return std::unexpected(std::move(added.error()));
  const Eigen::MatrixXd& k = sys->k;
  const Eigen::MatrixXd& m = sys->m;
  const std::size_t n = sys->base.dofs.n_free;
  if (!u0.empty()) {
    if (auto ok = check_length("u0", u0.size(), n); !ok) return std::unexpected(std::move(ok.error()));
  }
  if (!v0.empty()) {
    if (auto ok = check_length("v0", v0.size(), n); !ok) return std::unexpected(std::move(ok.error()));
  }
  std::vector<double> f_now, f_next;
  for (std::size_t i = 0; i < rows; ++i) {
    force(i, f_now);
    if (auto ok = check_length(text::format("force row {}", i), f_now.size(), n); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }
  for (const auto& [name, value] : {std::pair<std::string_view, double>{"a", rayleigh_alpha}, {"b", rayleigh_beta}}) {
    if (!std::isfinite(value)) {
      return std::unexpected(detail::unsupported(
          text::format("time_integrate: Rayleigh coefficient {} must be finite, got {}", name, value)));
    }
  }
  if (auto ok = check_finite("u0", u0); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = check_finite("v0", v0); !ok) return std::unexpected(std::move(ok.error()));
  for (std::size_t i = 0; i < rows; ++i) {
    force(i, f_now);
    for (std::size_t j = 0; j < n; ++j) {
      if (!std::isfinite(f_now[j])) {
        return std::unexpected(detail::unsupported(
            text::format("time_integrate: force at step {} on free DOF {} is non-finite, got {}", i, j, f_now[j])));
      }
    }
  }
  const Eigen::MatrixXd c = rayleigh_alpha * m + rayleigh_beta * k;
  const std::optional<Eigen::MatrixXd> lm = dense_cholesky(m);
  if (!lm) {
    // A node turned by released bar ends alone has neither mass nor stiffness there: named, as the
    // modal analyses name it.
    const std::string idle = detail::idle_dofs(model.nodes, sys->base.dofs, k, m);
    return std::unexpected(detail::unsupported(
        idle.empty() ? std::string("time_integrate: mass matrix not positive-definite")
                     : text::format("time_integrate: mass matrix not positive-definite: the DOFs ({}) carry a motion with "
                                    "neither mass nor stiffness; give them mass or restrain them",
                                    idle)));
  }
  const double a1 = 1.0 + scheme.alpha;
  const double c1 = scheme.gamma * a1 * dt;
  const double c2 = scheme.beta * a1 * dt * dt;
  const Eigen::MatrixXd keff = m + c1 * c + c2 * k;
  // A finite dt and finite damping can still overflow here (dt = 1e300, b = 1e300); the factor
  // of such a matrix is NaN and every step after it too.
  if (!keff.allFinite()) {
    return std::unexpected(detail::unsupported(text::format(
        "time_integrate: the effective matrix M + gamma (1 + alpha) dt C + beta (1 + alpha) dt^2 K overflows: dt = {} s "
        "and Rayleigh a = {}, b = {} are too large for this model",
        dt, rayleigh_alpha, rayleigh_beta)));
  }
  const std::optional<Eigen::MatrixXd> leff = dense_cholesky(keff);
  if (!leff) return std::unexpected(detail::unsupported("time_integrate: effective matrix not positive-definite"));

  const std::vector<double> zeros(n, 0.0);
  std::vector<double> u = u0.empty() ? zeros : std::vector<double>(u0.begin(), u0.end());
  std::vector<double> v = v0.empty() ? zeros : std::vector<double>(v0.begin(), v0.end());
  if (rows == 0) {
    f_now = zeros;
  } else {
    force(0, f_now);
  }
  std::vector<double> r(n);
  {
    const std::vector<double> cv = dense_matvec(c, v);
    const std::vector<double> ku = dense_matvec(k, u);
    for (std::size_t i = 0; i < n; ++i) r[i] = (f_now[i] - cv[i]) - ku[i];
  }
  std::vector<double> a = cholesky_solve(*lm, r);
  // The state is tested at every step: a history that overflows (a negative damping grows
  // without bound) would otherwise come back as NaN samples that look like results.
  const auto non_finite_at = [&](std::size_t sample) -> std::optional<AnalysisError> {
    for (std::size_t i = 0; i < n; ++i) {
      if (!std::isfinite(u[i]) || !std::isfinite(v[i]) || !std::isfinite(a[i])) {
        return detail::unsupported(text::format(
            "time_integrate: the state overflows at step {} (t = {} s): the response grows past the largest "
            "number; check the damping, the scheme and dt",
            sample, static_cast<double>(sample) * dt));
      }
    }
    return std::nullopt;
  };
  if (auto bad = non_finite_at(0)) return std::unexpected(std::move(*bad));

  const std::size_t samples = rows == 0 ? 1 : rows;
  const IntegrationMatrices matrices{k, m};
  sink(0, matrices, u, v, a);

  const double alpha = scheme.alpha;
  const double gamma_dt = scheme.gamma * dt;
  const double beta_dt2 = scheme.beta * dt * dt;
  const double half_dt2 = (0.5 - scheme.beta) * dt * dt;
  const double rest_dt = (1.0 - scheme.gamma) * dt;
  std::vector<double> u_pred(n), v_pred(n), u_mix(n), v_mix(n);
  for (std::size_t step = 0; step + 1 < samples; ++step) {
    poll_interrupt();
    for (std::size_t i = 0; i < n; ++i) {
      u_pred[i] = u[i] + dt * v[i] + half_dt2 * a[i];
      v_pred[i] = v[i] + rest_dt * a[i];
      u_mix[i] = a1 * u_pred[i] - alpha * u[i];
      v_mix[i] = a1 * v_pred[i] - alpha * v[i];
    }
    const std::vector<double> cv = dense_matvec(c, v_mix);
    const std::vector<double> ku = dense_matvec(k, u_mix);
    force(step + 1, f_next);
    for (std::size_t i = 0; i < n; ++i) r[i] = a1 * f_next[i] - alpha * f_now[i] - cv[i] - ku[i];
    std::swap(f_now, f_next);
    a = cholesky_solve(*leff, r);
    for (std::size_t i = 0; i < n; ++i) {
      u[i] = u_pred[i] + beta_dt2 * a[i];
      v[i] = v_pred[i] + gamma_dt * a[i];
    }
    if (auto bad = non_finite_at(step + 1)) return std::unexpected(std::move(*bad));
    sink(step + 1, matrices, u, v, a);
  }
  return {};
}

std::expected<TimeHistoryResult, AnalysisError> time_integrate(const model::Model& model, double dt,
                                                               std::span<const std::vector<double>> force,
                                                               std::span<const double> u0, std::span<const double> v0,
                                                               double rayleigh_alpha, double rayleigh_beta,
                                                               const NewmarkScheme& scheme,
                                                               std::span<const NodalMass> nodal_masses) {
  // The four histories are sized before anything is computed, each row as wide as the first
  // force row (the free DOFs, once the rows pass their check).
  const std::size_t samples = force.empty() ? 1 : force.size();
  const std::uint64_t width = force.empty() ? 0 : force[0].size();
  const std::uint64_t row = memory::plus(sizeof(std::vector<double>), memory::heap_block(memory::bytes(width, sizeof(double))));
  memory::require_room(memory::bytes(samples, memory::plus(memory::bytes(row, 3), sizeof(double))),
                       text::format("time_integrate: the histories of {} samples over {} free DOFs", samples, width));
  TimeHistoryResult out;
  out.dt = dt;
  const auto rows = [&](std::size_t i, std::vector<double>& row_out) { row_out.assign(force[i].begin(), force[i].end()); };
  const auto record = [&](std::size_t, const IntegrationMatrices& km, std::span<const double> u,
                          std::span<const double> v, std::span<const double> a) {
    if (out.displacements.empty()) {
      out.displacements.reserve(samples);
      out.velocities.reserve(samples);
      out.accelerations.reserve(samples);
      out.energy.reserve(samples);
    }
    out.energy.push_back(mechanical_energy(km.k, km.m, u, v));
    out.displacements.emplace_back(u.begin(), u.end());
    out.velocities.emplace_back(v.begin(), v.end());
    out.accelerations.emplace_back(a.begin(), a.end());
  };
  auto done = time_integrate_streamed(model, dt, force.size(), rows, u0, v0, rayleigh_alpha, rayleigh_beta, scheme,
                                      nodal_masses, record);
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

}  // namespace ksn::analysis
