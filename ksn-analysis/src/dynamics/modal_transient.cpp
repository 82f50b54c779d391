// Modal-superposition transient, history envelope and bar force history.
#include "ksn/analysis/modal_transient.hpp"

#include <cmath>
#include <string>

#include "dense_system.hpp"
#include "ksn/analysis/bed_share.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis {

namespace {

// Settles what the integration indexes and divides by: one damping ratio per mode, a positive
// finite step and force rows as long as the shapes. Negative damping passes, and the step loop
// watches for its growth. With no modes n_full is 0, so a force row must then be empty.
std::expected<void, AnalysisError> check_modal_inputs(const ModalResult& modal, double dt,
                                                      std::span<const std::vector<double>> force,
                                                      std::span<const double> xis, std::size_t n_full) {
  if (xis.size() != modal.modes.size()) {
    return std::unexpected(detail::unsupported(
        text::format("time_history_modal: {} damping ratios for {} modes", xis.size(), modal.modes.size())));
  }
  for (std::size_t i = 0; i < xis.size(); ++i) {
    if (!std::isfinite(xis[i])) {
      return std::unexpected(detail::unsupported(text::format("time_history_modal: xis[{}] is non-finite", i)));
    }
  }
  if (!std::isfinite(dt)) {
    return std::unexpected(detail::unsupported(text::format("time_history_modal: dt = {} must be finite", dt)));
  }
  if (dt <= 0.0) {
    return std::unexpected(detail::unsupported(text::format("time_history_modal: dt = {} must be > 0", dt)));
  }
  for (std::size_t k = 0; k < force.size(); ++k) {
    if (force[k].size() != n_full) {
      return std::unexpected(detail::unsupported(text::format(
          "time_history_modal: force row {} has {} entries, expected {} full DOFs", k, force[k].size(), n_full)));
    }
    for (std::size_t j = 0; j < n_full; ++j) {
      if (!std::isfinite(force[k][j])) {
        return std::unexpected(
            detail::unsupported(text::format("time_history_modal: force[{}][{}] is non-finite", k, j)));
      }
    }
  }
  return {};
}

// The target must be at least as long as phi, which sets the loop's range.
void add_scaled(std::vector<double>& target, const std::vector<double>& phi, double q) {
  for (std::size_t i = 0; i < phi.size(); ++i) target[i] += phi[i] * q;
}

}  // namespace

// Projects the forces on each shape, integrates the modes one after another as single oscillators
// starting from rest, and adds shape times state into the shared histories. This relies on
// mass-normalised shapes, which reduce a mode to q'' + 2 xi w q' + w^2 q = phi^T f. Row k of the
// forces acts at t = k dt, and rows of forces and results use the full DOF layout of the shapes.
std::expected<ModalTimeHistory, AnalysisError> time_history_modal(const ModalResult& modal, double dt,
                                                                  std::span<const std::vector<double>> force,
                                                                  std::span<const double> xis,
                                                                  const NewmarkScheme& scheme) {
  // The first shape sets the length for the whole run, so the other shapes must have the same
  // length, as those from assemble_modal_result do.
  const std::size_t n_full = modal.modes.empty() ? 0 : modal.modes[0].shape.size();
  if (auto ok = check_modal_inputs(modal, dt, force, xis, n_full); !ok) return std::unexpected(std::move(ok.error()));
  // Without force rows one sample remains, the state at rest. The vector p then keeps its single
  // zero, so reading p[0] below stays valid.
  const std::size_t samples = force.empty() ? 1 : force.size();
  ModalTimeHistory out;
  out.displacements.assign(samples, std::vector<double>(n_full, 0.0));
  out.velocities = out.displacements;
  out.accelerations = out.displacements;
  const double alpha = scheme.alpha;
  // The scheme weighs damping, stiffness and force with 1 + alpha at the new step and with -alpha
  // at the old one; alpha = 0 leaves plain Newmark. Only c1 and c2 carry this weight, because they
  // go into the divisor. The predictor and corrector factors below are the unweighted Newmark
  // ones.
  const double a1 = 1.0 + alpha;
  const double c1 = scheme.gamma * a1 * dt;
  const double c2 = scheme.beta * a1 * dt * dt;
  const double gamma_dt = scheme.gamma * dt;
  const double beta_dt2 = scheme.beta * dt * dt;
  const double half_dt2 = (0.5 - scheme.beta) * dt * dt;
  const double rest_dt = (1.0 - scheme.gamma) * dt;
  std::vector<double> p(samples, 0.0);
  for (std::size_t m = 0; m < modal.modes.size(); ++m) {
    const std::vector<double>& phi = modal.modes[m].shape;
    const double w = modal.modes[m].omega;
    const double two_xi_w = 2.0 * xis[m] * w;
    const double w2 = w * w;
    for (std::size_t k = 0; k < force.size(); ++k) {
      double s = 0.0;
      for (std::size_t i = 0; i < n_full; ++i) s += phi[i] * force[k][i];
      p[k] = s;
    }
    double q = 0.0;
    double qd = 0.0;
    // At rest the damping and spring terms vanish, and with unit modal mass the acceleration
    // equals the modal force.
    double qdd = p[0];
    add_scaled(out.displacements[0], phi, 0.0);
    add_scaled(out.velocities[0], phi, 0.0);
    add_scaled(out.accelerations[0], phi, qdd);
    // This is the coefficient of the unknown acceleration, constant for a mode because dt is
    // fixed. With w = 10, xi = 0.05, dt = 0.1, beta = 0.25, gamma = 0.5 and alpha = 0 it is 1 +
    // 0.05 + 0.25 = 1.3.
    const double denominator = 1.0 + c1 * two_xi_w + c2 * w2;
    // A finite dt can still overflow here (dt = 1e300): every step after it would be NaN.
    if (!std::isfinite(denominator)) {
      return std::unexpected(detail::unsupported(text::format(
          "time_history_modal: the effective modal stiffness 1 + gamma (1 + alpha) dt 2 xi w + beta (1 + alpha) dt^2 "
          "w^2 of mode {} overflows: dt = {} s is too large for this model",
          m, dt)));
    }
    for (std::size_t k = 0; k + 1 < samples; ++k) {
      poll_interrupt();
      // The predictors hold the part of the new velocity and displacement that the old state alone
      // determines; the new acceleration adds its part once it is solved.
      const double qd_pred = qd + rest_dt * qdd;
      const double q_pred = q + dt * qd + half_dt2 * qdd;
      // The weighted balance of forces is solved for the new acceleration. Here q and qd must
      // still hold the old step, so they are overwritten only afterwards. Continuing the numbers
      // above with p = 1 at both steps, the predictors are 0.05 and 0.0025, and next = (1 - 0.05 -
      // 0.25) / 1.3 = 0.538.
      const double next = (a1 * p[k + 1] - alpha * p[k] - two_xi_w * (a1 * qd_pred - alpha * qd) -
                           w2 * (a1 * q_pred - alpha * q)) /
                          denominator;
      qd = qd_pred + gamma_dt * next;
      q = q_pred + beta_dt2 * next;
      qdd = next;
      // A history that overflows (a negative damping grows without bound) would otherwise come
      // back as NaN samples that look like results.
      if (!std::isfinite(q) || !std::isfinite(qd) || !std::isfinite(qdd)) {
        return std::unexpected(detail::unsupported(text::format(
            "time_history_modal: the state of mode {} overflows at step {} (t = {} s): the response grows past the "
            "largest number; check the damping, the scheme and dt",
            m, k + 1, static_cast<double>(k + 1) * dt)));
      }
      // Rows collect contributions mode by mode, so a row is complete only after the last mode has
      // run.
      add_scaled(out.displacements[k + 1], phi, q);
      add_scaled(out.velocities[k + 1], phi, qd);
      add_scaled(out.accelerations[k + 1], phi, qdd);
    }
  }
  // Finite modal states can still sum, through the shapes, past the largest number.
  for (std::size_t k = 0; k < samples; ++k) {
    for (const auto* rows : {&out.displacements, &out.velocities, &out.accelerations}) {
      for (const double v : (*rows)[k]) {
        if (!std::isfinite(v)) {
          return std::unexpected(detail::unsupported(text::format(
              "time_history_modal: the response overflows at step {} (t = {} s): the modes sum past the largest "
              "number; check the forces and dt",
              k, static_cast<double>(k) * dt)));
        }
      }
    }
  }
  return out;
}

// Finds the steps at which the privileged entry is largest and smallest and returns the maximum
// first, then the minimum. Each comes with the whole row of its step, so the other entries are
// simultaneous values and not their own extremes.
std::optional<std::pair<EnvelopeExtreme, EnvelopeExtreme>> time_history_envelope(
    std::span<const std::vector<double>> steps, std::size_t privileged) {
  if (steps.empty()) return std::nullopt;
  const auto value_at = [privileged](const std::vector<double>& step) {
    // A row too short for the index counts as 0 instead of being read past its end.
    return privileged < step.size() ? step[privileged] : 0.0;
  };
  std::size_t hi = 0;
  std::size_t lo = 0;
  double max = value_at(steps[0]);
  double min = max;
  for (std::size_t k = 1; k < steps.size(); ++k) {
    const double v = value_at(steps[k]);
    // Strict comparisons keep the earliest of equal peaks: 1, 5, 5, -2 gives the maximum at step 1
    // and the minimum at step 3.
    if (v > max) {
      max = v;
      hi = k;
    }
    if (v < min) {
      min = v;
      lo = k;
    }
  }
  return std::pair{EnvelopeExtreme{max, hi, steps[hi]}, EnvelopeExtreme{min, lo, steps[lo]}};
}

// Recovers the end forces of one bar in its local axes, one result per displacement row. Forces
// follow from displacements alone, through the local stiffness and the bed if there is one; no
// inertia or damping term enters. The rows must use this model's free-DOF numbering.
std::expected<std::vector<elements::Vec12>, AnalysisError> bar_force_history(
    const model::Model& model, std::span<const std::vector<double>> u, model::Id bar) {
  auto sys = detail::element_system(model);
  if (!sys) return std::unexpected(std::move(sys.error()));
  const assembly::BarElement* el = nullptr;
  for (const assembly::BarElement& e : sys->elements) {
    // The element stores a position in model.bars, not an id, hence the lookup. A bar for which no
    // element was built is also reported as unknown.
    if (model.bars[e.bar].id == bar) {
      el = &e;
      break;
    }
  }
  if (!el) return std::unexpected(detail::unsupported(text::format("bar_force_history: unknown bar {}", bar)));
  // This refusal and the next two guard the plain recovery below, which takes the nodes' global
  // displacements as those of the bar ends and applies k_local directly.
  if (!el->release_data.empty()) {
    return std::unexpected(detail::unsupported(text::format(
        "bar_force_history: bar {} has ART moment releases — its force recovery needs the condensation-operator "
        "replay (static-pipeline coupling), out of the v1 elastic time-history recovery scope",
        bar)));
  }
  if (el->ecc_link) {
    return std::unexpected(detail::unsupported(text::format(
        "bar_force_history: bar {} has an eccentric rigid link (EXC) — the node→end transform is out of the v1 "
        "elastic time-history recovery scope",
        bar)));
  }
  if (sys->frames[el->node_or] || sys->frames[el->node_ex]) {
    return std::unexpected(detail::unsupported(text::format(
        "bar_force_history: bar {} has a rotated support frame (ROT) at an end node — out of the v1 elastic "
        "time-history recovery scope",
        bar)));
  }
  const std::size_t n = sys->dofs.n_free;
  // Only a free-DOF vector is read: a short step would be read past its end, and a longer one
  // (the full six-per-node layout of the modal and spectral results) at the wrong places,
  // giving plausible forces of another state. The combined spectral peaks are unsigned
  // envelopes whose forces are not the peak forces, so a full-layout row is refused too.
  const std::size_t n_full = sys->dofs.eq.size();
  for (std::size_t k = 0; k < u.size(); ++k) {
    if (u[k].size() == n) continue;
    std::string text =
        text::format("bar_force_history: step {} has {} entries, expected {} free DOFs", k, u[k].size(), n);
    if (u[k].size() == n_full) {
      text += text::format(" ({} is the full six-per-node layout; pass the free-DOF rows of time_history)", n_full);
    }
    return std::unexpected(detail::unsupported(std::move(text)));
  }
  const auto eqs = sys->dofs.element_equations(el->node_or, el->node_ex);
  const elements::Mat3 r = el->frame.rotation();
  std::vector<elements::Vec12> out;
  out.reserve(u.size());
  for (const std::vector<double>& step : u) {
    elements::Vec12 global{};
    // A DOF without an equation is taken as unmoved, so a held support contributes 0.
    for (std::size_t i = 0; i < 12; ++i) global[i] = eqs[i] ? step[*eqs[i]] : 0.0;
    elements::Vec12 local{};
    // The 12 values are four triples, translations then rotations at node_or and the same at
    // node_ex. One 3x3 rotation turns each triple into bar axes.
    for (std::size_t t = 0; t < 4; ++t) {
      for (std::size_t a = 0; a < 3; ++a) {
        double s = 0.0;
        for (std::size_t b = 0; b < 3; ++b) s += r(a, b) * global[3 * t + b];
        local[3 * t + a] = s;
      }
    }
    elements::Vec12 f{};
    for (std::size_t i = 0; i < 12; ++i) {
      double s = 0.0;
      for (std::size_t j = 0; j < 12; ++j) s += el->k_local(i, j) * local[j];
      f[i] = s;
    }
    // The bed's end forces come from the same local displacements and are added to the stiffness
    // product.
    if (el->bed) {
      const elements::Vec12 bed = bed_end_forces(*el->bed, local);
      for (std::size_t i = 0; i < 12; ++i) f[i] += bed[i];
    }
    out.push_back(f);
  }
  return out;
}

}  // namespace ksn::analysis
