// Spectral buffeting: checks, stations with their modal projections, the frequency loop
// (modal force spectra projected before any product with S_vv, never forming S_FF), the
// statistics of every DOF and the mean-wind static response.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_map>

#include "ksn/analysis/collection_steps.hpp"
#include "ksn/analysis/wind_loadcase.hpp"
#include "ksn/analysis/wind_spectral_response.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/elements/bar_frame.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"

#include "../dynamics/ordered_product.hpp"
#include "mode_motion.hpp"
#include "strip_points.hpp"

namespace ksn::analysis {

namespace {

using model::Vec3;
using text::format;

// Modes at or below this angular frequency are rigid or null and respond with nothing.
constexpr double min_omega = 1e-9;
constexpr double euler_gamma = 0.5772156649015329;

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

std::unexpected<WindError> parameter(std::string reason) {
  return std::unexpected(WindError{WindError::BuffetingParameter{std::move(reason)}});
}
std::unexpected<WindError> basis(std::string reason) {
  return std::unexpected(WindError{WindError::ModalBasis{std::move(reason)}});
}

std::expected<void, WindError> check_inputs(std::span<const ModalMode> modes, const TurbulenceField& turbulence,
                                            const WindField& wind, double zeta, double gust_period) {
  if (auto ok = validate_wind_field(wind); !ok) return ok;
  if (auto ok = validate_turbulence_field(turbulence); !ok) return ok;
  if (!(std::isfinite(zeta) && zeta > 0.0)) {
    return parameter(format("modal damping zeta must be finite and > 0 (got {})", zeta));
  }
  if (!(std::isfinite(gust_period) && gust_period > 0.0)) {
    return parameter(format("gust reference period T must be finite and > 0 (got {})", gust_period));
  }
  if (turbulence.grid.n_points < 2) {
    return parameter(format("frequency grid needs >= 2 points to integrate the response PSD (got {})",
                            turbulence.grid.n_points));
  }
  if (modes.empty()) return basis("the modal basis is empty (run modal_analysis first)");
  return {};
}

// One station per bar with a section and a transverse wind component, in model bar order.
std::expected<std::vector<SpectralStation>, WindError> build_stations(const model::Model& model,
                                                                      const model::ModelIndex& index,
                                                                      std::span<const ModalMode> modes,
                                                                      const TurbulenceField& turbulence,
                                                                      const WindField& wind, const Vec3& w) {
  const assembly::SupportFrames frames = assembly::support_frames(model, index);
  std::vector<SpectralStation> out;
  for (const model::Bar& bar : model.bars) {
    const AeroSection* section = wind.aero_for_bar(bar.id);
    if (section == nullptr) continue;
    const std::optional<std::size_t> i1 = index.node(bar.n1);
    if (!i1) return std::unexpected(WindError{WindError::BarMissingNode{bar.id, bar.n1}});
    const std::optional<std::size_t> i2 = index.node(bar.n2);
    if (!i2) return std::unexpected(WindError{WindError::BarMissingNode{bar.id, bar.n2}});
    const Vec3& p1 = model.nodes[*i1].pos;
    const Vec3& p2 = model.nodes[*i2].pos;
    const auto frame = elements::BarFrame::of_bar(p1, p2, bar);
    if (!frame) return std::unexpected(WindError{WindError::ZeroLengthBar{bar.id}});
    const std::optional<WindFrame> wf = wind_frame(frame->x, frame->y, frame->z, w);
    if (!wf) continue;
    const Vec3 mid{(p1.x + p2.x) * 0.5, (p1.y + p2.y) * 0.5, (p1.z + p2.z) * 0.5};
    auto point = wind_point_at(turbulence, wind.profile, mid);
    if (!point) return std::unexpected(point.error());
    const BuffetingStation station{*point, aero_coeffs_at(*section, wf->alpha), section->b_ref, wind.rho};
    if (auto ok = validate_buffeting_station(station); !ok) return std::unexpected(ok.error());

    const double len = frame->length;
    SpectralStation s{{}, station, len, wf->lift.z, {}};
    s.projection.reserve(modes.size());
    s.strips.reserve(modes.size());
    const std::array<double, 2> at = detail::strip_positions();
    for (const ModalMode& mode : modes) {
      const std::array<double, 6> a = detail::global_node_motion(mode.shape, frames, *i1);
      const std::array<double, 6> b = detail::global_node_motion(mode.shape, frames, *i2);
      std::array<double, 6> bar_mid{};
      for (std::size_t c6 = 0; c6 < 6; ++c6) bar_mid[c6] = (a[c6] + b[c6]) * 0.5;
      const Vec3 t{bar_mid[0], bar_mid[1], bar_mid[2]};
      const Vec3 r{bar_mid[3], bar_mid[4], bar_mid[5]};
      s.projection.push_back({len * dot(wf->drag, t), len * dot(wf->lift, t), len * dot(wf->axis, r)});
      std::array<double, 6> motion{};
      for (std::size_t k = 0; k < 2; ++k) {
        const detail::StripMotion drag = detail::strip_motion(a, b, frame->x, wf->drag, len, at[k]);
        const detail::StripMotion lift = detail::strip_motion(a, b, frame->x, wf->lift, len, at[k]);
        motion[3 * k] = drag.h;
        motion[3 * k + 1] = lift.h;
        // The twist about the wind frame's axis, which is the bar's or its reverse.
        motion[3 * k + 2] = dot(wf->axis, frame->x) * drag.alpha;
      }
      s.strips.push_back(motion);
    }
    out.push_back(std::move(s));
  }
  if (out.empty()) return std::unexpected(WindError{WindError::NoAeroSection{}});
  return out;
}

std::size_t checked_product(std::size_t a, std::size_t b) {
  if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) throw std::bad_alloc();
  return a * b;
}

}  // namespace

std::vector<double> dof_major_shapes(std::span<const ModalMode> modes, const assembly::SupportFrames& frames,
                                     std::size_t n_dofs) {
  std::vector<double> out(checked_product(n_dofs, modes.size()));
  for (std::size_t m = 0; m < modes.size(); ++m) {
    for (std::size_t p = 0; 6 * p < n_dofs; ++p) {
      const std::array<double, 6> u = detail::global_node_motion(modes[m].shape, frames, p);
      for (std::size_t c = 0; c < 6; ++c) out[(6 * p + c) * modes.size() + m] = u[c];
    }
  }
  return out;
}


ModalForceProjector::ModalForceProjector(std::span<const SpectralStation> stations, std::size_t n_modes)
    : stations_(stations),
      modes_(static_cast<Eigen::Index>(n_modes)),
      g_(static_cast<Eigen::Index>(2 * stations.size()), modes_),
      minus_h_(modes_, g_.rows()),
      s_q_(modes_, modes_),
      buffers_(std::make_unique<detail::PackBuffers>()) {}

ModalForceProjector::~ModalForceProjector() = default;

// Each entry is an ascending sum from 0. B_A's zero blocks and S_vv's zero cross-component
// entries add only signed zeros to those sums, so they are skipped; the v rows of G and H are
// zero and drop out (the lateral gust gives no force). The vertical gust turns the incidence
// by its component along the lift direction.
//
// G holds the u and w rows of each station interleaved (row 2s for u, 2s + 1 for w), so S_Q
// is one ordered product over 2N rows whose chains meet the terms in the order u, w of station
// 0, then of station 1, ... H is kept negated and transposed: the ordered kernel subtracts, and
// 0 - sum of (-h) g is bit for bit the sum of h g, so S_Q is the plain loops' to the last bit.
const Eigen::MatrixXd& ModalForceProjector::project(const ComponentCrossSpectra& s_vv) {
  const Eigen::Index n = g_.rows() / 2;
  for (Eigen::Index s = 0; s < n; ++s) {
    const SpectralStation& st = stations_[static_cast<std::size_t>(s)];
    const ForceBlock b = buffeting_force_block(st.station);
    for (Eigen::Index m = 0; m < modes_; ++m) {
      const auto& phi = st.projection[static_cast<std::size_t>(m)];
      g_(2 * s, m) = ((0.0 + phi[0] * b[0][0]) + phi[1] * b[1][0]) + phi[2] * b[2][0];
      g_(2 * s + 1, m) = (((0.0 + phi[0] * b[0][2]) + phi[1] * b[1][2]) + phi[2] * b[2][2]) * st.lift_z;
    }
  }
  // -H^T(m, 2k + c) = 0 - sum over stations j of G(2j + c, m) S_c(j, k), for c = u, w.
  minus_h_.setZero();
  const Eigen::Index ld_g = g_.rows();
  const Eigen::Index ld_h = minus_h_.rows();
  const Eigen::MatrixXd* components[2] = {&s_vv.u, &s_vv.w};
  for (Eigen::Index c = 0; c < 2; ++c) {
    const detail::Columns out{minus_h_.data() + c * ld_h, 2 * ld_h};
    const detail::Strided g_rows{g_.data() + c, ld_g, 2};
    const detail::Strided spectrum{components[c]->data(), 1, n};
    detail::ordered_update(out, modes_, n, n, g_rows, spectrum, false, *buffers_);
  }
  s_q_.setZero();
  detail::ordered_update({s_q_.data(), modes_}, modes_, modes_, 2 * n, {minus_h_.data(), 1, ld_h},
                         {g_.data(), 1, ld_g}, false, *buffers_);
  // The chains above ran 0 - (-x): flip the signed zeros of entries with no term back to +0.
  s_q_ = s_q_.array() + 0.0;
  return s_q_;
}

Admittance modal_admittance(double omega_m, double zeta_m, double omega) {
  if (!(omega_m > min_omega)) return {};
  const double a = omega_m * omega_m - omega * omega;
  const double c = (zeta_m * (2.0 * omega)) * omega_m;
  const double d = a * a + c * c;
  return {a / d, -c / d};
}

ResponsePsdRows::ResponsePsdRows(std::span<const double> shapes, std::size_t n_modes)
    : shapes_(shapes),
      modes_(static_cast<Eigen::Index>(n_modes)),
      dofs_(n_modes == 0 ? 0 : static_cast<Eigen::Index>(shapes.size() / n_modes)),
      minus_t_(dofs_, modes_),
      buffers_(std::make_unique<detail::PackBuffers>()) {}

ResponsePsdRows::~ResponsePsdRows() = default;

// psd_i = sum over b of r_b (sum over a of r_a S_qq(a, b)): one ordered product of the
// DOF-major shapes with S_qq (kept negated, as the kernel subtracts), then one dot product per
// DOF, both in ascending mode order. A mode exactly 0 at a DOF adds exact zeros.
void ResponsePsdRows::evaluate(const Eigen::MatrixXd& s_qq, std::span<double> out) {
  minus_t_.setZero();
  detail::ordered_update({minus_t_.data(), dofs_}, dofs_, modes_, modes_, {shapes_.data(), modes_, 1},
                         {s_qq.data(), 1, s_qq.rows()}, false, *buffers_);
  for (Eigen::Index i = 0; i < dofs_; ++i) {
    const double* r = shapes_.data() + i * modes_;
    double sum = 0.0;
    for (Eigen::Index b = 0; b < modes_; ++b) sum -= minus_t_(i, b) * r[b];
    out[static_cast<std::size_t>(i)] = sum + 0.0;
  }
}

std::optional<std::vector<double>> response_psd_at(const WindSpectralResult& result, std::int64_t node,
                                                   std::uint64_t comp) {
  const std::optional<std::size_t> i = result.dof(node, comp);
  if (!i) return std::nullopt;
  std::vector<double> out;
  const std::size_t n_dofs = result.dofs_per_node * result.node_index.size();
  out.reserve(result.frequencies.size());
  for (std::size_t k = 0; k < result.frequencies.size(); ++k) out.push_back(result.psd[k * n_dofs + *i]);
  return out;
}

std::vector<double> trapezoid_weights(std::span<const double> n) {
  const std::size_t k = n.size();
  std::vector<double> w(k, 0.0);
  if (k < 2) return w;
  w[0] = (n[1] - n[0]) * 0.5;
  w[k - 1] = (n[k - 1] - n[k - 2]) * 0.5;
  for (std::size_t i = 1; i + 1 < k; ++i) w[i] = (n[i + 1] - n[i - 1]) * 0.5;
  return w;
}

double gust_peak_factor(double nu, double gust_period) {
  if (!(nu * gust_period > 1.0)) return 0.0;
  const double x = std::sqrt(2.0 * std::log(nu * gust_period));
  return x + euler_gamma / x;
}

std::vector<double> aerodynamic_damping_ratios(std::span<const SpectralStation> stations,
                                               std::span<const double> omega) {
  std::vector<double> out(omega.size(), 0.0);
  for (std::size_t m = 0; m < omega.size(); ++m) {
    if (!(omega[m] > min_omega)) continue;
    double sum = 0.0;
    for (const SpectralStation& s : stations) {
      const BuffetingStation& b = s.station;
      for (std::size_t k = 0; k < 2; ++k) {
        const double a_d = s.strips[m][3 * k];
        const double a_l = s.strips[m][3 * k + 1];
        const double a_m = s.strips[m][3 * k + 2];
        const double scale = ((((b.rho * 0.5) * b.point.u) * b.b_ref) * (s.length * 0.5)) * a_l;
        sum += scale * ((a_d * b.coeffs.cd_slope + b.coeffs.cl_slope * a_l) + (b.b_ref * b.coeffs.cm_slope) * a_m);
      }
    }
    out[m] = sum / (omega[m] + omega[m]);
  }
  return out;
}

double modal_quadratic_form(const Eigen::MatrixXd& c, std::span<const double> r) {
  double sum = 0.0;
  for (Eigen::Index a = 0; a < c.rows(); ++a) {
    for (Eigen::Index b = 0; b < c.cols(); ++b) {
      sum += (c(a, b) * r[static_cast<std::size_t>(a)]) * r[static_cast<std::size_t>(b)];
    }
  }
  return sum;
}

std::vector<BuffetingStation> wind_point_spectral_records(std::span<const SpectralStation> stations) {
  std::vector<BuffetingStation> out;
  out.reserve(stations.size());
  for (const SpectralStation& s : stations) out.push_back(s.station);
  return out;
}

std::vector<WindPoint> wind_point_turbulence_records(std::span<const BuffetingStation> stations) {
  std::vector<WindPoint> out;
  out.reserve(stations.size());
  for (const BuffetingStation& s : stations) out.push_back(s.point);
  return out;
}

std::expected<WindSpectralResult, WindError> spectral_buffeting(const model::Model& model,
                                                                std::span<const ModalMode> modes,
                                                                const TurbulenceField& turbulence,
                                                                const WindField& wind, double zeta,
                                                                double gust_period, bool aeroelastic) {
  if (auto ok = check_inputs(modes, turbulence, wind, zeta, gust_period); !ok) return std::unexpected(ok.error());
  auto index = model.validate();
  if (!index) return std::unexpected(WindError{WindError::ModelInvalid{index.error().message()}});
  auto dofs = assembly::DofMap::build(model, *index);
  if (!dofs) return std::unexpected(WindError{WindError::ModelInvalid{dofs.error().message()}});
  if (dofs->dofs_per_node < 6) return std::unexpected(WindError{WindError::NotSpatial{dofs->dofs_per_node}});
  const std::size_t n_dofs = dofs->dofs_per_node * dofs->n_nodes;
  for (std::size_t m = 0; m < modes.size(); ++m) {
    if (modes[m].shape.size() != n_dofs) {
      return basis(format("mode {} shape has {} DOFs but the model has n_full = {}", m, modes[m].shape.size(),
                          n_dofs));
    }
  }
  const std::optional<Vec3> w = wind.unit_direction();
  if (!w) {
    const Vec3& d = wind.direction;
    return std::unexpected(WindError{WindError::DegenerateDirection{std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)}});
  }

  auto stations = build_stations(model, *index, modes, turbulence, wind, *w);
  if (!stations) return std::unexpected(stations.error());

  // The response table (K x D doubles) must be holdable before any frequency is evaluated.
  memory::require_room(memory::bytes(memory::bytes(turbulence.grid.n_points, n_dofs), sizeof(double)),
                       text::format("the response table of {} frequencies over {} DOFs", turbulence.grid.n_points,
                                    n_dofs));

  WindSpectralResult out;
  const std::vector<double> omega = mode_angular_frequencies(modes);
  const std::vector<WindPoint> points = wind_point_turbulence_records(wind_point_spectral_records(*stations));
  const std::size_t n_modes = modes.size();

  std::vector<double> zeta_m(n_modes, zeta);
  if (aeroelastic) {
    const std::vector<double> aero = aerodynamic_damping_ratios(*stations, omega);
    for (std::size_t m = 0; m < n_modes; ++m) {
      zeta_m[m] = aero[m] + zeta;
      if (omega[m] > min_omega && !(std::isfinite(zeta_m[m]) && zeta_m[m] > 0.0)) {
        return std::unexpected(WindError{WindError::AeroDampingNonPositive{m, zeta_m[m]}});
      }
    }
  }
  // The user's grid alone can miss a resonance whose half-power band falls between two of
  // its points; the refined grid is the one integrated and returned.
  out.frequencies = resonance_refined_grid(frequency_grid_values(turbulence.grid), omega, zeta_m);
  out.psd.resize(checked_product(out.frequencies.size(), n_dofs));
  const std::vector<double> weights = trapezoid_weights(out.frequencies);

  // In global axes, as the mean response is.
  const std::vector<double> shapes = dof_major_shapes(modes, assembly::support_frames(model, *index), n_dofs);
  const auto em = static_cast<Eigen::Index>(n_modes);
  Eigen::MatrixXd c0 = Eigen::MatrixXd::Zero(em, em);
  Eigen::MatrixXd c2 = Eigen::MatrixXd::Zero(em, em);
  Eigen::MatrixXd s_qq(em, em);
  std::vector<Admittance> h(n_modes);
  ModalForceProjector projector(*stations, n_modes);
  ResponsePsdRows rows(shapes, n_modes);

  for (std::size_t k = 0; k < out.frequencies.size(); ++k) {
    const double n = out.frequencies[k];
    const double wk = weights[k];
    auto s_vv = component_cross_spectra(points, turbulence.spectrum, turbulence.c_y, turbulence.c_z, n, *w);
    if (!s_vv) return std::unexpected(s_vv.error());
    const Eigen::MatrixXd& s_q = projector.project(*s_vv);
    const double circular = n * kTwoPi;
    for (std::size_t m = 0; m < n_modes; ++m) h[m] = modal_admittance(omega[m], zeta_m[m], circular);
    const double w2 = (n * n) * wk;
    for (Eigen::Index b = 0; b < em; ++b) {
      for (Eigen::Index a = 0; a < em; ++a) {
        const Admittance& ha = h[static_cast<std::size_t>(a)];
        const Admittance& hb = h[static_cast<std::size_t>(b)];
        const double v = (ha.im * hb.im + ha.re * hb.re) * s_q(a, b);
        s_qq(a, b) = v;
        c0(a, b) += wk * v;
        c2(a, b) += w2 * v;
      }
    }
    rows.evaluate(s_qq, std::span<double>(out.psd).subspan(k * n_dofs, n_dofs));
  }

  out.rms.assign(n_dofs, 0.0);
  out.peak.assign(n_dofs, 0.0);
  out.peak_factor.assign(n_dofs, 0.0);
  out.upcrossing_rate.assign(n_dofs, 0.0);
  for (std::size_t i = 0; i < n_dofs; ++i) {
    const std::span<const double> r(shapes.data() + i * n_modes, n_modes);
    const double m0 = modal_quadratic_form(c0, r);
    const double m2 = modal_quadratic_form(c2, r);
    const double sigma = std::sqrt(m0 > 0.0 ? m0 : 0.0);
    out.rms[i] = sigma;
    if (!(m0 > 0.0)) continue;
    const double nu = std::sqrt((m2 > 0.0 ? m2 : 0.0) / m0);
    out.upcrossing_rate[i] = nu;
    const double g = gust_peak_factor(nu, gust_period);
    if (!(g > 0.0)) continue;
    out.peak_factor[i] = g;
    out.peak[i] = sigma * g;
  }

  auto mean = mean_wind_displacements(model, wind);
  if (!mean) return std::unexpected(mean.error());
  out.mean = std::move(*mean);
  out.max = elementwise_sum(0, n_dofs, out.mean, out.peak);
  out.min = elementwise_difference(0, n_dofs, out.mean, out.peak);
  static_cast<NodeDofLayout&>(out) = NodeDofLayout::of(model);
  return out;
}

}  // namespace ksn::analysis
