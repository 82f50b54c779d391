// Frequency-domain buffeting response of a frame to turbulent wind over a modal basis: one
// station per bar with an aerodynamic section, modal force spectra, the mechanical
// admittance, response spectra of every DOF, standard deviations, peak factors and the
// extremes about the mean-wind static response.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <Eigen/Dense>

#include "ksn/analysis/modal_result.hpp"
#include "ksn/analysis/wind_buffeting.hpp"
#include "ksn/analysis/wind_field.hpp"
#include "ksn/analysis/wind_loadcase.hpp"
#include "ksn/analysis/wind_spectra.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

namespace detail {
struct PackBuffers;
}

/// One contributing bar: the modal projection (drag, lift, moment) of its station per mode,
/// the station, the bar length (its tributary length) and the vertical component of its lift
/// direction, the share of the vertical gust w that turns the incidence (1 on a level deck,
/// 0 on a vertical member). `strips` holds per mode the motion (drag, lift, twist) of the bar's
/// two aerodynamic strips, first then second, each standing for half its length, on which the
/// quasi-steady damping acts (as the flutter strips: the translations through the bar's cubic
/// shapes, the twist linear).
struct SpectralStation {
  std::vector<std::array<double, 3>> projection;
  BuffetingStation station;
  double length = 0.0;
  double lift_z = 1.0;
  std::vector<std::array<double, 6>> strips;
};

/// The per-frequency modal force spectrum S_Q = Phi^T B_A S_vv B_A^T Phi of fixed stations,
/// formed as G = B_A^T Phi, H = S_vv^T G, S_Q = H^T G (S_FF is never formed) by blocked
/// products whose every entry is an ascending sum from 0, with its working matrices held
/// between frequencies.
class ModalForceProjector {
 public:
  ModalForceProjector(std::span<const SpectralStation> stations, std::size_t n_modes);
  ~ModalForceProjector();
  /// S_Q (modes x modes) for the stations' cross-spectra at one frequency.
  const Eigen::MatrixXd& project(const ComponentCrossSpectra& s_vv);

 private:
  std::span<const SpectralStation> stations_;
  Eigen::Index modes_;
  Eigen::MatrixXd g_, minus_h_, s_q_;
  std::unique_ptr<detail::PackBuffers> buffers_;
};

/// A complex mechanical admittance.
struct Admittance {
  double re = 0.0;
  double im = 0.0;
};

/// H = 1 / (omega_m^2 - omega^2 + 2 i zeta_m omega_m omega) for unit modal mass; 0 for a mode
/// with omega_m <= 1e-9.
Admittance modal_admittance(double omega_m, double zeta_m, double omega);

/// The mode shapes DOF-major, each node's six values turned out of its support frame into global
/// axes: entry i * modes + m is mode m at DOF i (n_dofs six per node). Throws std::bad_alloc
/// when the table cannot be held.
std::vector<double> dof_major_shapes(std::span<const ModalMode> modes, const assembly::SupportFrames& frames,
                                     std::size_t n_dofs);

/// The response PSD of every DOF from the modal response cross-spectrum S_qq, over fixed
/// DOF-major shapes (viewed, not copied): psd_i = sum over b of r_b (sum over a of r_a S_qq(a, b)),
/// r the shapes at DOF i, by one blocked product per frequency with its working matrix held
/// between frequencies.
class ResponsePsdRows {
 public:
  ResponsePsdRows(std::span<const double> shapes, std::size_t n_modes);
  ~ResponsePsdRows();
  /// Writes the PSD of every DOF (shapes.size() / n_modes values) to `out`.
  void evaluate(const Eigen::MatrixXd& s_qq, std::span<double> out);

 private:
  std::span<const double> shapes_;
  Eigen::Index modes_, dofs_;
  Eigen::MatrixXd minus_t_;
  std::unique_ptr<detail::PackBuffers> buffers_;
};

/// The buffeting response. Vectors over the DOFs have 6 entries per node in node order.
struct WindSpectralResult : NodeDofLayout {
  std::vector<double> frequencies;
  /// psd[k * 6 nodes + i]: one-sided response PSD of DOF i at frequencies[k]; one block, so a
  /// table too large to hold is refused whole before any frequency is evaluated.
  std::vector<double> psd;
  std::vector<double> rms;
  /// g sigma, the peak fluctuation.
  std::vector<double> peak;
  std::vector<double> peak_factor;
  std::vector<double> upcrossing_rate;
  /// The static response to the mean-wind load case.
  std::vector<double> mean;
  std::vector<double> max;
  std::vector<double> min;
};

/// The buffeting response of `model` over `modes` (all used, in order); with `aeroelastic`
/// the quasi-steady aerodynamic damping is added to `zeta`. The model is not changed. Each
/// frequency costs the PSD of every DOF over every pair of modes (D M^2), so on a refined mesh
/// the call grows as the cube of the modes kept: pass the modes that matter (`leading_modes`).
/// Throws std::bad_alloc, before any frequency is evaluated, when the response table cannot
/// be held.
std::expected<WindSpectralResult, WindError> spectral_buffeting(const model::Model& model,
                                                                std::span<const ModalMode> modes,
                                                                const TurbulenceField& turbulence,
                                                                const WindField& wind, double zeta,
                                                                double gust_period, bool aeroelastic);

/// The PSD of (node, comp) over all frequencies; none for an unknown node or comp >= 6.
std::optional<std::vector<double>> response_psd_at(const WindSpectralResult& result, std::int64_t node,
                                                   std::uint64_t comp);

/// The grid the response is integrated on: `grid` (ascending) and, between its points, the
/// points a mode of circular frequency omega[m] and damping zeta[m] needs for its resonance
/// (frequency f): a spacing of zeta f / 2 across the peak, growing as a tenth of the distance
/// to f away from it (below f all the way down, above f up to f / 2 past it), wherever the grid
/// is coarser. Rigid modes and modes outside the grid's range add nothing beyond it; a damping
/// ratio below 1e-12 is stepped as 1e-12. The trapezoid rule on it keeps a resonance's
/// variance within about 0.2 % whatever the grid.
std::vector<double> resonance_refined_grid(std::span<const double> grid, std::span<const double> omega,
                                           std::span<const double> zeta);

/// Trapezoidal-rule weights of a non-uniform grid of at least two points.
std::vector<double> trapezoid_weights(std::span<const double> n);

/// Davenport's peak factor x + 0.5772156649015329 / x, x = sqrt(2 ln(nu T)); 0 when
/// nu T <= 1.
double gust_peak_factor(double nu, double gust_period);

/// Quasi-steady aerodynamic damping ratio of each mode (0 where omega <= 1e-9), summed over the
/// stations' strips.
std::vector<double> aerodynamic_damping_ratios(std::span<const SpectralStation> stations,
                                               std::span<const double> omega);

/// r^T C r, summed with a outer and b inner in ascending order.
double modal_quadratic_form(const Eigen::MatrixXd& c, std::span<const double> r);

/// The buffeting stations of spectral stations, in order.
std::vector<BuffetingStation> wind_point_spectral_records(std::span<const SpectralStation> stations);
/// The wind points of buffeting stations, in order.
std::vector<WindPoint> wind_point_turbulence_records(std::span<const BuffetingStation> stations);

}  // namespace ksn::analysis
