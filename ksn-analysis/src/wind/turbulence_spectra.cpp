// Turbulence spectra, Davenport coherence, wind points, the turbulence field and the
// cross-spectral velocity matrix.
#include <cmath>
#include <string>

#include "ksn/analysis/wind_spectra.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"

namespace ksn::analysis {

namespace {

using text::format;

// Computes the spectra of wind gusts at points in space and the cross-spectra between those
// points. A wind point is derived from the turbulence field and the mean profile. Its auto-spectra
// are evaluated at one frequency, and each pair of points is joined through the geometric mean of
// their spectra times a coherence that decays with across-wind distance. The result comes as
// separate along-wind and vertical matrices, or as one interleaved matrix with zero lateral
// entries. Nothing is kept between calls. Bad input comes back as a WindError, and the range
// helpers refuse NaN and infinity by testing isfinite first.
bool positive(double v) { return std::isfinite(v) && v > 0.0; }
bool non_negative(double v) { return std::isfinite(v) && v >= 0.0; }

// The returned std::unexpected converts to an expected of any value type, so this one helper
// serves functions that return a number, a point or nothing.
std::unexpected<WindError> inconsistent(std::string reason) {
  return std::unexpected(WindError{WindError::WindPointInconsistent{std::move(reason)}});
}
std::unexpected<WindError> length_scale(std::string reason) {
  return std::unexpected(WindError{WindError::IntegralLengthScale{std::move(reason)}});
}

// Zero is refused because the auto-spectrum divides by n. The coherence does not, and accepts n =
// 0 through its own check.
std::expected<void, WindError> check_frequency(double n) {
  if (!positive(n)) return inconsistent(format("frequency n must be finite and > 0 (got {})", n));
  return {};
}

// A position in the debugging form of doubles: "[0.0, NaN, 10.0]".
std::string position_text(const model::Vec3& p) {
  return "[" + text::canonical_real(p.x) + ", " + text::canonical_real(p.y) + ", " + text::canonical_real(p.z) + "]";
}

}  // namespace

// Forms S = sigma² · r / n from a dimensionless shape r. The lateral component returns zero right
// after the frequency check, so its speed, deviation and length are not looked at.
std::expected<double, WindError> turbulence_auto_spectrum(SpectrumModel model, VelocityComponent component, double n,
                                                          double u, double sigma, double l_x) {
  if (auto ok = check_frequency(n); !ok) return std::unexpected(ok.error());
  // The lateral component carries no turbulence model.
  if (component == VelocityComponent::V) return 0.0;
  if (!positive(u)) return inconsistent(format("mean velocity u must be finite and > 0 (got {})", u));
  // A zero deviation is valid and simply gives a zero spectrum, unlike a zero speed, which would
  // divide by zero in f.
  if (!non_negative(sigma)) {
    return inconsistent(format("turbulence std-dev sigma must be finite and >= 0 (got {})", sigma));
  }
  if (!positive(l_x)) {
    return length_scale(format("along-wind integral length scale must be finite and > 0 (got {})", l_x));
  }
  // Each normalised shape R = n·S/σ² integrates over n to 1, so the field carries the variance
  // the user gives. The Kaimal u shape is EN 1991-1-4's 6.8f/(1 + 10.2f)^(5/3), whose f reads the
  // integral length scale given (it integrates to 6.8/10.2·3/2 = 1). Kaimal's surface-layer law
  // 200f/(1 + 50f)^(5/3) reads the height there: on an integral scale it stands for a length 8.3
  // times as long and falls to 0.4 of von Kármán at deck frequencies. The vertical shape
  // 3.36f/(1 + 10f^(5/3)) integrates to 3.36·10^(-3/5)·(3π/5)/sin(3π/5) = 1.6727616950773994: its
  // coefficient is 1/(10^(-3/5)·(3π/5)/sin(3π/5)). Von Kármán's shape integrates to 0.99986 as it
  // stands.
  constexpr double kVerticalW = 2.0086543169226094;
  // The reduced frequency has no unit: a length of 100 m at 0.1 Hz in a 20 m/s wind gives f = 0.5.
  const double f = (l_x * n) / u;
  double r = 0.0;
  // The vertical component is tested before the model, so the chosen model changes only the
  // along-wind shape.
  if (component == VelocityComponent::W) {
    r = (kVerticalW * f) / (std::pow(f, 1.6666666666666667) * 10.0 + 1.0);
  } else if (model == SpectrumModel::VonKarman) {
    // At f = 0.5 this is 2 / 18.7^(5/6), about 0.174. The other along-wind shape gives 3.4 /
    // 6.1^(5/3), about 0.167.
    r = (4.0 * f) / std::pow((70.8 * f) * f + 1.0, 0.8333333333333334);
  } else {
    r = (6.8 * f) / std::pow(10.2 * f + 1.0, 1.6666666666666667);
  }
  // With sigma = 3, r = 0.167 and n = 0.1 the spectrum is 9 · 0.167 / 0.1, about 15.
  return ((sigma * sigma) * r) / n;
}

// A coefficient of zero is allowed and means that distance in that direction causes no loss of
// coherence.
std::expected<void, WindError> validate_coherence(double c_y, double c_z) {
  const auto invalid = [](std::string reason) {
    return std::unexpected(WindError{WindError::CoherenceCoefficient{std::move(reason)}});
  };
  if (!non_negative(c_y)) return invalid(format("C_y must be finite and >= 0 (got {})", c_y));
  if (!non_negative(c_z)) return invalid(format("C_z must be finite and >= 0 (got {})", c_z));
  return {};
}

// Weights both separations by their coefficients, combines them as a root of squares and lets the
// result decay with frequency over the mean of the two speeds. With n = 0.1, dy = 0, dz = 20, c_z
// = 10 and both speeds 20, the exponent is -0.2 · 200 / 40 = -1 and the value is about 0.37. The
// signs of dy and dz do not matter, and zero separation gives exactly 1.
std::expected<double, WindError> davenport_coherence_value(double n, double dy, double dz, double u_j, double u_k,
                                                           double c_y, double c_z) {
  if (auto ok = validate_coherence(c_y, c_z); !ok) return std::unexpected(ok.error());
  if (!non_negative(n)) return inconsistent(format("frequency n must be finite and >= 0 (got {})", n));
  // Both speeds must be positive because their sum is the divisor in the exponent.
  if (!positive(u_j) || !positive(u_k)) {
    return inconsistent(format("mean velocities must be finite and > 0 (got U_j={}, U_k={})", u_j, u_k));
  }
  const double a = c_z * dz;
  const double b = c_y * dy;
  return std::exp(((n * -2.0) * std::sqrt(a * a + b * b)) / (u_j + u_k));
}

// Projects r on two unit axes normal to the wind, so the along-wind part of the separation is
// dropped. For wind (1, 0, 0) the axes are Y and Z, and r = (5, 3, 2) gives {3, 2}. The wind
// vector must not be zero, since it is normalised here without a check; component_cross_spectra
// validates it first.
std::array<double, 2> across_wind_separation(const model::Vec3& wind, const model::Vec3& r) {
  const auto unit = [](const model::Vec3& v) {
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return model::Vec3{v.x / n, v.y / n, v.z / n};
  };
  const auto cross = [](const model::Vec3& a, const model::Vec3& b) {
    return model::Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  const model::Vec3 d = unit(wind);
  // Z x d: (-d.y, d.x, 0).
  model::Vec3 horizontal{-d.y, d.x, 0.0};
  // For a vertical wind Z x d vanishes and cannot be normalised, so Y is taken instead. With wind
  // (0, 0, 1) the second axis then becomes -X.
  horizontal = std::hypot(d.x, d.y) > 1e-12 ? unit(horizontal) : model::Vec3{0.0, 1.0, 0.0};
  const model::Vec3 vertical = cross(d, horizontal);
  return {r.x * horizontal.x + r.y * horizontal.y + r.z * horizontal.z,
          r.x * vertical.x + r.y * vertical.y + r.z * vertical.z};
}

std::expected<void, WindError> validate_wind_direction(const model::Vec3& wind) {
  const double norm = std::sqrt(wind.x * wind.x + wind.y * wind.y + wind.z * wind.z);
  // The comparison is written as a negated requirement, so a NaN norm fails it as well as one that
  // is infinite or too short.
  if (!(std::isfinite(norm) && norm >= 1e-12)) {
    return std::unexpected(WindError{WindError::DegenerateDirection{norm}});
  }
  return {};
}

// Covers what turbulence_auto_spectrum demands of the speed, deviations and lengths. A point that
// passes can therefore fail there only on the frequency.
std::expected<void, WindError> validate_wind_point(const WindPoint& p) {
  if (!std::isfinite(p.pos.x) || !std::isfinite(p.pos.y) || !std::isfinite(p.pos.z)) {
    return inconsistent("position must be finite (got " + position_text(p.pos) + ")");
  }
  if (!positive(p.u)) return inconsistent(format("mean velocity u must be finite and > 0 (got {})", p.u));
  for (const auto& [name, value] : {std::pair{"sigma_u", p.sigma_u}, std::pair{"sigma_w", p.sigma_w}}) {
    if (!non_negative(value)) return inconsistent(format("{} must be finite and >= 0 (got {})", name, value));
  }
  for (const auto& [name, value] : {std::pair{"l_u_x", p.l_u_x}, std::pair{"l_w_x", p.l_w_x}}) {
    if (!positive(value)) return length_scale(format("{} must be finite and > 0 (got {})", name, value));
  }
  return {};
}

// All length scales must be finite, but only [0][0] and [2][0] must also be positive, as these are
// the two that wind_point_at copies into a point.
std::expected<void, WindError> validate_turbulence_field(const TurbulenceField& field) {
  if (auto ok = validate_turbulence_model(field.i_u); !ok) return ok;
  if (auto ok = validate_turbulence_model(field.i_w); !ok) return ok;
  for (const auto& row : field.length_scales) {
    for (double l : row) {
      if (!std::isfinite(l)) return length_scale(format("length scale entry must be finite (got {})", l));
    }
  }
  const double l_u = field.length_scales[0][0];
  if (!(l_u > 0.0)) return length_scale(format("L_u^x = length_scales[0][0] must be > 0 (got {})", l_u));
  const double l_w = field.length_scales[2][0];
  if (!(l_w > 0.0)) return length_scale(format("L_w^x = length_scales[2][0] must be > 0 (got {})", l_w));
  if (auto ok = validate_coherence(field.c_y, field.c_z); !ok) return ok;
  return validate_frequency_grid(field.grid);
}

// Evaluates the profile and both intensities at the height pos.z. The length scales come straight
// from the field and are the same at each height.
std::expected<WindPoint, WindError> wind_point_at(const TurbulenceField& field, const WindProfile& profile,
                                                  const model::Vec3& pos) {
  // A height the profile cannot evaluate counts as no wind there.
  const double u = profile.mean_velocity(pos.z).value_or(0.0);
  if (!positive(u)) {
    return inconsistent(format("mean-velocity profile cannot be evaluated (or is <= 0) at z = {}", pos.z));
  }
  const auto intensity_error = [&](const char* name) {
    return std::unexpected(
        WindError{WindError::TurbulenceIntensity{format("{} cannot be evaluated at z = {}", name, pos.z)}});
  };
  const std::optional<double> i_u = field.i_u.intensity(pos.z);
  if (!i_u) return intensity_error("I_u");
  const std::optional<double> i_w = field.i_w.intensity(pos.z);
  if (!i_w) return intensity_error("I_w");
  // The deviations are speed times intensity: 25 m/s with an intensity of 0.2 gives 5 m/s.
  const WindPoint point{pos, u, u * *i_u, u * *i_w, field.length_scales[0][0], field.length_scales[2][0]};
  if (auto ok = validate_wind_point(point); !ok) return std::unexpected(ok.error());
  return point;
}

// Returns one entry per point, in the order along-wind, lateral, vertical. A spectrum that cannot
// be evaluated becomes 0 without an error, so a caller that needs failures reported must validate
// first, as component_cross_spectra does.
std::vector<std::array<double, 3>> cross_spectral_pairs(std::span<const WindPoint> points, SpectrumModel model,
                                                        double n) {
  std::vector<std::array<double, 3>> out;
  out.reserve(points.size());
  for (const WindPoint& p : points) {
    const double s_u =
        turbulence_auto_spectrum(model, VelocityComponent::U, n, p.u, p.sigma_u, p.l_u_x).value_or(0.0);
    const double s_w =
        turbulence_auto_spectrum(model, VelocityComponent::W, n, p.u, p.sigma_w, p.l_w_x).value_or(0.0);
    out.push_back({s_u, 0.0, s_w});
  }
  return out;
}

// Fills a real, symmetric matrix for each of the two components. With no points, both matrices are
// 0 by 0.
std::expected<ComponentCrossSpectra, WindError> component_cross_spectra(std::span<const WindPoint> points,
                                                                        SpectrumModel model, double c_y, double c_z,
                                                                        double n, const model::Vec3& wind) {
  if (auto ok = validate_coherence(c_y, c_z); !ok) return std::unexpected(ok.error());
  if (auto ok = check_frequency(n); !ok) return std::unexpected(ok.error());
  if (auto ok = validate_wind_direction(wind); !ok) return std::unexpected(ok.error());
  for (const WindPoint& p : points) {
    if (auto ok = validate_wind_point(p); !ok) return std::unexpected(ok.error());
  }
  // The auto-spectra are computed once per point here, so the pair loop only combines them.
  const std::vector<std::array<double, 3>> autos = cross_spectral_pairs(points, model, n);
  const auto count = static_cast<Eigen::Index>(points.size());
  ComponentCrossSpectra out{Eigen::MatrixXd::Zero(count, count), Eigen::MatrixXd::Zero(count, count)};
  for (Eigen::Index j = 0; j < count; ++j) {
    const WindPoint& pj = points[static_cast<std::size_t>(j)];
    for (Eigen::Index k = 0; k < count; ++k) {
      const WindPoint& pk = points[static_cast<std::size_t>(k)];
      // Swapping j and k flips the sign of both separations. The coherence squares them, which
      // keeps the matrices symmetric.
      const auto [dy, dz] =
          across_wind_separation(wind, {pj.pos.x - pk.pos.x, pj.pos.y - pk.pos.y, pj.pos.z - pk.pos.z});
      const auto coh = davenport_coherence_value(n, dy, dz, pj.u, pk.u, c_y, c_z);
      if (!coh) return std::unexpected(coh.error());
      const auto& sj = autos[static_cast<std::size_t>(j)];
      const auto& sk = autos[static_cast<std::size_t>(k)];
      // Spectra of 4 and 9 with a coherence of 0.5 give 6 · 0.5 = 3. On the diagonal the coherence
      // is 1, so the point's own spectrum is left.
      out.u(j, k) = std::sqrt(sk[0] * sj[0]) * *coh;
      out.w(j, k) = std::sqrt(sk[2] * sj[2]) * *coh;
    }
  }
  return out;
}

// Interleaves the two component matrices so that point j owns rows 3j to 3j + 2. Entries between
// different components stay zero, so the along-wind and vertical gusts are treated as
// uncorrelated.
std::expected<Eigen::MatrixXd, WindError> cross_spectral_velocity_matrix(std::span<const WindPoint> points,
                                                                         SpectrumModel model, double c_y,
                                                                         double c_z, double n,
                                                                         const model::Vec3& wind) {
  auto parts = component_cross_spectra(points, model, c_y, c_z, n, wind);
  if (!parts) return std::unexpected(parts.error());
  const Eigen::Index count = parts->u.rows();
  Eigen::MatrixXd s = Eigen::MatrixXd::Zero(3 * count, 3 * count);
  for (Eigen::Index k = 0; k < count; ++k) {
    for (Eigen::Index j = 0; j < count; ++j) {
      s(3 * j, 3 * k) = parts->u(j, k);
      // The vertical gust of point 1 sits in row 5, from 3 · 1 + 2. Row 4 is its lateral slot and
      // keeps the zeros.
      s(3 * j + 2, 3 * k + 2) = parts->w(j, k);
    }
  }
  return s;
}

}  // namespace ksn::analysis
