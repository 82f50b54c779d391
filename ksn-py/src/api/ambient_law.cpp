// The Python `AmbientLaw` class (an ambient fibre law, built only by the `fiber_law_*`
// functions) and those five constructor functions.
#include "api/ambient_law.hpp"

#include <expected>
#include <optional>

#include "core/declare.hpp"
#include "ksn/fiber/material.hpp"

namespace ksn::py {

namespace {

using fiber::FiberLawError;

// All five constructors end here, so an engine refusal travels on with its error value unchanged
// and a payload exists only for a law the engine accepted. The test has to come before `*law`,
// which has no value to give when the outcome holds an error.
std::expected<PyAmbientLaw, FiberLawError> wrap_law(std::expected<fiber::AmbientLaw, FiberLawError> law) {
  if (!law) return std::unexpected(law.error());
  return PyAmbientLaw{*law};
}

// The arguments go to the engine without a range test here, so the bounds on `fck` are the
// engine's to enforce.
std::expected<PyAmbientLaw, FiberLawError> parabola_rectangle(Unchecked fck, Unchecked fcd) {
  return wrap_law(fiber::ec2_parabola_rectangle_law(fck, fcd));
}

// An omitted `eps_u` stays an empty optional up to the engine, which keeps "no bound given"
// distinct from a bound of zero.
std::expected<PyAmbientLaw, FiberLawError> bilinear(Unchecked e, Unchecked fy, std::optional<Unchecked> eps_u) {
  return wrap_law(fiber::ec3_bilinear_law(e, fy, eps_u));
}

// Eight numbers of one type follow each other, so the compiler cannot notice two that are swapped.
// Keep this order in step with the text signature and with the engine call.
std::expected<PyAmbientLaw, FiberLawError> tension_softening(Unchecked fcd, Unchecked eps_c2, Unchecked eps_cu2,
                                                             Unchecked n, Unchecked e_ct, Unchecked ft, Unchecked gf,
                                                             Unchecked lc) {
  return wrap_law(fiber::tension_softening_law(fcd, eps_c2, eps_cu2, n, e_ct, ft, gf, lc));
}

// With fy = 500 MPa and k = 1.08 the top branch aims at 540 MPa at `eps_uk`, but the curve ends at
// `eps_ud`.
std::expected<PyAmbientLaw, FiberLawError> strain_hardening(Unchecked e, Unchecked fy, Unchecked k, Unchecked eps_uk,
                                                            Unchecked eps_ud) {
  return wrap_law(fiber::ec2_strain_hardening_law(e, fy, k, eps_uk, eps_ud));
}

// For fcm = 38 MPa, ecm = 33 GPa and eps_c1 = 0.0022 the curve's k is 1.05 · 33000 · 0.0022 / 38,
// about 2.01.
std::expected<PyAmbientLaw, FiberLawError> sargin(Unchecked fcm, Unchecked ecm, Unchecked eps_c1, Unchecked eps_cu1) {
  return wrap_law(fiber::ec2_sargin_law(fcm, ecm, eps_c1, eps_cu1));
}

// These accessors evaluate the stored record anew on each call and keep no state between calls, so
// the order in which a script asks for them does not matter.
double law_stress(const PyAmbientLaw& self, Real eps) { return fiber::stress(self.record, eps); }
double law_tangent(const PyAmbientLaw& self, Real eps) { return fiber::tangent(self.record, eps); }
double law_tangent_sup(const PyAmbientLaw& self) { return fiber::tangent_sup(self.record); }
// An empty optional stands for a side without a limit; a script must test for None before
// comparing strains.
std::optional<double> law_eps_min(const PyAmbientLaw& self) { return fiber::eps_min(self.record); }
std::optional<double> law_eps_max(const PyAmbientLaw& self) { return fiber::eps_max(self.record); }

// Each signature text names the script's arguments in the order of the C++ parameters after
// `self`. Change both together.
constexpr Member ambient_law_members[] = {
    method<"AmbientLaw.stress(eps)", law_stress>("Stress (Pa, tension-positive) at the total strain `eps`."),
    method<"AmbientLaw.tangent(eps)", law_tangent>("Tangent modulus dσ/dε (Pa) at the total strain `eps`."),
    method<"AmbientLaw.tangent_sup()", law_tangent_sup>(
        "The law's largest (initial) slope: the fixed Newton stiffness of the section solves."),
    method<"AmbientLaw.eps_min()", law_eps_min>("Most negative admissible strain, or None when unbounded."),
    method<"AmbientLaw.eps_max()", law_eps_max>("Most positive admissible strain, or None when unbounded."),
};

}  // namespace

}  // namespace ksn::py

// No constructor entry is given here, so scripts obtain instances through the functions registered
// below.
KSN_PY_CLASS(AmbientLaw) = ksn::py::class_def<ksn::py::PyAmbientLaw>({
    .name = "AmbientLaw",
    .doc = "An ambient uniaxial fibre law (immutable): EN 1992-1-1 parabola-rectangle concrete, bilinear steel,\n"
           "tension-softening concrete, strain-hardening reinforcement or Sargin concrete. Built by the\n"
           "`fiber_law_*` functions; strains tension-positive, stresses in Pa.",
    .members = ksn::py::ambient_law_members,
});

// The registrations stand outside the namespace, which is why every name in them is fully
// qualified.
KSN_PY_FUNCTION(fiber_law_ec2_parabola_rectangle) =
    ksn::py::function<"fiber_law_ec2_parabola_rectangle(fck, fcd)", ksn::py::parabola_rectangle>(
        "EN 1992-1-1 parabola-rectangle concrete: plateau `fcd` (Pa), eps_c2, eps_cu2 and n from Table 3.1 for\n"
        "`fck` in (0, 90 MPa].");

KSN_PY_FUNCTION(fiber_law_ec3_bilinear) =
    ksn::py::function<"fiber_law_ec3_bilinear(e, fy, eps_u=None)", ksn::py::bilinear>(
        "Elastic-perfectly plastic steel; `eps_u` (> fy/e) bounds the admissible strain without cutting the curve.");

// With ft = 2 MPa, e_ct = 30 GPa, gf = 100 N/m and lc = 0.1 m, eps_tu is 6.7e-5 + 1.0e-3, about
// 1.07e-3. A wider crack band shortens the softening part.
KSN_PY_FUNCTION(fiber_law_tension_softening) =
    ksn::py::function<"fiber_law_tension_softening(fcd, eps_c2, eps_cu2, n, e_ct, ft, gf, lc)",
                      ksn::py::tension_softening>(
        "Parabola-rectangle concrete with a linear tension branch (modulus e_ct up to ft) softening to zero at\n"
        "eps_tu = ft/e_ct + 2·gf/(ft·lc) (fracture energy gf in N/m, crack band lc in m).");

KSN_PY_FUNCTION(fiber_law_ec2_strain_hardening) =
    ksn::py::function<"fiber_law_ec2_strain_hardening(e, fy, k, eps_uk, eps_ud)", ksn::py::strain_hardening>(
        "EN 1992-1-1 reinforcement with an inclined top branch aimed at (eps_uk, k·fy) and ending at eps_ud.");

KSN_PY_FUNCTION(fiber_law_ec2_sargin) =
    ksn::py::function<"fiber_law_ec2_sargin(fcm, ecm, eps_c1, eps_cu1)", ksn::py::sargin>(
        "EN 1992-1-1 Expression (3.14) concrete for nonlinear analysis, k = 1.05·ecm·eps_c1/fcm.");
