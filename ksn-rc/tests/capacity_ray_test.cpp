// Capacity of skew and axial demands against a brute-force fibre integration written here:
// its own laws, its own family of ultimate planes (the largest multiple of a plane shape that
// keeps the steel, the top fibre and the pivot-C point within their strain limits) and a scan
// over the neutral-axis angle. The capacity must lie on the demand's ray.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "ksn/rc/state.hpp"
#include "rc_sections.hpp"

namespace {

using namespace ksn::rc;
using namespace ksn::rc::testing;

constexpr double kPi = std::numbers::pi;
constexpr double kEc2 = 0.002, kEcu2 = 0.0035, kEsu = 0.045;

// The 0.3 × 0.6 m section (0.6 along z) with four 20 mm bars 0.05 m in from each face.
const double kBar = kPi * 0.01 * 0.01;
RcConcreteSection beam() { return concrete(0.3, 0.6, 15, 30); }
std::vector<RcRebar> beam_bars() {
  return {{-0.1, -0.25, kBar, kFyk}, {0.1, -0.25, kBar, kFyk}, {-0.1, 0.25, kBar, kFyk}, {0.1, 0.25, kBar, kFyk}};
}

struct Fibre {
  double y, z, area;
  bool steel;
};

// Brute force: the ultimate planes of each neutral-axis angle, the one whose N and moment
// along the demand's moment have the demand's ratio, and the angle where the moment across
// the demand vanishes.
class BruteForce {
 public:
  BruteForce(const RcConcreteSection& c, const std::vector<RcRebar>& bars) {
    for (const RcFibre& f : c.fibres) fibres_.push_back({f.y, f.z, f.area, false});
    for (const RcRebar& r : bars) fibres_.push_back({r.y, r.z, r.area, true});
  }

  // |capacity| on the ray of (n, my, mz), the demand having moments.
  double capacity(double n, double my, double mz) const {
    const double f = std::hypot(my, mz);
    const double psi = std::atan2(mz, my);
    const auto across = [&](double theta, double& length) {
      const Res r = on_ratio(theta, n, f, psi);
      length = std::sqrt(r.n * r.n + r.my * r.my + r.mz * r.mz);
      return (r.mz * std::cos(psi) - r.my * std::sin(psi)) / length;
    };
    double length = 0.0;
    // Scan the angle outwards from the demand's moment by 1°, both ways, for the nearest
    // change of sign, then halve the bracket.
    const double a0 = across(psi, length);
    if (std::abs(a0) < 1e-14) return length;
    for (int k = 1; k < 90; ++k) {
      for (const double side : {1.0, -1.0}) {
        double lo = psi + side * (k - 1) * kPi / 180, hi = psi + side * k * kPi / 180;
        double l_lo = 0.0, l_hi = 0.0;
        double f_lo = across(lo, l_lo), f_hi = across(hi, l_hi);
        if ((f_lo > 0) == (f_hi > 0)) continue;
        for (int i = 0; i < 40; ++i) {
          const double mid = 0.5 * (lo + hi);
          const double f_mid = across(mid, length);
          if ((f_mid > 0) == (f_lo > 0)) {
            lo = mid;
            f_lo = f_mid;
          } else {
            hi = mid;
          }
        }
        return length;
      }
    }
    ADD_FAILURE() << "no neutral-axis angle puts the capacity on the ray";
    return 0.0;
  }

 private:
  struct Res {
    double n = 0.0, my = 0.0, mz = 0.0;
  };

  static double concrete_stress(double eps) {
    if (eps >= 0.0) return 0.0;
    if (eps <= -kEc2) return -kFcd;
    const double t = 1.0 + eps / kEc2;
    return -kFcd * (1.0 - t * t);
  }
  static double steel_stress(double eps) { return std::clamp(kEs * eps, -kFyk, kFyk); }

  // The ultimate plane of shape angle beta (strain cos(beta) at the most compressed concrete
  // fibre, sin(beta) at the lowest bar) for compression growing along (sin t, -cos t)·(y, z).
  Res plane(double theta, double beta) const {
    const auto x_of = [&](const Fibre& f) { return std::sin(theta) * f.y - std::cos(theta) * f.z; };
    double x_top = -1e300, x_bot = 1e300, x_s = 1e300;
    for (const Fibre& f : fibres_) {
      if (f.steel) {
        x_s = std::min(x_s, x_of(f));
      } else {
        x_top = std::max(x_top, x_of(f));
        x_bot = std::min(x_bot, x_of(f));
      }
    }
    const double x_c = x_top - (1.0 - kEc2 / kEcu2) * (x_top - x_bot);
    const double a = std::cos(beta), b = std::sin(beta);
    const auto shape = [&](double x) { return b + (a - b) * (x - x_s) / (x_top - x_s); };
    double scale = 1e300;
    if (a < 0) scale = std::min(scale, -kEcu2 / a);
    if (b > 0) scale = std::min(scale, kEsu / b);
    if (shape(x_c) < 0) scale = std::min(scale, -kEc2 / shape(x_c));
    Res r;
    for (const Fibre& f : fibres_) {
      const double eps = scale * shape(x_of(f));
      const double force = (f.steel ? steel_stress(eps) : concrete_stress(eps)) * f.area;
      r.n += force;
      r.my += force * f.z;
      r.mz -= force * f.y;
    }
    return r;
  }

  // The plane of angle theta on the ratio N : (moment along psi) = n : f, on the demand's side.
  Res on_ratio(double theta, double n, double f, double psi) const {
    const auto u = [&](const Res& r, double& s) {
      const double m = r.my * std::cos(psi) + r.mz * std::sin(psi);
      s = f * m + n * r.n;
      return n * m - f * r.n;
    };
    constexpr int steps = 360;
    double lo = kPi / 4, s_lo = 0.0;
    double u_lo = u(plane(theta, lo), s_lo);
    for (int k = 1; k <= steps; ++k) {
      double hi = kPi / 4 + kPi * k / steps, s_hi = 0.0;
      const double u_hi = u(plane(theta, hi), s_hi);
      if ((u_lo > 0) != (u_hi > 0) && (s_lo > 0 || s_hi > 0)) {
        for (int i = 0; i < 50; ++i) {
          const double mid = 0.5 * (lo + hi);
          double s_mid = 0.0;
          if ((u(plane(theta, mid), s_mid) > 0) == (u_lo > 0)) {
            lo = mid;
          } else {
            hi = mid;
          }
        }
        return plane(theta, hi);
      }
      lo = hi;
      u_lo = u_hi;
      s_lo = s_hi;
    }
    ADD_FAILURE() << "no ultimate plane on the demand's ratio at angle " << theta;
    return {};
  }

  std::vector<Fibre> fibres_;
};

double length(const RcForces& f) { return std::sqrt(f.n * f.n + f.my * f.my + f.mz * f.mz); }

// The capacity's distance from the demand's ray, relative to its length (1 on the wrong side).
double off_ray(const RcForces& cap, const RcForces& d) {
  const double dn = length(d);
  const double along = (cap.n * d.n + cap.my * d.my + cap.mz * d.mz) / dn;
  if (!(along > 0.0)) return 1.0;
  const double pn = cap.n - along * d.n / dn, pmy = cap.my - along * d.my / dn, pmz = cap.mz - along * d.mz / dn;
  return std::sqrt(pn * pn + pmy * pmy + pmz * pmz) / length(cap);
}

TEST(RcCapacityRay, SkewDemandsLieOnTheRayAndMatchTheBruteForce) {
  const RcConcreteSection c = beam();
  const auto bars = beam_bars();
  const BruteForce brute(c, bars);
  for (const double n : {0.0, -800e3, 150e3}) {
    for (const double degrees : {0.0, 30.0, 45.0, 60.0, 90.0}) {
      SCOPED_TRACE(::testing::Message() << "N " << n << ", " << degrees << "°");
      const double a = degrees * kPi / 180;
      const RcForces demand{n, 100e3 * std::cos(a), 100e3 * std::sin(a)};
      const auto cap = rc_capacity(c, bars, demand);
      ASSERT_TRUE(cap) << cap.error().message();
      EXPECT_LE(off_ray(*cap, demand), 1e-6);
      const double bf = brute.capacity(demand.n, demand.my, demand.mz);
      EXPECT_NEAR(length(*cap) / bf, 1.0, 0.005);
      // The verdict's utilisation reads the same capacity.
      EXPECT_NEAR(rc_uls_verdict(c, bars, demand)->value * bf / length(demand), 1.0, 0.005);
    }
  }
}

// The sine of the turn p -> q -> r in a plane: > 0 turning left, 0 straight on.
double turn(double px, double py, double qx, double qy, double rx, double ry) {
  const double ax = qx - px, ay = qy - py, bx = rx - qx, by = ry - qy;
  return (ax * by - ay * bx) / (std::hypot(ax, ay) * std::hypot(bx, by));
}

// The interaction surface's sections are convex: the moment contour at N = 0 (every pure
// moment ray) and the meridian of the 45° moment direction from tension to compression.
TEST(RcCapacityRay, InteractionCurvesAreConvex) {
  const RcConcreteSection c = beam();
  const auto bars = beam_bars();
  std::vector<RcForces> contour;
  for (int k = 0; k < 36; ++k) {
    const double a = k * kPi / 18;
    contour.push_back(*rc_capacity(c, bars, {0.0, std::cos(a), std::sin(a)}));
    EXPECT_LE(off_ray(contour.back(), {0.0, std::cos(a), std::sin(a)}), 1e-6) << k;
  }
  for (std::size_t k = 0; k < contour.size(); ++k) {
    const RcForces& p = contour[k];
    const RcForces& q = contour[(k + 1) % contour.size()];
    const RcForces& r = contour[(k + 2) % contour.size()];
    EXPECT_GT(turn(p.my, p.mz, q.my, q.mz, r.my, r.mz), 0.0) << k;
  }
  std::vector<std::pair<double, double>> meridian;
  for (int k = 1; k < 24; ++k) {
    const double phi = k * kPi / 24;
    const RcForces d{1e6 * std::cos(phi), 1e5 * std::sin(phi) / std::sqrt(2.0), 1e5 * std::sin(phi) / std::sqrt(2.0)};
    const RcForces cap = *rc_capacity(c, bars, d);
    meridian.emplace_back(cap.n, (cap.my + cap.mz) / std::sqrt(2.0));
  }
  for (std::size_t k = 0; k + 2 < meridian.size(); ++k) {
    const auto [px, py] = meridian[k];
    const auto [qx, qy] = meridian[k + 1];
    const auto [rx, ry] = meridian[k + 2];
    // Where every bar yields in tension the meridian runs straight: a turn down to rounding.
    EXPECT_GT(turn(px, py, qx, qy, rx, ry), -1e-9) << k;
  }
}

// Axial and nearly axial demands on sections whose uniform planes carry moments: the curvature
// that brings the capacity onto the ray may lie far from the demand's small moment.
TEST(RcCapacityRay, NearlyAxialDemandsOnUnsymmetricSections) {
  const RcConcreteSection c = beam();
  const std::vector<RcRebar> crossed{{0.1, -0.25, 4 * kBar, kFyk}, {-0.1, 0.25, kBar, kFyk}};
  const std::vector<RcRebar> one_side{{-0.1, 0.25, kBar, kFyk}, {0.1, 0.25, 2 * kBar, kFyk}, {0.05, 0.2, kBar, kFyk}};
  for (const auto* bars : {&crossed, &one_side}) {
    for (const RcForces d : {RcForces{-1.0, 0.0, 0.0}, RcForces{1.0, 0.0, 0.0}, RcForces{-3e6, -5e3, 2e4},
                             RcForces{-1.2e6, 3e3, -8e2}, RcForces{4e5, 2e3, 1e3}}) {
      const auto cap = rc_capacity(c, *bars, d);
      ASSERT_TRUE(cap) << d.n << " " << d.my << " " << d.mz << ": " << cap.error().message();
      EXPECT_LE(off_ray(*cap, d), 1e-9) << d.n << " " << d.my << " " << d.mz;
    }
  }
}

}  // namespace
