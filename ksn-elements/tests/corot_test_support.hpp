// Fixtures of the co-rotational element tests: a bar element built from the linear bar's
// pieces, rigid motions, and Eigen views of the element's fixed-size results.
#pragma once

#include <Eigen/Dense>
#include <cstddef>
#include <optional>
#include <random>
#include <span>

#include "../src/corot/corot_math.hpp"
#include "bar_test_support.hpp"
#include "ksn/elements/bar_frame.hpp"
#include "ksn/elements/bar_stiffness.hpp"
#include "ksn/elements/corot_element.hpp"
#include "ksn/elements/element_matrices.hpp"
#include "ksn/elements/release_condensation.hpp"

namespace ksn::elements::testing {

using corot::M3;
using corot::V3;
using EigenVec12 = Eigen::Matrix<double, 12, 1>;

inline EigenVec12 to_eigen(const Vec12& v) { return Eigen::Map<const EigenVec12>(v.data()); }

/// @brief A corot element on the chord x1 -> x2 with roll beta, optional offsets, releases
/// (local DOFs condensed in order) and uniform soil.
struct CorotBar {
  model::Vec3 p1{0.3, -0.2, 0.1};
  model::Vec3 p2{3.1, 0.9, 1.4};
  double beta = 0.35;
  std::optional<CorotOffsets> offsets{};
  std::span<const std::size_t> releases{};
  bool soil = false;

  BarFrame frame() const {
    model::Vec3 a = p1;
    model::Vec3 b = p2;
    if (offsets) {
      a = {a.x + offsets->ecc_or.x, a.y + offsets->ecc_or.y, a.z + offsets->ecc_or.z};
      b = {b.x + offsets->ecc_ex.x, b.y + offsets->ecc_ex.y, b.z + offsets->ecc_ex.z};
    }
    return *BarFrame::make(a, b, beta);
  }

  CorotElement element() const {
    const BarFrame f = frame();
    CorotElement el;
    el.offsets = offsets;
    el.x1 = offsets ? model::Vec3{p1.x + offsets->ecc_or.x, p1.y + offsets->ecc_or.y,
                                  p1.z + offsets->ecc_or.z}
                    : p1;
    el.x2 = offsets ? model::Vec3{p2.x + offsets->ecc_ex.x, p2.y + offsets->ecc_ex.y,
                                  p2.z + offsets->ecc_ex.z}
                    : p2;
    el.l0 = f.length;
    el.axes = {f.x, f.y, f.z};
    el.k_local = condense_releases(timoshenko_local_stiffness(steel_props(true), kE, kG, f.length),
                                   releases)
                     .matrix;
    el.k_def = deformational_stiffness(el.k_local);
    if (soil) {
      el.k_soil = local_to_global(winkler_uniform_stiffness(3e7, 2e7, 5e7, 1e5, f.length),
                                  f.rotation());
    }
    return el;
  }
};

/// The rotation matrix of a rotation vector.
inline M3 rotation_of(const V3& theta) {
  return corot::rotation_matrix(theta, rotation_series_coefficients(theta.norm()));
}

/// @brief Nodal DOFs of a rigid motion: rotation psi about the point c, then translation.
inline Vec12 rigid_motion(const model::Vec3& p1, const model::Vec3& p2, const V3& psi,
                          const V3& c, const V3& translation) {
  const M3 q = rotation_of(psi);
  Vec12 d{};
  const V3 n1 = corot::to_v3(p1);
  const V3 n2 = corot::to_v3(p2);
  const V3 u1 = q * (n1 - c) + c + translation - n1;
  const V3 u2 = q * (n2 - c) + c + translation - n2;
  for (int i = 0; i < 3; ++i) {
    d[i] = u1(i);
    d[3 + i] = psi(i);
    d[6 + i] = u2(i);
    d[9 + i] = psi(i);
  }
  return d;
}

/// A uniformly random vector of norm at most `radius`.
inline V3 random_vector(std::mt19937_64& rng, double radius) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  while (true) {
    const V3 v(unit(rng), unit(rng), unit(rng));
    if (v.norm() <= 1.0) return radius * v;
  }
}

}  // namespace ksn::elements::testing
