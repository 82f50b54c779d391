// One pass over the working fibre list: the stresses of the concrete and steel laws and
// the resultants (and optionally the tangent) of a strain field.
#pragma once

#include <array>
#include <cmath>
#include <type_traits>
#include <variant>

#include "ksn/rc/working_section.hpp"

namespace ksn::rc::detail {

/// Stress and tangent of a law at a strain.
struct LawPoint {
  double stress = 0.0;
  double tangent = 0.0;
};

// The crushing strain is compared with a relative allowance of 1e-12, so a plane placed
// exactly at the ultimate strain keeps its plateau stress despite rounding.
inline LawPoint law_point(const ParabolaRectangle& l, double eps) {
  if (eps >= 0.0) return {0.0, 0.0};
  if (-eps <= l.eps_c2) {
    // fcd·((1 + x)^n − 1) formed through expm1/log1p keeps its relative precision at small
    // strains, where 1 − (1 + x)^n leaves only the rounding of fcd.
    const double x = eps / l.eps_c2;
    return {l.fcd * std::expm1(l.n * std::log1p(x)), l.fcd * l.n / l.eps_c2 * std::pow(1.0 + x, l.n - 1.0)};
  }
  if (-eps <= l.eps_cu2 * 1.000000000001) return {-l.fcd, 0.0};
  return {0.0, 0.0};
}

inline LawPoint law_point(const Bilinear& l, double eps) {
  const double ey = l.fy / l.e;
  if (eps >= ey) return {l.fy, 0.0};
  if (eps <= -ey) return {-l.fy, 0.0};
  return {l.e * eps, l.e};
}

inline LawPoint law_point(const LinearElastic& l, double eps) { return {l.e * eps, l.e}; }

/// Initial modulus of a concrete law.
inline double initial_modulus(const RcConcreteLaw& law) {
  return std::visit(
      [](const auto& l) {
        if constexpr (std::is_same_v<std::decay_t<decltype(l)>, ParabolaRectangle>) {
          return l.fcd * l.n / l.eps_c2;
        } else {
          return l.e;
        }
      },
      law);
}

/// Resultants and tangent (rows N, My, Mz; columns eps0, ky, kz; row-major).
struct Evaluation {
  RcForces forces;
  std::array<double, 9> tangent{};
};

/// Sums σ·A over the fibres with `strain(fibre)` giving each fibre's strain; with
/// `WithTangent` the tangent layout of k = Et·A too.
template <bool WithTangent, class Strain>
Evaluation integrate(const WorkingSection& s, Strain&& strain) {
  double n = 0.0, my = 0.0, sy = 0.0;
  double k00 = 0.0, k01 = 0.0, k02 = 0.0, k11 = 0.0, k12 = 0.0, k22 = 0.0;
  const auto add = [&](const WorkingFibre& f, LawPoint p) {
    const double force = p.stress * f.area;
    n += force;
    my += force * f.z;
    sy += force * f.y;
    if constexpr (WithTangent) {
      const double k = p.tangent * f.area;
      k00 += k;
      k01 += k * f.z;
      k02 -= k * f.y;
      k11 += k * f.z * f.z;
      k12 -= k * f.y * f.z;
      k22 += k * f.y * f.y;
    }
  };
  std::visit(
      [&](const auto& law) {
        for (std::size_t i = 0; i < s.concrete_count; ++i) add(s.fibres[i], law_point(law, strain(s.fibres[i])));
      },
      s.law);
  for (std::size_t i = s.concrete_count; i < s.fibres.size(); ++i) {
    const WorkingFibre& f = s.fibres[i];
    add(f, law_point(Bilinear{s.steel_e, f.fy}, strain(f)));
  }
  Evaluation e;
  e.forces = RcForces{n, my, -sy};
  if constexpr (WithTangent) e.tangent = {k00, k01, k02, k01, k11, k12, k02, k12, k22};
  return e;
}

}  // namespace ksn::rc::detail
