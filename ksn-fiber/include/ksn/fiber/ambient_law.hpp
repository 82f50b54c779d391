// Uniaxial stress-strain laws of a fibre at ambient temperature, as plain values.
// Strains are dimensionless and stresses in Pa, both tension-positive; strain parameters
// that the design codes state as magnitudes (eps_c2, eps_cu2, eps_c1, eps_cu1, eps_u,
// eps_ud) are stored positive and applied as compression limits -eps.
#pragma once

#include <optional>
#include <variant>

namespace ksn::fiber {

/// EN 1992-1-1 parabola-rectangle concrete: plateau stress `fcd`, strain at the plateau
/// `eps_c2`, ultimate strain `eps_cu2`, parabola exponent `n`. No tension.
struct Ec2ParabolaRectangle {
  double fcd = 0.0;
  double eps_c2 = 0.0;
  double eps_cu2 = 0.0;
  double n = 0.0;

  bool operator==(const Ec2ParabolaRectangle&) const = default;
};

/// EN 1993-1-1 elastic-perfectly plastic steel: modulus `e`, yield stress `fy`, optional
/// symmetric strain limit `eps_u` (absent: unbounded).
struct Ec3Bilinear {
  double e = 0.0;
  double fy = 0.0;
  std::optional<double> eps_u;

  bool operator==(const Ec3Bilinear&) const = default;
};

/// Parabola-rectangle concrete in compression with a linear tension branch of modulus
/// `e_ct` up to the tensile strength `ft`, softening to zero at the crack-band strain `eps_tu`.
struct TensionSoftening {
  double fcd = 0.0;
  double eps_c2 = 0.0;
  double eps_cu2 = 0.0;
  double n = 0.0;
  double e_ct = 0.0;
  double ft = 0.0;
  double eps_tu = 0.0;

  bool operator==(const TensionSoftening&) const = default;
};

/// EN 1992-1-1 reinforcing steel with an inclined top branch: modulus `e`, yield stress
/// `fy`, hardening slope `e_h`, design strain limit `eps_ud`.
struct Ec2StrainHardening {
  double e = 0.0;
  double fy = 0.0;
  double e_h = 0.0;
  double eps_ud = 0.0;

  bool operator==(const Ec2StrainHardening&) const = default;
};

/// EN 1992-1-1 Sargin concrete for nonlinear analysis: mean strength `fcm`, secant modulus
/// `ecm`, strain at peak `eps_c1`, ultimate strain `eps_cu1`, plasticity number `k`.
struct Ec2Sargin {
  double fcm = 0.0;
  double ecm = 0.0;
  double eps_c1 = 0.0;
  double eps_cu1 = 0.0;
  double k = 0.0;

  bool operator==(const Ec2Sargin&) const = default;
};

/// An ambient fibre law; the alternative's index is its tag (0 to 4).
using AmbientLaw =
    std::variant<Ec2ParabolaRectangle, Ec3Bilinear, TensionSoftening, Ec2StrainHardening, Ec2Sargin>;

/// Stress (Pa) at the total strain `eps`. Total: the strain is not checked.
double stress(const AmbientLaw& law, double eps);

/// dσ/dε (Pa) at the total strain `eps`; 0 on plateaus, crushed and open branches.
double tangent(const AmbientLaw& law, double eps);

/// The modified-Newton stiffness of the law: its largest (initial) slope. For the softening
/// laws this is the positive initial slope, not a bound of the post-peak tangent.
double tangent_sup(const AmbientLaw& law);

/// Most negative admissible strain, none when unbounded.
std::optional<double> eps_min(const AmbientLaw& law);

/// Most positive admissible strain, none when unbounded.
std::optional<double> eps_max(const AmbientLaw& law);

/// Whether the law bounds the admissible strain on either side.
inline bool strain_limited(const AmbientLaw& law) { return eps_min(law).has_value() || eps_max(law).has_value(); }

}  // namespace ksn::fiber
