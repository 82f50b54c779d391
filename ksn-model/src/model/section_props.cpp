// Section properties of a bar at a relative abscissa, and the check of one station.

#include "ksn/model/section_props.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "ksn/text/format.hpp"

namespace ksn::model {
namespace {

// Evaluates the properties of a section at a relative abscissa, 0 at the origin and 1 at the
// extremity, and checks the properties of a single station. props_at picks the law from the
// section kind: constant, linear between two stations, or parabolic through three. The abscissa is
// not clamped on the way, so callers must keep it between 0 and 1.
double lin(double a, double b, double xi) { return a + xi * (b - a); }

// The inertia about the axis along which the height varies grows with the cube of the
// height, which itself varies linearly.
double cube(double a, double b, double xi) {
  // Interpolates the cube root and cubes it again. From a = 1 to b = 8 the roots are 1 and 2, so
  // halfway h = 1.5 and the result is 3.375, where a straight line would give 4.5.
  const double ca = std::cbrt(a);
  const double h = ca + xi * (std::cbrt(b) - ca);
  return h * h * h;
}

// A value comes out only when both ends have one; a single known end is not extended along the
// bar.
std::optional<double> lin_opt(const std::optional<double>& a, const std::optional<double>& b,
                              double xi) {
  if (a && b) return lin(*a, *b, xi);
  return std::nullopt;
}

// Reciprocal of the parabola through (0, 1/a), (1/2, 1/m), (1, 1/b).
double para(double a, double m, double b, double xi) {
  const double ra = 1.0 / a;
  const double rm = 1.0 / m;
  const double rb = 1.0 / b;
  // With a = 1, m = 2, b = 4 the reciprocals are 1, 0.5 and 0.25, and p = 1 - 1.25 xi + 0.5 xi².
  // At xi = 0.5 that is 0.5, which gives back 2, and at xi = 1 it is 0.25, which gives back 4.
  const double p = ra + (4.0 * rm - 3.0 * ra - rb) * xi + 2.0 * (ra - 2.0 * rm + rb) * xi * xi;
  return 1.0 / p;
}

std::optional<double> para_opt(const std::optional<double>& a, const std::optional<double>& m,
                               const std::optional<double>& b, double xi) {
  if (a && m && b) return para(*a, *m, *b, xi);
  return std::nullopt;
}

Props props_lin(const VarLin& v, double xi) {
  Props p;
  p.sx = lin(v.or_.sx, v.ex.sx, xi);
  p.ix = lin(v.or_.ix, v.ex.ix, xi);
  // Folds an ASCII capital to lower case, so Z and z choose the same branch. Any axis other than z
  // takes the else branch, where iz gets the cubic law.
  const char32_t axis = (v.axis >= U'A' && v.axis <= U'Z') ? v.axis - U'A' + U'a' : v.axis;
  if (axis == U'z') {
    p.iy = cube(v.or_.iy, v.ex.iy, xi);
    p.iz = lin(v.or_.iz, v.ex.iz, xi);
  } else {
    p.iy = lin(v.or_.iy, v.ex.iy, xi);
    p.iz = cube(v.or_.iz, v.ex.iz, xi);
  }
  p.sy = lin_opt(v.or_.sy, v.ex.sy, xi);
  p.sz = lin_opt(v.or_.sz, v.ex.sz, xi);
  return p;
}

Props props_para(const VarPara& v, double xi) {
  Props p;
  p.sx = para(v.or_.sx, v.mi.sx, v.ex.sx, xi);
  p.ix = para(v.or_.ix, v.mi.ix, v.ex.ix, xi);
  p.iy = para(v.or_.iy, v.mi.iy, v.ex.iy, xi);
  p.iz = para(v.or_.iz, v.mi.iz, v.ex.iz, xi);
  p.sy = para_opt(v.or_.sy, v.mi.sy, v.ex.sy, xi);
  p.sz = para_opt(v.or_.sz, v.mi.sz, v.ex.sz, xi);
  return p;
}

bool shear(const Props& p) { return p.sy.has_value() || p.sz.has_value(); }

// Label and text are joined without a separator, so a label that is not empty must bring its own.
ModelError station_error(Id section, std::string_view label, const std::string& text) {
  return ModelError{ModelError::SectionInvalid{section, ksn::text::format("{}{}", label, text)}};
}

}  // namespace

// A constant section returns its stored record whole, while the varying laws fill only sx, ix, iy,
// iz, sy and sz and leave the other fields at their defaults.
Props props_at(const SectionKind& kind, double xi) {
  if (const auto* c = std::get_if<Constant>(&kind)) return c->props;
  if (const auto* l = std::get_if<VarLin>(&kind)) return props_lin(*l, xi);
  return props_para(std::get<VarPara>(kind), xi);
}

// One station with sy or sz is enough for true. The interpolated area exists only where every
// station has it, so true does not promise a value at each abscissa.
bool has_shear_area(const SectionKind& kind) {
  if (const auto* c = std::get_if<Constant>(&kind)) return shear(c->props);
  if (const auto* l = std::get_if<VarLin>(&kind)) return shear(l->or_) || shear(l->ex);
  const auto& p = std::get<VarPara>(kind);
  return shear(p.or_) || shear(p.mi) || shear(p.ex);
}

std::expected<void, ModelError> check_station_props(Id section, std::string_view label,
                                                    const Props& props,
                                                    const RequiredProps& required) {
  const std::pair<const char*, double> main[] = {
      {"sx", props.sx}, {"ix", props.ix}, {"iy", props.iy}, {"iz", props.iz}};
  for (std::size_t k = 0; k < 4; ++k) {
    const auto [name, value] = main[k];
    if (!std::isfinite(value)) {
      return std::unexpected(
          station_error(section, label, ksn::text::format("{} must be finite (got {})", name, value)));
    }
    // `required` follows the order of `main`: sx, ix, iy, iz. A property that is not required may
    // be zero or negative as long as it is finite. Finiteness comes first, so a NaN is reported as
    // such and not as a failed sign.
    if (required[k] && !(value > 0.0)) {
      return std::unexpected(station_error(
          section, label, ksn::text::format("{} must be > 0 for this option (got {})", name, value)));
    }
  }
  const std::pair<const char*, const std::optional<double>*> positive[] = {
      {"sy", &props.sy}, {"sz", &props.sz}, {"ipol", &props.ipol}};
  // An optional that is not set passes; one that is set must be strictly positive whatever the
  // option requires.
  for (const auto& [name, value] : positive) {
    if (*value && !(std::isfinite(**value) && **value > 0.0)) {
      return std::unexpected(station_error(
          section, label, ksn::text::format("{} must be finite and > 0 (got {})", name, **value)));
    }
  }
  const std::pair<const char*, const std::optional<double>*> finite[] = {
      {"vy", &props.vy}, {"wy", &props.wy},     {"vz", &props.vz},
      {"wz", &props.wz}, {"exty", &props.exty}, {"extz", &props.extz}};
  // These may take either sign or be zero, so only finiteness is asked of them.
  for (const auto& [name, value] : finite) {
    if (*value && !std::isfinite(**value)) {
      return std::unexpected(
          station_error(section, label, ksn::text::format("{} must be finite (got {})", name, **value)));
    }
  }
  return {};
}

}  // namespace ksn::model
