// Quasi-steady buffeting force map and force cross-spectra.
#include <cmath>
#include <vector>

#include "ksn/analysis/wind_buffeting.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

// Builds the force cross-spectrum of a line of stations from their wind velocity cross-spectrum.
// Each station gives a 3 x 3 block turning velocity fluctuations into forces per unit length, the
// blocks line the diagonal of B_a, and the result is B_a S_vv B_a^T. Stations are validated before
// their blocks are formed, and matrix sizes before the products, since the block and product
// routines check nothing themselves. Errors are returned as values, the first one found ending the
// work.
bool positive(double v) { return std::isfinite(v) && v > 0.0; }

std::unexpected<WindError> mismatch(std::string reason) {
  return std::unexpected(WindError{WindError::MatrixDimensions{std::move(reason)}});
}

}  // namespace

std::expected<void, WindError> validate_buffeting_station(const BuffetingStation& s) {
  if (auto ok = validate_wind_point(s.point); !ok) return ok;
  if (!positive(s.b_ref)) {
    return std::unexpected(
        WindError{WindError::AeroSectionInvalid{text::format("b_ref must be finite and > 0 (got {})", s.b_ref)}});
  }
  if (!positive(s.rho)) return std::unexpected(WindError{WindError::AirDensity{s.rho}});
  const AeroCoeffs& k = s.coeffs;
  // Finiteness comes before the sign test on `cd` below, which a NaN would pass because every
  // comparison with it is false.
  for (double c : {k.cd, k.cl, k.cm, k.cd_slope, k.cl_slope, k.cm_slope}) {
    if (!std::isfinite(c)) {
      return std::unexpected(WindError{WindError::AeroSectionInvalid{"aerodynamic coefficients must be finite"}});
    }
  }
  if (k.cd < 0.0) {
    return std::unexpected(WindError{WindError::AeroSectionInvalid{
        text::format("cd must be >= 0: drag acts along the wind (got {})", k.cd)}});
  }
  return {};
}

// The first column is twice the pressure term over u, the third the slope terms; the middle one is
// zero, so that velocity component loads nothing. With rho = 1.25, u = 20, b = 10 and cd = 0.1, e
// is 2500 and the first entry 0.1 x 5000 / 20 = 25. The caller must rule out u = 0, which would
// divide zero by zero.
ForceBlock buffeting_force_block(const BuffetingStation& s) {
  const double u = s.point.u;
  const double b = s.b_ref;
  // Mean velocity pressure times the width, N/m.
  const double e = ((s.rho * 0.5) * u) * u * b;
  // One more width turns the force per metre into a moment per metre for the last row.
  const double be = b * e;
  const AeroCoeffs& c = s.coeffs;
  return {{{(c.cd * (e + e)) / u, 0.0, ((c.cd_slope - c.cl) * e) / u},
           {(c.cl * (e + e)) / u, 0.0, (e * (c.cl_slope + c.cd)) / u},
           {((be + be) * c.cm) / u, 0.0, (be * c.cm_slope) / u}}};
}

std::expected<Eigen::MatrixXd, WindError> buffeting_force_matrix(std::span<const BuffetingStation> stations,
                                                                 double n) {
  // The frequency is only checked: no entry of the matrix depends on it.
  if (!positive(n)) {
    return std::unexpected(
        WindError{WindError::WindPointInconsistent{text::format("frequency n must be finite and > 0 (got {})", n)}});
  }
  for (const BuffetingStation& s : stations) {
    if (auto ok = validate_buffeting_station(s); !ok) return std::unexpected(ok.error());
  }
  const auto order = static_cast<Eigen::Index>(3 * stations.size());
  Eigen::MatrixXd b_a = Eigen::MatrixXd::Zero(order, order);
  for (std::size_t s = 0; s < stations.size(); ++s) {
    const ForceBlock block = buffeting_force_block(stations[s]);
    // Station s owns rows and columns 3s to 3s + 2, so station 2 fills 6 to 8. Everything off
    // these blocks stays zero: a gust at one station loads that station alone.
    const auto base = static_cast<Eigen::Index>(3 * s);
    for (Eigen::Index r = 0; r < 3; ++r) {
      for (Eigen::Index c = 0; c < 3; ++c) b_a(base + r, base + c) = block[r][c];
    }
  }
  return b_a;
}

Eigen::MatrixXd dense_transpose(const Eigen::MatrixXd& a) { return a.transpose(); }

// Both factors must be square and of one order, since `a.rows()` bounds every loop;
// `buffeting_force_cross_psd` checks this before calling.
Eigen::MatrixXd dense_matmul(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  const Eigen::Index n = a.rows();
  Eigen::MatrixXd out(n, n);
  for (Eigen::Index j = 0; j < n; ++j) {
    for (Eigen::Index i = 0; i < n; ++i) {
      double sum = 0.0;
      for (Eigen::Index k = 0; k < n; ++k) sum += a(i, k) * b(k, j);
      out(i, j) = sum;
    }
  }
  return out;
}

std::expected<Eigen::MatrixXd, WindError> buffeting_force_cross_psd(const Eigen::MatrixXd& b_a,
                                                                    const Eigen::MatrixXd& s_vv) {
  using text::format;
  if (b_a.rows() != b_a.cols()) return mismatch(format("B_a must be square (got {}x{})", b_a.rows(), b_a.cols()));
  if (s_vv.rows() != s_vv.cols()) {
    return mismatch(format("S_vv must be square (got {}x{})", s_vv.rows(), s_vv.cols()));
  }
  // Both are known to be square by now, so comparing rows settles the whole size.
  if (b_a.rows() != s_vv.rows()) {
    return mismatch(format("B_a ({}x{}) and S_vv ({}x{}) must match", b_a.rows(), b_a.rows(), s_vv.rows(),
                           s_vv.rows()));
  }
  return dense_matmul(dense_matmul(b_a, s_vv), dense_transpose(b_a));
}

std::expected<Eigen::MatrixXd, WindError> buffeting_force_psd_at(std::span<const BuffetingStation> stations,
                                                                 SpectrumModel spectrum, double c_y, double c_z,
                                                                 double n, const model::Vec3& wind) {
  std::vector<WindPoint> points;
  points.reserve(stations.size());
  // Points keep the order of the stations, so that the velocity matrix and the blocks of B_a refer
  // to the same station at the same place.
  for (const BuffetingStation& s : stations) points.push_back(s.point);
  auto s_vv = cross_spectral_velocity_matrix(points, spectrum, c_y, c_z, n, wind);
  if (!s_vv) return std::unexpected(s_vv.error());
  auto b_a = buffeting_force_matrix(stations, n);
  if (!b_a) return std::unexpected(b_a.error());
  return buffeting_force_cross_psd(*b_a, *s_vv);
}

}  // namespace ksn::analysis
