// Flutter: checks, aerodynamic strips, the p-k iteration per elastic mode on the roots of the
// state matrix, the speed sweep and the bisection of the first unstable step.
#include "ksn/analysis/flutter.hpp"

#include <cmath>
#include <limits>

#include "ksn/assembly/dof_map.hpp"
#include "ksn/elements/bar_frame.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis {

namespace {

using model::Vec3;
using text::format;

constexpr double min_omega = 1e-9;
constexpr double min_cross_wind = 1e-12;
constexpr int max_pk_passes = 60;
constexpr int max_bisections = 80;

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

std::unexpected<WindError> sweep_error(std::string reason) {
  return std::unexpected(WindError{WindError::FlutterSweepInvalid{std::move(reason)}});
}
std::unexpected<WindError> basis_error(std::string reason) {
  return std::unexpected(WindError{WindError::ModalBasis{std::move(reason)}});
}

struct ElasticMode {
  double omega = 0.0;
  std::size_t index = 0;
};

std::expected<std::vector<AeroStrip>, WindError> build_strips(const model::Model& model,
                                                              const model::ModelIndex& index,
                                                              const ModalResult& modes,
                                                              std::span<const ElasticMode> elastic,
                                                              const WindField& field, const Vec3& d) {
  std::vector<AeroStrip> strips;
  for (const model::Bar& bar : model.bars) {
    const AeroSection* section = field.aero_for_bar(bar.id);
    if (section == nullptr) continue;
    const std::size_t i1 = *index.node(bar.n1);
    const std::size_t i2 = *index.node(bar.n2);
    const Vec3& p1 = model.nodes[i1].pos;
    const Vec3& p2 = model.nodes[i2].pos;
    const auto frame = elements::BarFrame::of_bar(p1, p2, bar);
    if (!frame) return std::unexpected(WindError{WindError::ZeroLengthBar{bar.id}});
    const double wy = dot(d, frame->y);
    const double wz = dot(d, frame->z);
    const double cross_wind = std::sqrt(wz * wz + wy * wy);
    if (cross_wind < min_cross_wind) continue;
    const double z = (p1.z + p2.z) * 0.5;
    const std::optional<double> u = field.profile.mean_velocity(z);
    if (!u) return std::unexpected(WindError{WindError::HeightOutOfRange{bar.id, z, field.profile.min_height()}});
    if (!(std::isfinite(*u) && *u > 0.0)) {
      return std::unexpected(WindError{WindError::WindPointInconsistent{
          format("bar {} mean wind speed must be finite and > 0 (got {})", bar.id, *u)}});
    }
    const Vec3 n{(wz * frame->z.x + wy * frame->y.x) / cross_wind, (wz * frame->z.y + wy * frame->y.y) / cross_wind,
                 (wz * frame->z.z + wy * frame->y.z) / cross_wind};
    const Vec3 t = cross(frame->x, n);
    const std::size_t a = 6 * i1;
    const std::size_t b = 6 * i2;
    AeroStrip strip{{}, {}, *u, section->b_ref, field.rho, frame->length};
    for (const ElasticMode& em : elastic) {
      const std::vector<double>& phi = modes.modes[em.index].shape;
      const Vec3 mean_u{(phi[a] + phi[b]) / 2.0, (phi[a + 1] + phi[b + 1]) / 2.0, (phi[a + 2] + phi[b + 2]) / 2.0};
      const Vec3 mean_r{(phi[a + 3] + phi[b + 3]) / 2.0, (phi[a + 4] + phi[b + 4]) / 2.0,
                        (phi[a + 5] + phi[b + 5]) / 2.0};
      strip.h.push_back(dot(t, mean_u));
      strip.alpha.push_back(dot(frame->x, mean_r));
    }
    strips.push_back(std::move(strip));
  }
  return strips;
}

}  // namespace

FlutterMatrices flutter_modal_matrices(std::span<const AeroStrip> strips, const AeroDerivatives& derivs,
                                       std::span<const double> omega_hat, double zeta, double q, double w) {
  const auto n = static_cast<Eigen::Index>(omega_hat.size());
  FlutterMatrices out{Eigen::MatrixXd::Zero(n, n), Eigen::MatrixXd::Zero(n, n)};
  for (Eigen::Index i = 0; i < n; ++i) {
    const double o = omega_hat[static_cast<std::size_t>(i)];
    out.k(i, i) = o * o;
    out.c(i, i) = 2.0 * zeta * o;
  }
  for (const AeroStrip& s : strips) {
    const double big_k = s.b * (q * w) / s.u;
    if (!(std::isfinite(big_k) && big_k > 0.0)) continue;
    const auto [h1, h2, h3, h4, a1, a2, a3, a4] = flutter_derivatives_at(derivs, big_k);
    const double b = s.b;
    const double b2 = b * b;
    const double b3 = b2 * b;
    const double b4 = b3 * b;
    const double rho_l = s.rho * s.length;
    const double damping = 0.5 * w * rho_l;
    const double stiffness = 0.5 * w * w * rho_l;
    for (Eigen::Index i = 0; i < n; ++i) {
      const double hi = s.h[static_cast<std::size_t>(i)];
      const double ai = s.alpha[static_cast<std::size_t>(i)];
      for (Eigen::Index j = 0; j < n; ++j) {
        const double hj = s.h[static_cast<std::size_t>(j)];
        const double aj = s.alpha[static_cast<std::size_t>(j)];
        out.c(i, j) -= damping * (hi * (b2 * h1 * hj + b3 * h2 * aj) + ai * (b3 * a1 * hj + b4 * a2 * aj));
        out.k(i, j) -= stiffness * (hi * (b2 * h4 * hj + b3 * h3 * aj) + ai * (b3 * a4 * hj + b4 * a3 * aj));
      }
    }
  }
  return out;
}

FlutterState flutter_state_at_speed(std::span<const AeroStrip> strips, const AeroDerivatives& derivs,
                                    std::span<const double> omega_hat, double zeta, double q, double u) {
  std::vector<AeroStrip> at_speed(strips.begin(), strips.end());
  for (AeroStrip& s : at_speed) s.u = u;
  const auto roots_at = [&](double w) {
    const FlutterMatrices m = flutter_modal_matrices(at_speed, derivs, omega_hat, zeta, q, w);
    return state_matrix_roots(m.k, m.c);
  };

  // The speed is stable when every mode's converged root, each at its own frequency, is
  // damped: the coupled system's matrices are only valid at the frequency they were built
  // for, so one mode's frequency cannot judge the others.
  double best = std::numeric_limits<double>::infinity();
  FlutterState choice{0, 0.0, omega_hat[0], omega_hat[0], false, 0};
  bool all_damped = true;
  std::size_t passes = 0;
  for (std::size_t k = 0; k < omega_hat.size(); ++k) {
    double w = omega_hat[k];
    double re = 0.0;
    for (int pass = 0; pass < max_pk_passes; ++pass) {
      poll_interrupt();
      ++passes;
      // The root of positive frequency closest to w; a tie keeps the earlier root in the
      // roots' order (the lower frequency, then the less damped).
      const std::vector<std::complex<double>> roots = roots_at(w);
      const std::complex<double>* pick = nullptr;
      for (const auto& r : roots) {
        if (r.imag() > 0.0 && (pick == nullptr || std::abs(r.imag() - w) < std::abs(pick->imag() - w))) pick = &r;
      }
      double g = w;
      re = 0.0;
      if (pick != nullptr) {
        g = pick->imag();
        re = pick->real();
      } else {
        for (const auto& r : roots) {
          if (pick == nullptr || std::abs(std::abs(r.imag()) - w) < std::abs(std::abs(pick->imag()) - w)) pick = &r;
        }
        if (pick != nullptr) {
          g = std::abs(pick->imag());
          re = pick->real();
        }
      }
      const bool converged = std::abs(g - w) <= (std::abs(w) + 1.0) * 1e-11;
      w = g;
      if (converged) break;
    }
    const double modulus = std::hypot(re, w);
    const double ratio = modulus > 0.0 ? -re / modulus : 1.0;
    if (!(ratio > 0.0)) all_damped = false;
    if (ratio < best) {
      best = ratio;
      choice = {k, re, w, std::max(w, 0.0), false, 0};
    }
  }
  choice.stable = all_damped;
  choice.passes = passes;
  return choice;
}

std::expected<void, WindError> check_flutter_intervals(std::uint64_t n_intervals) {
  if (n_intervals < 1) return sweep_error("n_intervals must be >= 1");
  if (n_intervals > kMaxFlutterIntervals) {
    return sweep_error(format("n_intervals must be <= {} (got {})", kMaxFlutterIntervals, n_intervals));
  }
  return {};
}

std::expected<FlutterResult, WindError> flutter_speed(const model::Model& model, const ModalResult& modes,
                                                      const WindField& field, const AeroDerivatives& derivs,
                                                      double zeta, const FlutterSweep& sweep) {
  if (auto ok = tabulated_flutter_derivatives(derivs); !ok) return std::unexpected(ok.error());
  if (!(std::isfinite(sweep.u_min) && sweep.u_min > 0.0)) {
    return sweep_error(format("u_min must be finite and > 0 (got {})", sweep.u_min));
  }
  if (!(std::isfinite(sweep.u_max) && sweep.u_max > sweep.u_min)) {
    return sweep_error(
        format("u_max must be finite and > u_min (got u_max = {}, u_min = {})", sweep.u_max, sweep.u_min));
  }
  if (auto ok = check_flutter_intervals(sweep.n_intervals); !ok) return std::unexpected(ok.error());
  if (!(std::isfinite(zeta) && zeta > 0.0)) {
    return std::unexpected(WindError{
        WindError::BuffetingParameter{format("modal damping zeta must be finite and > 0 (got {})", zeta)}});
  }
  if (auto ok = validate_wind_field(field); !ok) return std::unexpected(ok.error());
  if (modes.modes.empty()) return basis_error("the modal basis is empty (run modal_analysis first)");
  auto index = model.validate();
  if (!index) return std::unexpected(WindError{WindError::ModelInvalid{index.error().message()}});
  auto dofs = assembly::DofMap::build(model, *index);
  if (!dofs) return std::unexpected(WindError{WindError::ModelInvalid{dofs.error().message()}});
  const std::size_t n_full = 6 * dofs->n_nodes;
  for (std::size_t m = 0; m < modes.modes.size(); ++m) {
    if (modes.modes[m].shape.size() != n_full) {
      return basis_error(format("mode {} shape has {} DOFs but the model has n_full = {}", m,
                                modes.modes[m].shape.size(), n_full));
    }
  }
  std::vector<ElasticMode> elastic;
  for (std::size_t m = 0; m < modes.modes.size(); ++m) {
    const double omega = modes.modes[m].omega;
    if (omega > min_omega && omega != std::numeric_limits<double>::infinity()) elastic.push_back({omega, m});
  }
  if (elastic.empty()) {
    return basis_error(
        "no elastic modes (all rigid-body / non-finite) - the flutter eigenproblem has no restoring stiffness");
  }
  const Vec3 d = *field.unit_direction();
  auto strips = build_strips(model, *index, modes, elastic, field, d);
  if (!strips) return std::unexpected(strips.error());
  if (strips->empty()) return std::unexpected(WindError{WindError::NoAeroSection{}});

  double q = 0.0;
  for (const ElasticMode& e : elastic) q = std::max(q, e.omega);
  std::vector<double> omega_hat;
  for (const ElasticMode& e : elastic) omega_hat.push_back(e.omega / q);
  const auto state_at = [&](double u) { return flutter_state_at_speed(*strips, derivs, omega_hat, zeta, q, u); };

  if (!state_at(sweep.u_min).stable) return std::unexpected(WindError{WindError::UnstableAtLowerBound{sweep.u_min}});
  const double step = (sweep.u_max - sweep.u_min) / static_cast<double>(sweep.n_intervals);
  double lo = sweep.u_min;
  double hi = 0.0;
  bool bracketed = false;
  for (std::uint64_t j = 1; j <= sweep.n_intervals; ++j) {
    const double u = static_cast<double>(j) * step + sweep.u_min;
    if (state_at(u).stable) {
      lo = u;
    } else {
      hi = u;
      bracketed = true;
      break;
    }
  }
  if (!bracketed) return std::unexpected(WindError{WindError::NoFlutter{sweep.u_min, sweep.u_max}});
  for (int i = 0; i < max_bisections; ++i) {
    const double mid = (hi + lo) * 0.5;
    if (lo >= mid || mid >= hi) break;
    if (state_at(mid).stable) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const FlutterState critical = state_at(hi);
  FlutterResult out;
  out.u_cr = hi;
  out.omega = q * critical.freq;
  out.freq = out.omega / kTwoPi;
  out.mode = elastic[critical.mode].index;
  const double modulus = std::hypot(critical.re, critical.im);
  out.damping_ratio = modulus > 0.0 ? -critical.re / modulus : 0.0;
  return out;
}

}  // namespace ksn::analysis
