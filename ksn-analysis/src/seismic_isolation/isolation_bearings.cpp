// Bilinear lead-rubber and high-damping-rubber bearings, and the isolation error texts.
#include "ksn/analysis/isolation_bearings.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::analysis {

std::string IsolationError::message() const {
  return std::visit(
      Overloaded{
          [](const InvalidParameter& e) { return "seismic-isolation device: required parameter " + e.rule; },
          [](const StrainOutOfRange& e) {
            return text::format(
                "HDR strain γ={} is outside the supplied G(γ)/ξ(γ) table range [{}, {}]: supply a table covering "
                "the design strain (no silent extrapolation of a fitted rubber law)",
                e.gamma, e.first, e.last);
          },
          [](const FullCouplingRejected& e) {
            return text::format(
                "full nonlinear coupling of the {} device tangent into the Newmark/Newton corrector is not wired "
                "in v1: the device stiffness changing the system tangent at each yield event within a step needs "
                "the per-step Newton corrector (the same material-NL-in-Newton boundary "
                "cara_special_dynamic_reject names). v1 wires the equivalent-linear (k_eff, ξ_eff) device for the "
                "LINEAR time_integrate path and the standalone exact bilinear hysteresis evaluator "
                "(BilinearLrb::history); use those.",
                e.device);
          },
      },
      value);
}

namespace {

constexpr double kTwoPi = 6.283185307179586;

bool positive_finite(double x) { return x > 0.0 && std::isfinite(x); }

std::unexpected<IsolationError> invalid(const char* rule) {
  return std::unexpected(IsolationError{IsolationError::InvalidParameter{rule}});
}

/// The table value of column `col` (1: G, 2: xi) at strain gamma, without extrapolation.
template <std::size_t Col>
std::expected<double, IsolationError> table_value(const std::vector<HdrRow>& t, double gamma) {
  const double first = std::get<0>(t.front());
  const double last = std::get<0>(t.back());
  if (!std::isfinite(gamma) || gamma < first || gamma > last) {
    return std::unexpected(IsolationError{IsolationError::StrainOutOfRange{gamma, first, last}});
  }
  if (t.size() == 1) return std::get<Col>(t.front());
  for (std::size_t k = 1; k < t.size(); ++k) {
    const double g0 = std::get<0>(t[k - 1]);
    const double g1 = std::get<0>(t[k]);
    if (g0 <= gamma && gamma <= g1) {
      const double v0 = std::get<Col>(t[k - 1]);
      if (std::abs(g1 - g0) < std::numeric_limits<double>::min()) return v0;
      return v0 + (std::get<Col>(t[k]) - v0) * ((gamma - g0) / (g1 - g0));
    }
  }
  return std::get<Col>(t.back());
}

}  // namespace

double BilinearLrb::dy() const { return qd / (k1 - k2); }

double BilinearLrb::fy() const { return (qd / (k1 - k2)) * k1; }

std::expected<double, IsolationError> BilinearLrb::edc(double d) const {
  if (!positive_finite(d)) return invalid("D (cyclic amplitude) for EDC must be finite and > 0");
  const double y = dy();
  const double e = d <= y ? 0.0 : (d - y) * (4.0 * qd);
  if (!std::isfinite(e)) {
    return invalid("D (cyclic amplitude) for EDC takes the dissipated energy past the largest number");
  }
  return e;
}

std::expected<double, IsolationError> BilinearLrb::k_eff(double d) const {
  if (!positive_finite(d)) return invalid("D (cyclic amplitude) for k_eff must be finite and > 0");
  // Below yield the cycle stays on the elastic branch, so its secant is k1; Qd / d + k2 would
  // grow without bound as d falls.
  return d <= dy() ? k1 : qd / d + k2;
}

std::expected<double, IsolationError> BilinearLrb::xi_eff(double d) const {
  if (!positive_finite(d)) return invalid("D (cyclic amplitude) for k_eff must be finite and > 0");
  if (d <= dy()) return 0.0;
  const auto e = edc(d);
  if (!e) return e;
  const double xi = *e / (((qd / d + k2) * kTwoPi) * d * d);
  if (!std::isfinite(xi)) {
    return invalid("D (cyclic amplitude) for xi_eff takes the secant energy past the largest number");
  }
  return xi;
}

std::expected<HysteresisHistory, IsolationError> BilinearLrb::history(std::span<const double> disp,
                                                                       std::optional<double> q0) const {
  HysteresisHistory h;
  if (disp.empty()) return h;
  // An infinite q0 clamps to the strength; a NaN one, and a NaN or infinite sample, flow into
  // the forces and the area after it.
  const auto clamp = [this](double q) { return q > qd ? qd : q < -qd ? -qd : q; };
  const double kp = k1 - k2;
  // A path of finite samples can still take the force, or the work along it, past the largest
  // number: NaN forces would follow it, so that is refused naming the sample. A step's force and
  // work grow with the larger of its two ends, so that is the sample named.
  const auto overflow = [&](std::size_t i) {
    const std::size_t at = i > 0 && std::abs(disp[i - 1]) > std::abs(disp[i]) ? i - 1 : i;
    return std::unexpected(IsolationError{IsolationError::InvalidParameter{text::format(
        "disp[{}] = {} (displacement path sample) takes the force or the work along the path past the largest "
        "number",
        at, disp[at])}});
  };
  double q = clamp(q0.value_or(0.0));
  bool finite_path = !std::isnan(q) && std::isfinite(disp[0]);
  double f = k2 * disp[0] + q;
  if (finite_path && !std::isfinite(f)) return overflow(0);
  h.forces.push_back(f);
  h.q.push_back(q);
  for (std::size_t i = 1; i < disp.size(); ++i) {
    const double dx = disp[i] - disp[i - 1];
    const double trial = q + kp * dx;
    const double next_q = clamp(trial);
    const double next = k2 * disp[i] + next_q;
    if (next_q == trial) {
      // Elastic throughout the step: the force is linear in x, so the trapezoid is exact.
      h.area += dx * ((f + next) * 0.5);
    } else {
      // The step reaches the strength inside it: split at the yield point, where the force
      // changes slope, so the work along the path is exact whatever the sampling.
      const double dx_e = (next_q - q) / kp;
      const double f_y = k2 * (disp[i - 1] + dx_e) + next_q;
      h.area += dx_e * ((f + f_y) * 0.5) + (dx - dx_e) * ((f_y + next) * 0.5);
    }
    finite_path = finite_path && std::isfinite(disp[i]);
    if (finite_path && (!std::isfinite(next) || !std::isfinite(h.area))) return overflow(i);
    q = next_q;
    f = next;
    h.forces.push_back(f);
    h.q.push_back(q);
  }
  return h;
}

std::expected<BilinearLrb, IsolationError> new_bilinear_lrb(double k1, double k2, double qd) {
  if (!(k2 == 0.0 || positive_finite(k2))) return invalid("k2 (post-yield stiffness) must be finite and >= 0");
  if (!(std::isfinite(k1) && k1 > k2)) return invalid("k1 (elastic stiffness) must be finite and > k2");
  if (!positive_finite(qd)) return invalid("Qd (characteristic strength) must be finite and > 0");
  return BilinearLrb{k1, k2, qd};
}

std::expected<BilinearLrb, IsolationError> new_bilinear_lrb_from_yield(double k2, double fy, double dy) {
  if (!positive_finite(dy)) return invalid("dy (yield displacement) must be finite and > 0");
  if (!positive_finite(fy)) return invalid("Fy (yield force) must be finite and > 0");
  return new_bilinear_lrb(fy / dy, k2, fy - dy * k2);
}

double Hdr::shear_strain(double d) const { return d / tr; }

std::expected<double, IsolationError> Hdr::g_at(double gamma) const { return table_value<1>(table, gamma); }

std::expected<double, IsolationError> Hdr::xi_at(double gamma) const { return table_value<2>(table, gamma); }

std::expected<Hdr, IsolationError> new_hdr_bearing(double area, double tr, std::vector<HdrRow> table) {
  if (!positive_finite(area)) return invalid("A (bonded plan area) must be finite and > 0");
  if (!positive_finite(tr)) return invalid("Tr (total rubber thickness) must be finite and > 0");
  if (table.empty()) return invalid("G(γ)/ξ(γ) strain table is empty (supply manufacturer / EN 15129 points)");
  double previous = -std::numeric_limits<double>::infinity();
  for (const auto& [gamma, g, xi] : table) {
    if (!(gamma == 0.0 || positive_finite(gamma))) return invalid("strain table γ must be finite and >= 0");
    if (!(gamma > previous)) return invalid("strain table γ must be strictly ascending");
    if (!positive_finite(g)) return invalid("strain table G(γ) must be finite and > 0");
    if (!(std::isfinite(xi) && xi >= 0.0 && xi < 1.0)) return invalid("strain table ξ(γ) must be finite and in [0, 1)");
    previous = gamma;
  }
  return Hdr{std::move(table), area, tr};
}

std::expected<double, IsolationError> hdr_k_eff_at(const Hdr& hdr, double d) {
  if (!positive_finite(d)) return invalid("D (design displacement) for HDR k_eff must be finite and > 0");
  auto g = hdr.g_at(d / hdr.tr);
  if (!g) return std::unexpected(std::move(g.error()));
  return (*g * hdr.area) / hdr.tr;
}

std::expected<double, IsolationError> hdr_xi_eff_at(const Hdr& hdr, double d) {
  if (!positive_finite(d)) return invalid("D (design displacement) for HDR xi_eff must be finite and > 0");
  return hdr.xi_at(d / hdr.tr);
}

std::expected<double, IsolationError> hdr_edc_at(const Hdr& hdr, double d) {
  auto k = hdr_k_eff_at(hdr, d);
  if (!k) return k;
  auto xi = hdr_xi_eff_at(hdr, d);
  if (!xi) return xi;
  return *k * (*xi * kTwoPi) * d * d;
}

}  // namespace ksn::analysis
