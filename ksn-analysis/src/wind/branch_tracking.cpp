// Branches held together: one root of one shape, a cluster of roots close against the rest, and
// the continuity of a step judged cluster by cluster, so that roots equal to rounding (a
// symmetric deck's) never shorten a step.
#include "branch_tracking.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numeric>
#include <optional>

#include "sweep_guards.hpp"

namespace ksn::analysis::detail {

namespace {

// Two unit shapes are one where |a^H b| falls short of 1 by no more than this.
constexpr double parallel_shapes = 1e-6;
// Two roots form a cluster where they lie closer than this share of their distance to the rest.
constexpr double cluster_share = 0.25;
// A step is kept when every root moves by less than this share of its distance to the roots
// outside its cluster: the follower takes the root nearest the previous one, which is then its own.
constexpr double jump_share = 1.0 / 3.0;

double squared_norm(std::span<const std::complex<double>> v) {
  double sum = 0.0;
  for (const auto& x : v) sum += std::norm(x);
  return sum;
}

// a^H b
std::complex<double> dot(std::span<const std::complex<double>> a, std::span<const std::complex<double>> b) {
  std::complex<double> sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::conj(a[i]) * b[i];
  return sum;
}

std::size_t find(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

}  // namespace

bool same_root(const FlutterBranch& a, const FlutterBranch& b, double merged) {
  if (!meets(a.root, b.root, merged)) return false;
  if (a.shape.empty() || a.shape.size() != b.shape.size()) return true;
  const double sizes = std::sqrt(squared_norm(a.shape) * squared_norm(b.shape));
  return std::abs(dot(a.shape, b.shape)) >= (1.0 - parallel_shapes) * sizes;
}

namespace {

// u less its parts along the orthonormal `basis`, taken twice (Gram-Schmidt's rounding).
void project_out(std::vector<std::complex<double>>& u,
                 const std::vector<std::vector<std::complex<double>>>& basis) {
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& e : basis) {
      const std::complex<double> along = dot(e, u);
      for (std::size_t i = 0; i < u.size(); ++i) u[i] -= along * e[i];
    }
  }
}

// Whether a shape of norm `whole` that keeps `left` of it across a span lies in the span, as
// `same_root` judges parallel.
bool in_span(double whole, double left) {
  return std::sqrt(std::max(whole * whole - left * left, 0.0)) >= (1.0 - parallel_shapes) * whole;
}

// An orthonormal basis of the shapes of the branches of `set` whose root meets `root`; nullopt
// where one of them has no shape of `size` to span.
std::optional<std::vector<std::vector<std::complex<double>>>> holders_basis(std::complex<double> root,
                                                                          std::span<const FlutterBranch> set,
                                                                          std::size_t size, double merged) {
  std::vector<std::vector<std::complex<double>>> basis;
  for (const FlutterBranch& b : set) {
    if (!meets(root, b.root, merged)) continue;
    if (size == 0 || b.shape.size() != size) return std::nullopt;
    std::vector<std::complex<double>> u = b.shape;
    const double whole = std::sqrt(squared_norm(u));
    project_out(u, basis);
    const double left = std::sqrt(squared_norm(u));
    // A holder's shape in the span adds nothing to it.
    if (in_span(whole, left)) continue;
    for (auto& x : u) x /= left;
    basis.push_back(std::move(u));
  }
  return basis;
}

}  // namespace

bool held(const FlutterBranch& found, std::span<const FlutterBranch> set, double merged) {
  const auto holds = [&](const FlutterBranch& b) { return meets(found.root, b.root, merged); };
  if (std::ranges::none_of(set, holds)) return false;
  const auto basis = holders_basis(found.root, set, found.shape.size(), merged);
  if (!basis) return true;
  // The part of the found shape in the span, against the whole: parallel as `same_root` judges.
  double inside = 0.0;
  for (const auto& e : *basis) inside += std::norm(dot(e, found.shape));
  return std::sqrt(inside) >= (1.0 - parallel_shapes) * std::sqrt(squared_norm(found.shape));
}

std::vector<std::complex<double>> apart_shape(std::span<const std::complex<double>> shape, std::complex<double> root,
                                              std::span<const FlutterBranch> set, double merged) {
  const auto basis = holders_basis(root, set, shape.size(), merged);
  if (!basis) return {};
  std::vector<std::complex<double>> u(shape.begin(), shape.end());
  const double whole = std::sqrt(squared_norm(u));
  project_out(u, *basis);
  const double left = std::sqrt(squared_norm(u));
  if (!(whole > 0.0) || in_span(whole, left)) return {};
  for (auto& x : u) x /= left;
  return u;
}

bool beside(const std::complex<double>& r, const FlutterBranch& held, std::span<const FlutterBranch> set,
            double merged) {
  const std::complex<double> at = held.root;
  double rest = 2.0 * std::abs(at.imag());
  for (const FlutterBranch& b : set) {
    rest = std::min(rest, std::abs(at - std::conj(b.root)));
    if (!meets(b.root, at, merged)) rest = std::min(rest, std::abs(at - b.root));
  }
  return std::abs(r - at) <= cluster_share * rest;
}

std::vector<std::size_t> clusters(std::span<const FlutterBranch> set, double merged) {
  const std::size_t n = set.size();
  std::vector<std::size_t> parent(n);
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  // Roots equal to within `merged` are one point: however many hold it, they move as one.
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t j = k + 1; j < n; ++j) {
      if (meets(set[j].root, set[k].root, merged)) {
        parent[find(parent, j)] = find(parent, k);
      }
    }
  }
  std::vector<std::size_t> point(n);
  for (bool merged_one = true; merged_one;) {
    merged_one = false;
    for (std::size_t k = 0; k < n; ++k) point[k] = find(parent, k);
    // Each root's distance to its nearest and second nearest other point, a conjugate or the real
    // axis (at twice its frequency) counting as points of their own.
    struct Near {
      double d = std::numeric_limits<double>::infinity();
      std::size_t at = 0;
    };
    std::vector<Near> first(n);
    std::vector<Near> second(n);
    std::vector<double> to_point(n);
    for (std::size_t k = 0; k < n; ++k) {
      std::ranges::fill(to_point, std::numeric_limits<double>::infinity());
      double elsewhere = 2.0 * std::abs(set[k].root.imag());
      for (std::size_t j = 0; j < n; ++j) {
        elsewhere = std::min(elsewhere, std::abs(set[k].root - std::conj(set[j].root)));
        if (point[j] != point[k]) to_point[point[j]] = std::min(to_point[point[j]], std::abs(set[k].root - set[j].root));
      }
      // `at` = n marks a conjugate or the axis.
      std::vector<Near> near{{elsewhere, n}};
      for (std::size_t p = 0; p < n; ++p) {
        if (std::isfinite(to_point[p])) near.push_back({to_point[p], p});
      }
      std::ranges::partial_sort(near, near.begin() + std::min<std::ptrdiff_t>(2, std::ssize(near)), {}, &Near::d);
      first[k] = near[0];
      if (near.size() > 1) second[k] = near[1];
    }
    // Two points form a cluster where they lie closer than a share of each one's distance to the
    // points beyond the pair; a cluster is one point to the next pass, until none forms.
    for (std::size_t k = 0; k < n; ++k) {
      for (std::size_t j = k + 1; j < n; ++j) {
        if (point[j] == point[k]) continue;
        const double d = std::abs(set[k].root - set[j].root);
        const double rest_k = first[k].at == point[j] ? second[k].d : first[k].d;
        const double rest_j = first[j].at == point[k] ? second[j].d : first[j].d;
        if (d <= cluster_share * std::min(rest_k, rest_j) && find(parent, j) != find(parent, k)) {
          parent[find(parent, j)] = find(parent, k);
          merged_one = true;
        }
      }
    }
  }
  std::vector<std::size_t> labels(n);
  for (std::size_t k = 0; k < n; ++k) labels[k] = find(parent, k);
  return labels;
}

double continuity_used(std::span<const FlutterBranch> from, std::span<const FlutterBranch> to,
                       std::span<const std::size_t> labels) {
  // The distance from branch k's root in `set` to the nearest root outside its cluster. A root
  // that lands on the real axis met its conjugate there (a pair turning real): its room is to the
  // other roots.
  const auto gap = [&](std::span<const FlutterBranch> set, std::size_t k) {
    double out = to[k].root.imag() == 0.0 ? std::numeric_limits<double>::infinity()
                                           : 2.0 * std::abs(set[k].root.imag());
    for (std::size_t j = 0; j < set.size(); ++j) {
      if (labels[j] == labels[k]) continue;
      out = std::min({out, std::abs(set[k].root - set[j].root), std::abs(set[k].root - std::conj(set[j].root))});
    }
    return out;
  };
  double used = 0.0;
  for (std::size_t k = 0; k < from.size(); ++k) {
    const double moved = std::abs(to[k].root - from[k].root);
    // A root that did not move used none of its room, whatever its gap (a NaN is a jump).
    if (moved == 0.0) continue;
    const double share = moved / (jump_share * std::min(gap(from, k), gap(to, k)));
    if (!(share <= 1.0)) return std::numeric_limits<double>::infinity();
    used = std::max(used, share);
  }
  return used;
}

}  // namespace ksn::analysis::detail
