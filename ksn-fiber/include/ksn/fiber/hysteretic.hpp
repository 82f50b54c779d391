// Path-dependent fibre laws stepped through a strain history: kinematic-hardening steel
// and no-tension concrete with crack reopening. The state is a value the caller carries.
#pragma once

#include <expected>
#include <variant>

#include "ksn/fiber/fiber_law_error.hpp"

namespace ksn::fiber {

/// Linear kinematic hardening: modulus `e`, yield stress `fy`, hardening ratio b = E_t/E.
struct SteelKinematic {
  double e = 0.0;
  double fy = 0.0;
  double b = 0.0;
  bool operator==(const SteelKinematic&) const = default;
};

/// Parabola-rectangle envelope in compression, unloading and reloading along `e_unl`, no
/// tension.
struct ConcreteNoTension {
  double fcd = 0.0;
  double eps_c2 = 0.0;
  double eps_cu2 = 0.0;
  double n = 0.0;
  double e_unl = 0.0;
  bool operator==(const ConcreteNoTension&) const = default;
};

/// A hysteretic law; the alternative's index is its kind.
using HystereticLaw = std::variant<SteelKinematic, ConcreteNoTension>;

/// The state of one steel fibre after a step.
struct SteelState {
  double eps = 0.0;
  double sigma = 0.0;
  double tangent = 0.0;
  double plastic_strain = 0.0;
  double back_stress = 0.0;
  bool operator==(const SteelState&) const = default;
};

/// The state of one concrete fibre after a step: `plastic_strain` is the strain at which
/// the current unloading line reaches zero stress, `eps_envelope` the most compressive
/// strain reached on the envelope.
struct ConcreteState {
  double eps = 0.0;
  double sigma = 0.0;
  double tangent = 0.0;
  double plastic_strain = 0.0;
  double eps_envelope = 0.0;
  bool operator==(const ConcreteState&) const = default;
};

/// A hysteretic state; its kind matches its law's.
using HystereticState = std::variant<SteelState, ConcreteState>;

/// One step's outcome: the new state, with its stress and tangent.
struct HystereticStep {
  HystereticState state;
  double sigma = 0.0;
  double tangent = 0.0;
};

/// `e`, `fy`, `b` finite; `e`, `fy` > 0; b in [0, 1).
std::expected<HystereticLaw, HystereticLawError> hysteretic_steel_kinematic(double e, double fy, double b);

/// Each parameter finite then > 0 in order; eps_c2 <= eps_cu2.
std::expected<HystereticLaw, HystereticLawError> hysteretic_concrete_no_tension(double fcd, double eps_c2,
                                                                                double eps_cu2, double n,
                                                                                double e_unl);

/// No-tension concrete with the EN 1992-1-1 Table 3.1 strains of `fck` (Pa, in (0, 90 MPa]).
std::expected<HystereticLaw, HystereticLawError> hysteretic_ec2_concrete_no_tension(double fck, double fcd,
                                                                                    double e_unl);

/// The virgin state: all zero but the steel tangent, which is `e`.
HystereticState initial_state(const HystereticLaw& law);

/// `e` for steel, max(fcd·n/eps_c2, e_unl) for concrete.
double tangent_sup(const HystereticLaw& law);

/// One step at the total strain `eps` from `state` (unchanged). A non-finite strain names
/// "eps"; a state of the other kind is `StateMismatch`.
std::expected<HystereticStep, HystereticLawError> hysteretic_law_update(const HystereticLaw& law,
                                                                        const HystereticState& state, double eps);

}  // namespace ksn::fiber
