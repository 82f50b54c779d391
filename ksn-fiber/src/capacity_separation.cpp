// The exact capacity test of a target: the reachable resultants fill the zonotope
// Σ A·σ·[1, y, z] with each σ in its law's range, and Wolfe's nearest-point iteration over
// that zonotope ends, in a few vertex passes, either with a separating strain plane or with
// the target inside.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "capacity.hpp"
#include "fiber_pass.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::fiber::detail {

namespace {

using Vec3 = std::array<double, 3>;  // (n, mz, my) scaled, or its dual (eps0, theta_z, theta_y)

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 combine(double a, const Vec3& x, double b, const Vec3& y) {
  return {a * x[0] + b * y[0], a * x[1] + b * y[1], a * x[2] + b * y[2]};
}

// The point of the affine hull of `points` nearest the origin, as weights summing to 1;
// empty when the points are affinely dependent.
std::vector<double> affine_nearest(const std::vector<Vec3>& points) {
  const std::size_t k = points.size();
  if (k == 1) return {1.0};
  // Minimise |p0 + Σ t_j (p_j - p0)|²: the normal equations, by elimination with pivoting.
  const std::size_t m = k - 1;
  std::array<std::array<double, 4>, 3> a{};
  std::array<Vec3, 3> d{};
  for (std::size_t j = 0; j < m; ++j) d[j] = combine(1.0, points[j + 1], -1.0, points[0]);
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < m; ++j) a[i][j] = dot(d[i], d[j]);
    a[i][m] = -dot(d[i], points[0]);
  }
  double largest = 0.0;
  for (std::size_t i = 0; i < m; ++i) largest = std::max(largest, a[i][i]);
  for (std::size_t c = 0; c < m; ++c) {
    std::size_t p = c;
    for (std::size_t r = c + 1; r < m; ++r) {
      if (std::abs(a[r][c]) > std::abs(a[p][c])) p = r;
    }
    if (!(std::abs(a[p][c]) > 1e-13 * largest)) return {};
    std::swap(a[p], a[c]);
    for (std::size_t r = c + 1; r < m; ++r) {
      const double f = a[r][c] / a[c][c];
      for (std::size_t j = c; j <= m; ++j) a[r][j] -= f * a[c][j];
    }
  }
  std::vector<double> w(k, 0.0);
  for (std::size_t c = m; c-- > 0;) {
    double s = a[c][m];
    for (std::size_t j = c + 1; j < m; ++j) s -= a[c][j] * w[j + 1];
    w[c + 1] = s / a[c][c];
  }
  double rest = 1.0;
  for (std::size_t j = 1; j < k; ++j) rest -= w[j];
  w[0] = rest;
  return w;
}

}  // namespace

std::optional<StrainPlane> separating_plane(std::span<const Fiber> fibers, std::span<const StressBounds> bounds,
                                            const Resultants& target) {
  // Each resultant is scaled by the zonotope's half-width along it, so that the nearest-point
  // metric weighs N and the moments alike.
  Vec3 scale{0.0, 0.0, 0.0};
  for (const Fiber& f : fibers) {
    if (f.area == 0.0) continue;
    const StressBounds& b = bounds[f.law_index];
    if (!std::isfinite(b.first) || !std::isfinite(b.second)) return std::nullopt;
    const double half = f.area * (b.second - b.first) / 2.0;
    scale[0] += half;
    scale[1] += half * std::abs(f.y);
    scale[2] += half * std::abs(f.z);
  }
  for (double& s : scale) {
    if (!(s > 0.0)) s = 1.0;
  }
  const Vec3 s{target.n / scale[0], target.mz / scale[1], target.my / scale[2]};
  const auto plane_of = [&](const Vec3& d) { return StrainPlane{d[0] / scale[0], d[2] / scale[2], d[1] / scale[1]}; };
  // The zonotope's vertex farthest along d (scaled, relative to the target).
  const auto vertex = [&](const Vec3& d) {
    const StrainPlane p = plane_of(d);
    Resultants r;
    for (const Fiber& f : fibers) {
      const double eps = fiber_strain(f, p);
      const StressBounds& b = bounds[f.law_index];
      add_force(r, f, eps > 0.0 ? b.second : eps < 0.0 ? b.first : (b.first + b.second) / 2.0);
    }
    return Vec3{r.n / scale[0] - s[0], r.mz / scale[1] - s[1], r.my / scale[2] - s[2]};
  };

  const auto certifies = [&](const Vec3& d) { return beyond_capacity(fibers, bounds, plane_of(d), target); };

  std::vector<Vec3> corral{vertex(s)};
  std::vector<double> weights{1.0};
  Vec3 x = corral[0];
  constexpr int kMajorCycles = 64;
  for (int major = 0; major < kMajorCycles; ++major) {
    poll_interrupt();
    const double xx = dot(x, x);
    if (!(xx > 1e-24)) break;
    const Vec3 away{-x[0], -x[1], -x[2]};
    if (certifies(away)) return plane_of(away);
    const Vec3 q = vertex(away);
    double largest = dot(q, q);
    for (const Vec3& p : corral) largest = std::max(largest, dot(p, p));
    // x is the nearest point to rounding, or the corral cannot grow: the iteration is done.
    if (xx - dot(x, q) <= 1e-12 * largest) break;
    if (std::find(corral.begin(), corral.end(), q) != corral.end() || corral.size() == 4) break;
    corral.push_back(q);
    weights.push_back(0.0);
    bool degenerate = false;
    for (;;) {
      const std::vector<double> alpha = affine_nearest(corral);
      if (alpha.empty()) {
        degenerate = true;
        break;
      }
      if (std::all_of(alpha.begin(), alpha.end(), [](double a) { return a > 0.0; })) {
        weights = alpha;
        break;
      }
      // Move towards the affine point until a weight reaches zero, and drop that point.
      double theta = 2.0;
      std::size_t first_zero = 0;
      for (std::size_t j = 0; j < corral.size(); ++j) {
        if (alpha[j] > 0.0) continue;
        const double reach = weights[j] > alpha[j] ? weights[j] / (weights[j] - alpha[j]) : 0.0;
        if (reach < theta) {
          theta = reach;
          first_zero = j;
        }
      }
      std::vector<Vec3> kept;
      std::vector<double> kept_weights;
      for (std::size_t j = 0; j < corral.size(); ++j) {
        const double w = theta * alpha[j] + (1.0 - theta) * weights[j];
        if (j != first_zero && w > 0.0) {
          kept.push_back(corral[j]);
          kept_weights.push_back(w);
        }
      }
      if (kept.empty()) {
        degenerate = true;
        break;
      }
      corral = std::move(kept);
      weights = std::move(kept_weights);
    }
    if (degenerate) break;
    x = Vec3{0.0, 0.0, 0.0};
    for (std::size_t j = 0; j < corral.size(); ++j) x = combine(1.0, x, weights[j], corral[j]);
  }
  // A target within rounding of a face: the nearest point cannot resolve it, but the face
  // the corral spans can; each triangle's normal is tried both ways.
  for (std::size_t i = 0; i < corral.size(); ++i) {
    for (std::size_t j = i + 1; j < corral.size(); ++j) {
      for (std::size_t k = j + 1; k < corral.size(); ++k) {
        const Vec3 a = combine(1.0, corral[j], -1.0, corral[i]);
        const Vec3 b = combine(1.0, corral[k], -1.0, corral[i]);
        const Vec3 normal{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        if (certifies(normal)) return plane_of(normal);
        const Vec3 opposite{-normal[0], -normal[1], -normal[2]};
        if (certifies(opposite)) return plane_of(opposite);
      }
    }
  }
  return std::nullopt;
}

}  // namespace ksn::fiber::detail
