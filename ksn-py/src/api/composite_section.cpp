// E-weighted composite sections from Python: `composite_section`, `composite_section_integrate`,
// `composite_section_from_mesh` and the read-only `CompositeSection`.
#include <expected>
#include <tuple>
#include <vector>

#include "api/fiber_mesh.hpp"
#include "api/fire_material.hpp"
#include "core/declare.hpp"
#include "ksn/fiber/composite.hpp"

namespace ksn::py {

/// What a Python `CompositeSection` holds.
struct PyCompositeSection {
  // The integrated results alone, without the fibres or the mesh they came from. The functions of
  // this file that take a section take it by const reference, so the numbers they read always
  // belong to one and the same integration.
  fiber::CompositeSection record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyCompositeSection, CompositeSection)

namespace ksn::py {

namespace {

using fiber::CompositeSectionError;
// The integration checks every fibre number and temperature with its own texts, naming the fibre.
using FiberTuple = std::tuple<Unchecked, Unchecked, Unchecked, Unchecked, Unchecked>;
using Fields = std::tuple<double, double, double, double, double, double, double, double, double, double>;

// Common path of the two list functions, so both give the same numbers and the same refusals for
// the same fibres. Nothing is checked here: an empty list or a NaN goes on to the integration, and
// its error comes back unchanged in the `expected`.
std::expected<fiber::CompositeSection, CompositeSectionError> integrate(const std::vector<FiberTuple>& fibers) {
  std::vector<fiber::CompositeFiber> list;
  list.reserve(fibers.size());
  // The tuple is unpacked by position, in the order y, z, area, modulus, thermal strain that the
  // Python docs state. All five share one type, so a swapped pair would still compile and give a
  // wrong section.
  for (const auto& [y, z, area, e, eps_th] : fibers) list.push_back({y, z, area, e, eps_th});
  return fiber::integrate_composite_section(list);
}

// Sets the tuple order for both `as_tuple` and `composite_section_integrate`. Python callers
// unpack by position and all ten values are doubles, so a reordering would go unnoticed by the
// compiler; the two doc strings that spell out the order must follow any change.
Fields fields(const fiber::CompositeSection& s) {
  return {s.es, s.n_th, s.yc, s.zc, s.ei_zz, s.ei_yz, s.ei_yy, s.m_th_z, s.m_th_y, s.beta};
}

// Keeps the result as an object, for callers who go on to evaluate strains and forces from it.
std::expected<PyCompositeSection, CompositeSectionError> composite_section(std::vector<FiberTuple> fibers) {
  auto s = integrate(fibers);
  if (!s) return std::unexpected(s.error());
  return PyCompositeSection{*s};
}

// Runs the same integration as `composite_section` but returns the bare numbers, equal to
// `composite_section(fibers).as_tuple()`.
std::expected<Fields, CompositeSectionError> composite_section_integrate(std::vector<FiberTuple> fibers) {
  auto s = integrate(fibers);
  if (!s) return std::unexpected(s.error());
  return fields(*s);
}

// Does not pass through `integrate`: the mesh supplies the geometry, and the material with the
// temperatures takes the place of the given moduli and thermal strains. The temperatures are
// matched to the fibres of the mesh, one for each.
std::expected<PyCompositeSection, CompositeSectionError> composite_section_from_mesh(const PyFiberMesh& mesh,
                                                                                     const PyFireMaterial& material,
                                                                                     Uncheckeds temps_c) {
  auto s = fiber::composite_from_mesh(mesh.mesh, material.record, temps_c);
  if (!s) return std::unexpected(s.error());
  return PyCompositeSection{*s};
}

// The plane's formulas take every number: NaN in gives NaN out.
double strain(const PyCompositeSection& self, Unchecked y, Unchecked z, Unchecked eps_xx, Unchecked theta_y,
              Unchecked theta_z) {
  // The lever arms are measured from the weighted centroid, so `eps_xx` is the strain at that
  // point and not at the origin of y and z. With yc = 0.2, zc = 0.1, eps_xx = 1e-4, theta_y = 1e-3
  // and theta_z = 0, the point y = 0.2, z = 0.3 gets 1e-4 + 1e-3·0.2 = 3e-4.
  const fiber::CompositeSection& s = self.record;
  return eps_xx + theta_y * (z - s.zc) + theta_z * (y - s.yc);
}
// No curvature is needed, because the E-weighted first moments vanish about the centroid. A
// section held at eps_xx = 0 returns −N_th, and free expansion is the strain that gives zero: with
// ES = 1000 and N_th = 2, eps_xx = 0.002 gives N = 0.
double normal_force(const PyCompositeSection& self, Unchecked eps_xx) {
  return self.record.es * eps_xx - self.record.n_th;
}
// The `ei_yz` term couples the two bending axes, so a pure theta_z still gives a My unless EI_yz
// is zero. With both curvatures zero the result is −M_th_y, the moment of the restrained thermal
// strains.
double moment_y(const PyCompositeSection& self, Unchecked theta_y, Unchecked theta_z) {
  const fiber::CompositeSection& s = self.record;
  return s.ei_yy * theta_y + s.ei_yz * theta_z - s.m_th_y;
}
// Mirror of `moment_y` with the same `ei_yz`, which keeps the stiffness matrix symmetric. The
// arguments stay in the order theta_y, theta_z, although theta_z carries the main term here.
double moment_z(const PyCompositeSection& self, Unchecked theta_y, Unchecked theta_z) {
  const fiber::CompositeSection& s = self.record;
  return s.ei_zz * theta_z + s.ei_yz * theta_y - s.m_th_z;
}
Fields as_tuple(const PyCompositeSection& self) { return fields(self.record); }

// These readers return stored values and recompute nothing. As an example of the weighting, two
// fibres of area 1 at y = 0 and y = 1 with E = 100 and 300 have ES = 400, yc = 300/400 = 0.75 and
// EI_zz = 100·0.5625 + 300·0.0625 = 75.
double es(const PyCompositeSection& self) { return self.record.es; }
double n_th(const PyCompositeSection& self) { return self.record.n_th; }
double yc(const PyCompositeSection& self) { return self.record.yc; }
double zc(const PyCompositeSection& self) { return self.record.zc; }
double ei_zz(const PyCompositeSection& self) { return self.record.ei_zz; }
double ei_yz(const PyCompositeSection& self) { return self.record.ei_yz; }
double ei_yy(const PyCompositeSection& self) { return self.record.ei_yy; }
double m_th_z(const PyCompositeSection& self) { return self.record.m_th_z; }
double m_th_y(const PyCompositeSection& self) { return self.record.m_th_y; }
double beta(const PyCompositeSection& self) { return self.record.beta; }

// Each quoted signature sets the argument names and order that Python sees, so it has to match the
// parameter order of the function beside it.
constexpr Member section_members[] = {
    method<"CompositeSection.strain(y, z, eps_xx, theta_y, theta_z)", strain>(
        "ε = eps_xx + theta_y·(z − zc) + theta_z·(y − yc)."),
    method<"CompositeSection.normal_force(eps_xx)", normal_force>("N = ES·eps_xx − N_th."),
    method<"CompositeSection.moment_y(theta_y, theta_z)", moment_y>("My = EI_yy·theta_y + EI_yz·theta_z − M_th_y."),
    method<"CompositeSection.moment_z(theta_y, theta_z)", moment_z>("Mz = EI_zz·theta_z + EI_yz·theta_y − M_th_z."),
    method<"CompositeSection.as_tuple()", as_tuple>(
        "(ES, N_th, yc, zc, EI_zz, EI_yz, EI_yy, M_th_z, M_th_y, beta)."),
    property<"CompositeSection.es", es>("Axial rigidity ES = Σ E·A."),
    property<"CompositeSection.n_th", n_th>("Thermal force N_th = Σ E·A·ε_th."),
    property<"CompositeSection.yc", yc>("E-weighted centroid y."),
    property<"CompositeSection.zc", zc>("E-weighted centroid z."),
    property<"CompositeSection.ei_zz", ei_zz>("EI_zz = Σ E·A·(y − yc)²."),
    property<"CompositeSection.ei_yz", ei_yz>("EI_yz = Σ E·A·(y − yc)·(z − zc)."),
    property<"CompositeSection.ei_yy", ei_yy>("EI_yy = Σ E·A·(z − zc)²."),
    property<"CompositeSection.m_th_z", m_th_z>("M_th,z = Σ E·A·ε_th·(y − yc)."),
    property<"CompositeSection.m_th_y", m_th_y>("M_th,y = Σ E·A·ε_th·(z − zc)."),
    property<"CompositeSection.beta", beta>(
        "Principal-axis angle (rad) in [−π/4, π/4]: the principal axis nearest +y, turned from +y towards\n"
        "+z, 0.5·atan(2·EI_yz / (EI_zz − EI_yy)) (0 when EI_yz is 0), the sense of\n"
        "`ThinWallProperties.principal` and `principal_axis_angle`."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(CompositeSection) = ksn::py::class_def<ksn::py::PyCompositeSection>({
    .name = "CompositeSection",
    .doc = "E-weighted elastic section of fibres with their own moduli and thermal strains (read-only),\n"
           "about its modulus-weighted centroid.",
    .members = ksn::py::section_members,
});

KSN_PY_FUNCTION(composite_section) = ksn::py::function<"composite_section(fibers)", ksn::py::composite_section>(
    "Integrates fibres (y, z, area, E, eps_thermal) into a `CompositeSection`.");

KSN_PY_FUNCTION(composite_section_integrate) =
    ksn::py::function<"composite_section_integrate(fibers)", ksn::py::composite_section_integrate>(
        "Integrates fibres (y, z, area, E, eps_thermal) into the tuple (ES, N_th, yc, zc, EI_zz, EI_yz,\n"
        "EI_yy, M_th_z, M_th_y, beta).");

KSN_PY_FUNCTION(composite_section_from_mesh) =
    ksn::py::function<"composite_section_from_mesh(mesh, material, temps_c)", ksn::py::composite_section_from_mesh>(
        "The hot concrete section of a `FiberMesh` at one temperature (°C) per fibre.");
