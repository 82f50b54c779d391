// Constructors of the ambient fibre laws, with their parameter checks and the EN 1992-1-1
// Table 3.1 strains.
#pragma once

#include <expected>
#include <optional>

#include "ksn/fiber/ambient_law.hpp"
#include "ksn/fiber/fiber_law_error.hpp"

namespace ksn::fiber {

/// EN 1992-1-1 Table 3.1: eps_c2, eps_cu2 and n of a concrete of characteristic strength
/// `fck` (Pa, in (0, 90 MPa]).
struct Ec2ParabolaStrains {
  double eps_c2 = 0.0;
  double eps_cu2 = 0.0;
  double n = 0.0;
};
Ec2ParabolaStrains ec2_parabola_strains(double fck);

/// Parabola-rectangle concrete of plateau `fcd` with the Table 3.1 strains of `fck`.
std::expected<AmbientLaw, FiberLawError> ec2_parabola_rectangle_law(double fck, double fcd);

/// Elastic-perfectly plastic steel; `eps_u`, when given, must exceed fy/e.
std::expected<AmbientLaw, FiberLawError> ec3_bilinear_law(double e, double fy, std::optional<double> eps_u);

/// Parabola-rectangle compression with a crack-band tension branch:
/// eps_tu = ft/e_ct + 2·gf/(ft·lc) (gf in N/m, lc in m).
std::expected<AmbientLaw, FiberLawError> tension_softening_law(double fcd, double eps_c2, double eps_cu2, double n,
                                                               double e_ct, double ft, double gf, double lc);

/// Reinforcement with an inclined top branch aimed at (eps_uk, k·fy), ending at eps_ud.
std::expected<AmbientLaw, FiberLawError> ec2_strain_hardening_law(double e, double fy, double k, double eps_uk,
                                                                  double eps_ud);

/// EN 1992-1-1 Expression (3.14) concrete with k = 1.05·ecm·eps_c1/fcm.
std::expected<AmbientLaw, FiberLawError> ec2_sargin_law(double fcm, double ecm, double eps_c1, double eps_cu1);

}  // namespace ksn::fiber
