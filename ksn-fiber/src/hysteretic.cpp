// Kinematic-hardening steel and no-tension concrete stepped through a strain history.
#include "ksn/fiber/hysteretic.hpp"

#include <algorithm>
#include <cmath>

#include "ksn/fiber/material.hpp"
#include "law_checks.hpp"
#include "parabola_branch.hpp"

namespace ksn::fiber {

namespace {

using E = HystereticLawError;

// Return mapping: the step is first taken as elastic from the stored plastic strain, and if that
// trial leaves the band of half-width fy around the back stress, it is brought back to the band's
// moved edge. The incoming state is only read, so several strains can be tried from the same one.
SteelState step(const SteelKinematic& law, const SteelState& s, double eps) {
  // Plastic modulus chosen so that the yielding tangent e·h/(e + h) equals b·e. With e = 200 and b
  // = 0.01, h is about 2.02 and the tangent 2.
  const double h = law.b > 0.0 ? law.e * law.b / (1.0 - law.b) : 0.0;
  const double trial = law.e * (eps - s.plastic_strain);
  const double xi = trial - s.back_stress;
  const double f = std::abs(xi) - law.fy;
  if (f <= 0.0) return SteelState{eps, trial, law.e, s.plastic_strain, s.back_stress};
  // Plastic flow reduces the overshoot by e through the stress and by h through the moving centre,
  // hence the sum. With e = 200 GPa, fy = 400 MPa, b = 0 and a first strain of 0.003, the trial is
  // 600 MPa, dgamma is 0.001 and the stress returns to 400 MPa.
  const double dgamma = f / (law.e + h);
  const double sign = xi >= 0.0 ? 1.0 : -1.0;
  return SteelState{eps, trial - law.e * dgamma * sign, law.e * h / (law.e + h), s.plastic_strain + dgamma * sign,
                    s.back_stress + h * dgamma * sign};
}

ConcreteState step(const ConcreteNoTension& law, const ConcreteState& s, double eps) {
  // `eps_envelope` is the most compressive strain reached so far. At or beyond it the stress
  // follows the virgin curve; above it the stored history decides and stays unchanged.
  if (eps <= s.eps_envelope) {
    double sigma = 0.0;
    double tangent = 0.0;
    if (eps < 0.0 && -eps <= law.eps_c2) {
      const double base = 1.0 + eps / law.eps_c2;
      sigma = detail::parabola_branch_stress(law.fcd, law.eps_c2, law.n, eps);
      tangent = law.fcd * law.n / law.eps_c2 * std::pow(base, law.n - 1.0);
    } else if (eps < 0.0 && -eps <= law.eps_cu2) {
      sigma = -law.fcd;
    }
    // The plastic strain is where the unloading line from this point meets zero stress: −20 MPa at
    // −0.002 with e_unl = 20 GPa gives −0.001. Past eps_cu2 the stress is zero, so it equals eps
    // and no later strain above the envelope carries stress.
    return ConcreteState{eps, sigma, tangent, eps - sigma / law.e_unl, eps};
  }
  if (eps >= s.plastic_strain) return ConcreteState{eps, 0.0, 0.0, s.plastic_strain, s.eps_envelope};
  // Unloading and reloading share this one line, which rejoins the envelope where it was left, so
  // cycles between the two strains dissipate nothing.
  return ConcreteState{eps, (eps - s.plastic_strain) * law.e_unl, law.e_unl, s.plastic_strain, s.eps_envelope};
}

}  // namespace

std::expected<HystereticLaw, HystereticLawError> hysteretic_steel_kinematic(double e, double fy, double b) {
  if (auto bad = detail::first_non_finite<E>({{"e", e}, {"fy", fy}, {"b", b}})) return std::unexpected(*bad);
  if (auto bad = detail::first_non_positive<E>({{"e", e}, {"fy", fy}})) return std::unexpected(*bad);
  // b = 1 is excluded because the plastic modulus divides by 1 − b; b = 0 is perfect plasticity.
  if (!(b >= 0.0 && b < 1.0)) return std::unexpected(E{E::HardeningRatio{}});
  return SteelKinematic{e, fy, b};
}

std::expected<HystereticLaw, HystereticLawError> hysteretic_concrete_no_tension(double fcd, double eps_c2,
                                                                                double eps_cu2, double n,
                                                                                double e_unl) {
  if (auto bad = detail::each_finite_positive<E>(
          {{"fcd", fcd}, {"eps_c2", eps_c2}, {"eps_cu2", eps_cu2}, {"n", n}, {"e_unl", e_unl}})) {
    return std::unexpected(*bad);
  }
  // Equal strains are accepted: the parabola then ends at the crushing strain with no plateau.
  if (eps_c2 > eps_cu2) return std::unexpected(E{LawStrainOrder{"eps_cu2", "eps_c2"}});
  return ConcreteNoTension{fcd, eps_c2, eps_cu2, n, e_unl};
}

std::expected<HystereticLaw, HystereticLawError> hysteretic_ec2_concrete_no_tension(double fck, double fcd,
                                                                                    double e_unl) {
  if (auto bad = detail::first_non_finite<E>({{"fck", fck}, {"fcd", fcd}, {"e_unl", e_unl}})) {
    return std::unexpected(*bad);
  }
  if (auto bad = detail::first_non_positive<E>({{"fcd", fcd}, {"e_unl", e_unl}})) return std::unexpected(*bad);
  // A zero or negative fck is reported as a range error, which is why the positivity check above
  // leaves it out. The upper end, 9e7, is accepted.
  if (!(fck > 0.0) || fck > 9e7) return std::unexpected(E{E::FckRange{fck}});
  const Ec2ParabolaStrains s = ec2_parabola_strains(fck);
  return ConcreteNoTension{fcd, s.eps_c2, s.eps_cu2, s.n, e_unl};
}

HystereticState initial_state(const HystereticLaw& law) {
  // Virgin steel already carries its elastic tangent, so a stiffness can be formed before the
  // first update.
  if (const auto* steel = std::get_if<SteelKinematic>(&law)) return SteelState{0.0, 0.0, steel->e, 0.0, 0.0};
  return ConcreteState{};
}

double tangent_sup(const HystereticLaw& law) {
  if (const auto* steel = std::get_if<SteelKinematic>(&law)) return steel->e;
  const auto& c = std::get<ConcreteNoTension>(law);
  // Compares the parabola's slope at zero strain with the unloading stiffness, as either may be
  // the steeper.
  return std::max(c.fcd * c.n / c.eps_c2, c.e_unl);
}

std::expected<HystereticStep, HystereticLawError> hysteretic_law_update(const HystereticLaw& law,
                                                                        const HystereticState& state, double eps) {
  if (!std::isfinite(eps)) return std::unexpected(E{LawNonFinite{"eps"}});
  // Matching by index relies on both variants listing steel and concrete in the same order.
  // Checking first keeps the `std::get` calls below from throwing on a state of the other
  // material.
  if (law.index() != state.index()) return std::unexpected(E{E::StateMismatch{}});
  return std::visit(
      [&](const auto& l) -> HystereticStep {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, SteelKinematic>) {
          const SteelState s = step(l, std::get<SteelState>(state), eps);
          return HystereticStep{s, s.sigma, s.tangent};
        } else {
          const ConcreteState s = step(l, std::get<ConcreteState>(state), eps);
          return HystereticStep{s, s.sigma, s.tangent};
        }
      },
      law);
}

}  // namespace ksn::fiber
