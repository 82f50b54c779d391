// Integration of E-weighted composite sections, from fibres or from a meshed section at its
// cell temperatures.
#include "ksn/fiber/composite.hpp"

#include <cmath>
#include <type_traits>
#include <vector>

#include "ksn/text/format.hpp"

namespace ksn::fiber {

std::string CompositeSectionError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, NoFiber>) {
          return "composite section needs at least one fiber";
        } else if constexpr (std::is_same_v<E, NonFiniteInput>) {
          return text::format("fiber {} has a non-finite input or a temperature at or below absolute zero", e.fiber);
        } else if constexpr (std::is_same_v<E, NegativeArea>) {
          return text::format("fiber {} has a negative area", e.fiber);
        } else if constexpr (std::is_same_v<E, NegativeModulus>) {
          return text::format("fiber {} has a negative modulus", e.fiber);
        } else if constexpr (std::is_same_v<E, NonPositiveRigidity>) {
          return "ES <= 0: every fiber is dead, the neutral fiber is undefined";
        } else {
          return text::format("temperature field has {} entries for a mesh of {} fibers", e.temperatures, e.fibers);
        }
      },
      value);
}

std::expected<CompositeSection, CompositeSectionError> integrate_composite_section(
    std::span<const CompositeFiber> fibers) {
  using Error = CompositeSectionError;
  if (fibers.empty()) return std::unexpected(Error{Error::NoFiber{}});
  for (std::size_t i = 0; i < fibers.size(); ++i) {
    const CompositeFiber& f = fibers[i];
    if (!(std::isfinite(f.y) && std::isfinite(f.z) && std::isfinite(f.area) && std::isfinite(f.e) &&
          std::isfinite(f.eps_th))) {
      return std::unexpected(Error{Error::NonFiniteInput{i}});
    }
    if (f.area < 0.0) return std::unexpected(Error{Error::NegativeArea{i}});
    if (f.e < 0.0) return std::unexpected(Error{Error::NegativeModulus{i}});
  }
  CompositeSection s;
  double sy = 0.0;
  double sz = 0.0;
  for (const CompositeFiber& f : fibers) {
    const double w = f.e * f.area;
    s.es += w;
    s.n_th += w * f.eps_th;
    sy += w * f.y;
    sz += w * f.z;
  }
  if (!(s.es > 0.0)) return std::unexpected(Error{Error::NonPositiveRigidity{}});
  s.yc = sy / s.es;
  s.zc = sz / s.es;
  for (const CompositeFiber& f : fibers) {
    const double w = f.e * f.area;
    const double dy = f.y - s.yc;
    const double dz = f.z - s.zc;
    s.ei_zz += w * dy * dy;
    s.ei_yz += w * dy * dz;
    s.ei_yy += w * dz * dz;
    s.m_th_z += w * f.eps_th * dy;
    s.m_th_y += w * f.eps_th * dz;
  }
  // The one-argument arctangent keeps beta in [−π/4, π/4].
  // Turned from y towards z, the sense of every principal angle the module returns.
  s.beta = s.ei_yz != 0.0 ? 0.5 * std::atan(2.0 * s.ei_yz / (s.ei_zz - s.ei_yy)) : 0.0;
  return s;
}

std::expected<CompositeSection, CompositeSectionError> composite_from_mesh(const FiberMesh& mesh,
                                                                           const FireMaterial& material,
                                                                           std::span<const double> temperatures) {
  using Error = CompositeSectionError;
  const std::size_t n = mesh.germs.size();
  if (temperatures.size() != n) return std::unexpected(Error{Error::TemperatureCount{temperatures.size(), n}});
  if (n == 0) return std::unexpected(Error{Error::NoFiber{}});
  for (std::size_t i = 0; i < n; ++i) {
    if (!valid_temperature(temperatures[i])) return std::unexpected(Error{Error::NonFiniteInput{i}});
  }
  std::vector<CompositeFiber> fibers(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = temperatures[i];
    fibers[i] = {mesh.germs[i].y, mesh.germs[i].z, mesh.areas[i],
                 material.e_20 * concrete_modulus_factor(material.aggregate, t),
                 concrete_thermal_strain(material.aggregate, t)};
  }
  return integrate_composite_section(fibers);
}

}  // namespace ksn::fiber
