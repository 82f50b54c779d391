// Quasi-steady buffeting forces: a station's force-coefficient block, the block-diagonal map
// B_A from velocity fluctuations to drag, lift and moment per unit length, and the force
// cross-spectrum S_FF = B_A S_vv B_A^T.
#pragma once

#include <array>
#include <expected>
#include <span>

#include <Eigen/Dense>

#include "ksn/analysis/wind_error.hpp"
#include "ksn/analysis/wind_field.hpp"
#include "ksn/analysis/wind_spectra.hpp"

namespace ksn::analysis {

/// A point of the structure under buffeting: its wind point, the six section coefficients at
/// its incidence (as `aero_coeffs_at` gives them), reference width and air density.
struct BuffetingStation {
  WindPoint point;
  AeroCoeffs coeffs;
  double b_ref = 0.0;
  double rho = 0.0;
};

/// Wind point, b_ref > 0, rho > 0, six finite coefficients; the first failure.
std::expected<void, WindError> validate_buffeting_station(const BuffetingStation& station);

/// A station's 3 x 3 block (rows D, L, M; columns u, v, w; row-major), of a checked station.
using ForceBlock = std::array<std::array<double, 3>, 3>;
ForceBlock buffeting_force_block(const BuffetingStation& station);

/// B_A (3N x 3N, zero outside the diagonal blocks) after the frequency and station checks;
/// n enters only its check (no aerodynamic admittance).
std::expected<Eigen::MatrixXd, WindError> buffeting_force_matrix(std::span<const BuffetingStation> stations,
                                                                 double n);

/// The transpose of a square matrix.
Eigen::MatrixXd dense_transpose(const Eigen::MatrixXd& a);
/// a b for square matrices of one order, each entry summed in ascending inner index from 0.
Eigen::MatrixXd dense_matmul(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b);

/// S_FF = (B_A S_vv) B_A^T after the shape checks; not symmetrised.
std::expected<Eigen::MatrixXd, WindError> buffeting_force_cross_psd(const Eigen::MatrixXd& b_a,
                                                                    const Eigen::MatrixXd& s_vv);

/// S_FF at n of the stations under a mean wind along `wind`: S_vv of their wind points first,
/// then B_A.
std::expected<Eigen::MatrixXd, WindError> buffeting_force_psd_at(std::span<const BuffetingStation> stations,
                                                                 SpectrumModel spectrum, double c_y, double c_z,
                                                                 double n, const model::Vec3& wind);

}  // namespace ksn::analysis
