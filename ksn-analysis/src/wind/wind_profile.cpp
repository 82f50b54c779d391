// Mean-wind profile and turbulence-intensity laws with their parameter checks.
#include "ksn/analysis/wind_profile.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::analysis {

namespace {

// Evaluates mean wind speed and turbulence intensity at a height, each through a variant of laws
// that std::visit dispatches on. A height outside a law's domain comes back as an empty optional,
// not as an error. The two validate functions look at parameters only, stop at the first one that
// fails and return a WindError with its name and value or a formatted reason. Evaluation does not
// call them, so a caller that wants the parameter rules enforced runs validation first.
bool positive(double v) { return std::isfinite(v) && v > 0.0; }
bool non_negative(double v) { return std::isfinite(v) && v >= 0.0; }

std::unexpected<WindError> bad_parameter(const char* name, double value) {
  return std::unexpected(WindError{WindError::ProfileParameter{name, value}});
}

std::unexpected<WindError> bad_turbulence(std::string reason) {
  return std::unexpected(WindError{WindError::TurbulenceIntensity{std::move(reason)}});
}

// max(z, z_min) that keeps a NaN height NaN (std::max would return z_min for it).
double held_height(double z, double z_min) { return z < z_min ? z_min : z; }

}  // namespace

// The laws signal an unusable height with NaN; the finite check after the visit turns that NaN, or
// an overflow to infinity, into an empty optional.
std::optional<double> WindProfile::mean_velocity(double z) const {
  const double u = std::visit(
      Overloaded{
          [z](const LogProfile& p) {
            // The negated comparison also catches a NaN height. The bound is exclusive: at z = z0
            // the logarithm would be 0, yet the result is no value, not zero speed.
            if (!(z > p.z0) || p.kappa == 0.0) return std::numeric_limits<double>::quiet_NaN();
            return std::log(z / p.z0) * (p.u_star / p.kappa);
          },
          [z](const PowerProfile& p) {
            if (!(z > 0.0)) return std::numeric_limits<double>::quiet_NaN();
            return std::pow(z / p.z_ref, p.alpha) * p.u_ref;
          },
          [z](const En1991Profile& p) {
            // Heights below z_min, negative ones included, take the speed at z_min. With z0 =
            // z0_ii = 0.05, z_min = 2, c_o = 1 and v_b = 25, a height of 1 is held at 2, k_r is
            // 0.19, and the speed is ln(40) * 0.19 * 25, about 17.5.
            const double ze = held_height(z, p.z_min);
            if (!(ze > p.z0)) return std::numeric_limits<double>::quiet_NaN();
            const double k_r = 0.19 * std::pow(p.z0 / p.z0_ii, 0.07);
            return ((std::log(ze / p.z0) * k_r) * p.c_o) * p.v_b;
          },
      },
      law);
  if (!std::isfinite(u)) return std::nullopt;
  return u;
}

// This is the bound below which mean_velocity gives no value. It is exclusive for the log and
// power laws; the EN 1991 law has none because held_height lifts low heights to z_min.
double WindProfile::min_height() const {
  return std::visit(Overloaded{
                        [](const LogProfile& p) { return p.z0; },
                        [](const PowerProfile&) { return 0.0; },
                        [](const En1991Profile&) { return -std::numeric_limits<double>::infinity(); },
                    },
                    law);
}

std::expected<void, WindError> validate_wind_profile(const WindProfile& profile) {
  return std::visit(
      Overloaded{
          [](const LogProfile& p) -> std::expected<void, WindError> {
            if (!positive(p.u_star)) return bad_parameter("u_star", p.u_star);
            if (!positive(p.z0)) return bad_parameter("z0", p.z0);
            if (!positive(p.kappa)) return bad_parameter("kappa", p.kappa);
            return {};
          },
          [](const PowerProfile& p) -> std::expected<void, WindError> {
            if (!positive(p.u_ref)) return bad_parameter("u_ref", p.u_ref);
            if (!positive(p.z_ref)) return bad_parameter("z_ref", p.z_ref);
            // Any finite exponent is a profile (0 is uniform; negative ones decrease with height).
            if (!std::isfinite(p.alpha)) return bad_parameter("alpha", p.alpha);
            return {};
          },
          [](const En1991Profile& p) -> std::expected<void, WindError> {
            if (!positive(p.v_b)) return bad_parameter("v_b", p.v_b);
            if (!positive(p.z0)) return bad_parameter("z0", p.z0);
            if (!positive(p.z0_ii)) return bad_parameter("z0_ii", p.z0_ii);
            if (!positive(p.c_o)) return bad_parameter("c_o", p.c_o);
            if (!positive(p.z_min)) return bad_parameter("z_min", p.z_min);
            // With z_min above z0 the held height exceeds z0 too, so the logarithm in
            // mean_velocity stays positive at any height that is not NaN.
            if (!(p.z_min > p.z0)) return bad_parameter("z_min (must exceed z0)", p.z_min);
            return {};
          },
      },
      profile.law);
}

std::optional<double> TurbulenceModel::intensity(double z) const {
  return std::visit(Overloaded{
                        [](const ConstantTurbulence& t) -> std::optional<double> { return t.intensity; },
                        [z](const En1991Turbulence& t) -> std::optional<double> {
                          const double d = std::log(held_height(z, t.z_min) / t.z0) * t.c_o;
                          // A NaN height, or a held height not above z0, ends here before the
                          // division could give an infinite or negative intensity. For k_i = c_o =
                          // 1, z0 = 0.05 and z = 10, d is ln(200), about 5.3, and the intensity
                          // about 0.19.
                          if (!(d > 0.0)) return std::nullopt;
                          return t.k_i / d;
                        },
                    },
                    law);
}

std::expected<void, WindError> validate_turbulence_model(const TurbulenceModel& model) {
  return std::visit(
      Overloaded{
          [](const ConstantTurbulence& t) -> std::expected<void, WindError> {
            if (!non_negative(t.intensity)) {
              return bad_turbulence(text::format("constant intensity must be finite and >= 0 (got {})", t.intensity));
            }
            return {};
          },
          [](const En1991Turbulence& t) -> std::expected<void, WindError> {
            if (!non_negative(t.k_i)) return bad_turbulence(text::format("k_I must be finite and >= 0 (got {})", t.k_i));
            if (!positive(t.c_o)) return bad_turbulence(text::format("c_o must be finite and > 0 (got {})", t.c_o));
            if (!positive(t.z0)) return bad_turbulence(text::format("z0 must be finite and > 0 (got {})", t.z0));
            // z0 is already known to be positive here, so exceeding it makes z_min positive as
            // well.
            if (!(std::isfinite(t.z_min) && t.z_min > t.z0)) {
              return bad_turbulence(text::format("z_min must be finite and exceed z0 (got {})", t.z_min));
            }
            return {};
          },
      },
      model.law);
}

}  // namespace ksn::analysis
