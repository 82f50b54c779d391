// Constructors of the ambient fibre laws.
#include "ksn/fiber/material.hpp"

#include <cmath>
#include <utility>

#include "law_checks.hpp"

namespace ksn::fiber {

namespace {

using detail::Named;

// Wraps the refusals the constructors build themselves; the shared checks already return a whole
// FiberLawError, which callers pass on with `*bad`.
std::unexpected<FiberLawError> refuse(FiberLawError::Variant v) { return std::unexpected(FiberLawError{std::move(v)}); }

// The error type appears in no argument, so it cannot be deduced; these pointers fix it once for
// each check.
constexpr auto first_non_finite = detail::first_non_finite<FiberLawError>;
constexpr auto first_non_positive = detail::first_non_positive<FiberLawError>;
constexpr auto each_finite_positive = detail::each_finite_positive<FiberLawError>;

}  // namespace

// Takes fck in Pa and performs no range check itself. The early return also keeps the base of the
// 0.53 power positive. At fck = 6e7, f = 60 and r = 0.3^4 = 0.0081, giving strains of about
// 0.00229 and 0.00288 and an exponent of about 1.59.
Ec2ParabolaStrains ec2_parabola_strains(double fck) {
  if (fck <= 5e7) return {0.002, 0.0035, 2.0};
  const double f = fck / 1e6;
  const double r = std::pow((90.0 - f) / 100.0, 4.0);
  return {(2.0 + 0.085 * std::pow(f - 50.0, 0.53)) * 0.001, (2.6 + 35.0 * r) * 0.001, 1.4 + 23.4 * r};
}

std::expected<AmbientLaw, FiberLawError> ec2_parabola_rectangle_law(double fck, double fcd) {
  if (auto bad = first_non_finite({{"fck", fck}, {"fcd", fcd}})) return std::unexpected(*bad);
  if (auto bad = first_non_positive({{"fcd", fcd}})) return std::unexpected(*bad);
  // Zero and negative strengths are reported as a range error, not as non-positive; 9e7 itself is
  // accepted.
  if (!(fck > 0.0) || fck > 9e7) return refuse(FiberLawError::FckRange{fck});
  const Ec2ParabolaStrains s = ec2_parabola_strains(fck);
  return Ec2ParabolaRectangle{fcd, s.eps_c2, s.eps_cu2, s.n};
}

std::expected<AmbientLaw, FiberLawError> ec3_bilinear_law(double e, double fy, std::optional<double> eps_u) {
  if (auto bad = first_non_finite({{"e", e}, {"fy", fy}})) return std::unexpected(*bad);
  if (auto bad = first_non_positive({{"e", e}, {"fy", fy}})) return std::unexpected(*bad);
  if (eps_u) {
    if (!std::isfinite(*eps_u)) return refuse(LawNonFinite{"eps_u"});
    // fy / e is the yield strain: 500e6 / 200e9 = 0.0025, so an eps_u of exactly 0.0025 is
    // refused.
    if (!(*eps_u > fy / e)) return refuse(FiberLawError::UltimateStrain{});
  }
  return Ec3Bilinear{e, fy, eps_u};
}

std::expected<AmbientLaw, FiberLawError> tension_softening_law(double fcd, double eps_c2, double eps_cu2, double n,
                                                               double e_ct, double ft, double gf, double lc) {
  // Each parameter passes both tests before the next is looked at, so the error names the first
  // bad one in this order.
  if (auto bad = each_finite_positive({{"fcd", fcd},
                                       {"eps_c2", eps_c2},
                                       {"eps_cu2", eps_cu2},
                                       {"n", n},
                                       {"e_ct", e_ct},
                                       {"ft", ft},
                                       {"gf", gf},
                                       {"lc", lc}})) {
    return std::unexpected(*bad);
  }
  if (eps_c2 > eps_cu2) return refuse(LawStrainOrder{"eps_cu2", "eps_c2"});
  // The last value is the strain at peak stress plus the base of a triangle of height ft and area
  // gf / lc. With ft = 2e6, e_ct = 3e10, gf = 100 and lc = 0.1 it is 0.0000667 + 0.001.
  return TensionSoftening{fcd, eps_c2, eps_cu2, n, e_ct, ft, ft / e_ct + 2.0 * gf / (ft * lc)};
}

std::expected<AmbientLaw, FiberLawError> ec2_strain_hardening_law(double e, double fy, double k, double eps_uk,
                                                                  double eps_ud) {
  if (auto bad = first_non_finite({{"e", e}, {"fy", fy}, {"k", k}, {"eps_uk", eps_uk}, {"eps_ud", eps_ud}})) {
    return std::unexpected(*bad);
  }
  if (auto bad = first_non_positive({{"e", e}, {"fy", fy}, {"eps_uk", eps_uk}, {"eps_ud", eps_ud}})) {
    return std::unexpected(*bad);
  }
  if (k <= 1.0) return refuse(FiberLawError::HardeningRatio{});
  // Keeps the divisor of the hardening slope below strictly positive.
  if (eps_uk <= fy / e || eps_ud <= fy / e) return refuse(FiberLawError::UltimateStrain{});
  if (eps_ud > eps_uk) return refuse(FiberLawError::EpsUdAboveEpsUk{});
  // The slope is set by eps_uk, while eps_ud is what the law stores. For e = 200e9, fy = 500e6, k
  // = 1.08 and eps_uk = 0.05 it is 40e6 / 0.0475, about 8.42e8.
  return Ec2StrainHardening{e, fy, (k * fy - fy) / (eps_uk - fy / e), eps_ud};
}

std::expected<AmbientLaw, FiberLawError> ec2_sargin_law(double fcm, double ecm, double eps_c1, double eps_cu1) {
  if (auto bad = each_finite_positive({{"fcm", fcm}, {"ecm", ecm}, {"eps_c1", eps_c1}, {"eps_cu1", eps_cu1}})) {
    return std::unexpected(*bad);
  }
  if (eps_c1 > eps_cu1) return refuse(LawStrainOrder{"eps_cu1", "eps_c1"});
  return Ec2Sargin{fcm, ecm, eps_c1, eps_cu1, ecm * 1.05 * eps_c1 / fcm};
}

}  // namespace ksn::fiber
