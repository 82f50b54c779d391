// Stress, tangent and admissible range of the ambient fibre laws.
#include "ksn/fiber/ambient_law.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "parabola_branch.hpp"

namespace ksn::fiber {

namespace {

// The compression curve shared by the parabola-rectangle and tension-softening laws.
double parabola_stress(double fcd, double eps_c2, double eps_cu2, double n, double eps) {
  // Compression is negative. The limits are inclusive, so a strain of exactly -eps_cu2 still
  // carries the plateau and the next one beyond drops to zero. With eps_c2 = 0.002 and eps_cu2 =
  // 0.0035, -0.003 gives -fcd and -0.004 gives 0.
  if (eps >= 0.0) return 0.0;
  if (-eps <= eps_c2) return detail::parabola_branch_stress(fcd, eps_c2, n, eps);
  if (-eps <= eps_cu2) return -fcd;
  return 0.0;
}

double parabola_tangent(double fcd, double eps_c2, double n, double eps) {
  // Leaving before the power keeps its base non-negative; a negative base with a fractional n - 1
  // would give NaN.
  if (eps >= 0.0 || -eps > eps_c2) return 0.0;
  return fcd * n / eps_c2 * std::pow(1.0 + eps / eps_c2, n - 1.0);
}

double stress_of(const Ec2ParabolaRectangle& l, double eps) { return parabola_stress(l.fcd, l.eps_c2, l.eps_cu2, l.n, eps); }

double stress_of(const Ec3Bilinear& l, double eps) {
  // The plateau continues past eps_u, which only eps_min and eps_max report.
  if (eps >= l.fy / l.e) return l.fy;
  if (eps > -l.fy / l.e) return l.e * eps;
  return -l.fy;
}

double stress_of(const TensionSoftening& l, double eps) {
  if (eps <= 0.0) return parabola_stress(l.fcd, l.eps_c2, l.eps_cu2, l.n, eps);
  if (eps <= l.ft / l.e_ct) return l.e_ct * eps;
  // Falls linearly from ft at the cracking strain to zero at eps_tu: with ft = 2 MPa, e_ct = 20
  // GPa and eps_tu = 5e-4, cracking is at 1e-4 and a strain of 3e-4 gives 1 MPa. If eps_tu equals
  // the cracking strain no strain gets here, so the divisor is never zero.
  if (eps < l.eps_tu) return l.ft * (l.eps_tu - eps) / (l.eps_tu - l.ft / l.e_ct);
  return 0.0;
}

double stress_of(const Ec2StrainHardening& l, double eps) {
  const double eps_y = l.fy / l.e;
  const double f_ud = l.fy + l.e_h * (l.eps_ud - eps_y);
  // Held constant past eps_ud, so the stress does not jump there as it does for crushed concrete.
  if (eps >= l.eps_ud) return f_ud;
  if (eps > eps_y) return l.fy + l.e_h * (eps - eps_y);
  if (eps >= -eps_y) return l.e * eps;
  if (eps > -l.eps_ud) return l.e_h * (eps + eps_y) - l.fy;
  return -f_ud;
}

double stress_of(const Ec2Sargin& l, double eps) {
  if (eps >= 0.0 || -eps > l.eps_cu1) return 0.0;
  // eta is 1 at the peak, where the fraction is (k - 1)/(k - 1) and the stress is -fcm.
  const double eta = -eps / l.eps_c1;
  return -l.fcm * (l.k * eta - eta * eta) / (1.0 + (l.k - 2.0) * eta);
}

double tangent_of(const Ec2ParabolaRectangle& l, double eps) { return parabola_tangent(l.fcd, l.eps_c2, l.n, eps); }

double tangent_of(const Ec3Bilinear& l, double eps) { return std::abs(eps) < l.fy / l.e ? l.e : 0.0; }

double tangent_of(const TensionSoftening& l, double eps) {
  // Zero strain takes the elastic tension slope, whereas the parabola's own tangent there is 0.
  if (eps < 0.0) return parabola_tangent(l.fcd, l.eps_c2, l.n, eps);
  if (eps <= l.ft / l.e_ct) return l.e_ct;
  // Negative: the branch softens, so a stiffness summed over fibres can lose its positive
  // definiteness.
  if (eps < l.eps_tu) return -l.ft / (l.eps_tu - l.ft / l.e_ct);
  return 0.0;
}

double tangent_of(const Ec2StrainHardening& l, double eps) {
  if (std::abs(eps) < l.fy / l.e) return l.e;
  if (std::abs(eps) < l.eps_ud) return l.e_h;
  return 0.0;
}

double tangent_of(const Ec2Sargin& l, double eps) {
  if (eps >= 0.0 || -eps > l.eps_cu1) return 0.0;
  const double eta = -eps / l.eps_c1;
  const double d = 1.0 + (l.k - 2.0) * eta;
  // Quotient rule in eta; the minus of the stress cancels that of d(eta)/d(eps). With k = 2 the
  // slope is 0 at eta = 1 and negative beyond.
  return l.fcm / l.eps_c1 * ((l.k - 2.0 * eta) * d - (l.k - 2.0) * (l.k * eta - eta * eta)) / (d * d);
}

}  // namespace

double stress(const AmbientLaw& law, double eps) {
  return std::visit([eps](const auto& l) { return stress_of(l, eps); }, law);
}

double tangent(const AmbientLaw& law, double eps) {
  return std::visit([eps](const auto& l) { return tangent_of(l, eps); }, law);
}

double tangent_sup(const AmbientLaw& law) {
  return std::visit(
      [](const auto& l) -> double {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, Ec2ParabolaRectangle>) {
          return l.fcd * l.n / l.eps_c2;
        } else if constexpr (std::is_same_v<L, Ec3Bilinear>) {
          return l.e;
        } else if constexpr (std::is_same_v<L, TensionSoftening>) {
          return std::max(l.fcd * l.n / l.eps_c2, l.e_ct);
        } else if constexpr (std::is_same_v<L, Ec2StrainHardening>) {
          return std::max(l.e, l.e_h);
        } else {
          // The limit of the slope as the strain tends to zero from compression; tangent itself
          // returns 0 at zero strain.
          return l.fcm * l.k / l.eps_c1;
        }
      },
      law);
}

std::optional<double> eps_min(const AmbientLaw& law) {
  return std::visit(
      [](const auto& l) -> std::optional<double> {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, Ec2ParabolaRectangle> || std::is_same_v<L, TensionSoftening>) {
          return -l.eps_cu2;
        } else if constexpr (std::is_same_v<L, Ec3Bilinear>) {
          if (l.eps_u) return -*l.eps_u;
          return std::nullopt;
        } else if constexpr (std::is_same_v<L, Ec2StrainHardening>) {
          return -l.eps_ud;
        } else {
          return -l.eps_cu1;
        }
      },
      law);
}

std::optional<double> eps_max(const AmbientLaw& law) {
  if (const auto* b = std::get_if<Ec3Bilinear>(&law)) return b->eps_u;
  if (const auto* h = std::get_if<Ec2StrainHardening>(&law)) return h->eps_ud;
  // No tensile limit, even for tension softening beyond eps_tu. A law newly added to the variant
  // would also end here without a compile error, unlike in stress and tangent, which need an
  // overload for it.
  return std::nullopt;
}

}  // namespace ksn::fiber
